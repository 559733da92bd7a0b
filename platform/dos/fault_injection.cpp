/*
 * Decides, from rules in TELVO_FAULT or given to Configure, whether a file operation goes ahead,
 * fails, is cut short, or kills or stops the process. The text is parsed into one process-wide
 * state that holds both the rules and the call counts. Check enters CheckSlow unless the seam is
 * known to be off; the first such call reads the environment if Configure has not run. Each call
 * made while armed is counted before the rules are tried in order, and the first match decides.
 */
#include "platform/dos/fault_injection.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace dos::fault {
namespace {

// Indexed by the value of Op, so the order must stay that of the enum; ParseRule also turns an
// index back into an Op.
constexpr std::string_view kOpNames[kOpCount] = {
    "open", "create", "read", "write", "fsync", "close", "rename", "ftruncate", "link", "lock", "copy", "unlink"};

enum class Mode { kEnospc, kEio, kEmfile, kUnsupported, kShort, kKill, kStop };

struct Rule {
  std::optional<Op> op;  // none: any operation
  std::uint64_t n = 0;
  bool from_on = false;
  Mode mode = Mode::kEnospc;
};

struct Rules {
  std::vector<Rule> rules;
  bool report = false;
  std::uint64_t counts[kOpCount] = {};
  std::uint64_t any_count = 0;
  // After a short write or copy, the next one finds the disk full.
  bool full_after_short[kOpCount] = {};
};

// The seam's own state: test configuration, never touched when the seam is off.
Rules& State() {
  static Rules rules;
  return rules;
}

// Held while the rules are read or changed: the threads that read a log in
// pieces make their calls at once. Recursive, because a signal handler's
// roll back makes calls on a thread stopped inside one.
std::recursive_mutex& StateGuard() {
  static std::recursive_mutex guard;
  return guard;
}

// Sets `*from_on` for a trailing `+` and otherwise leaves it alone, so a `+` already read after
// the number survives, as in write:3+:eio.
std::optional<Mode> ParseMode(std::string_view text, bool* from_on) {
  if (!text.empty() && text.back() == '+') {
    *from_on = true;
    text.remove_suffix(1);
  }
  if (text == "enospc") return Mode::kEnospc;
  if (text == "eio") return Mode::kEio;
  if (text == "emfile") return Mode::kEmfile;
  if (text == "short") return Mode::kShort;
  if (text == "unsupported") return Mode::kUnsupported;
  if (text == "kill") return Mode::kKill;
  if (text == "stop") return Mode::kStop;
  return std::nullopt;
}

std::optional<Rule> ParseRule(std::string_view item) {
  std::size_t colon = item.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view op_name = item.substr(0, colon);
  std::string_view rest = item.substr(colon + 1);
  Rule rule;
  if (op_name != "any") {
    bool known = false;
    for (int i = 0; i < kOpCount; ++i) {
      if (kOpNames[i] == op_name) {
        rule.op = static_cast<Op>(i);
        known = true;
      }
    }
    if (!known) return std::nullopt;
  }
  std::size_t second = rest.find(':');
  std::string_view number = rest.substr(0, second);
  if (!number.empty() && number.back() == '+') {
    rule.from_on = true;
    number.remove_suffix(1);
  }
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), rule.n);
  // from_chars stops at the first character that is not a digit, so for 3x the end falls short and
  // the rule is refused; a number too large for 64 bits gives an error. Calls are counted from 1,
  // so 0 names none.
  if (error != std::errc() || end != number.data() + number.size() || rule.n == 0) return std::nullopt;
  if (second != std::string_view::npos) {
    std::optional<Mode> mode = ParseMode(rest.substr(second + 1), &rule.from_on);
    if (!mode) return std::nullopt;
    rule.mode = *mode;
  }
  return rule;
}

bool Parse(std::string_view rules_text, Rules* rules) {
  // Filled on the side and handed over only at the end, so that a bad item leaves the caller's
  // rules as they were.
  Rules parsed;
  while (!rules_text.empty()) {
    std::size_t comma = rules_text.find(',');
    std::string_view item = rules_text.substr(0, comma);
    rules_text = comma == std::string_view::npos ? std::string_view() : rules_text.substr(comma + 1);
    if (item.empty()) continue;
    if (item == "report") {
      parsed.report = true;
      continue;
    }
    std::optional<Rule> rule = ParseRule(item);
    if (!rule) return false;
    parsed.rules.push_back(*rule);
  }
  *rules = std::move(parsed);
  return true;
}

void ReportCounts() {
  const Rules& rules = State();
  std::string line = "fault counts:";
  for (int i = 0; i < kOpCount; ++i) {
    line += " " + std::string(kOpNames[i]) + "=" + std::to_string(rules.counts[i]);
  }
  line += "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void ReadEnvironment() {
  const char* value = std::getenv("TELVO_FAULT");
  if (value == nullptr || *value == '\0') {
    internal::armed_state = 1;
    return;
  }
  if (!Parse(value, &State())) {
    std::fprintf(stderr, "TELVO_FAULT: cannot read \"%s\"\n", value);
    std::_Exit(2);
  }
  internal::armed_state = 2;
  if (State().report) std::atexit(ReportCounts);
}

int ErrnoOf(Mode mode) {
  switch (mode) {
    case Mode::kEnospc: return ENOSPC;
    case Mode::kEmfile: return EMFILE;
    case Mode::kUnsupported: return EOPNOTSUPP;
    // EIO itself, and `short` for an operation that cannot be done in part.
    default: return EIO;
  }
}

}  // namespace

namespace internal {

std::atomic<int> armed_state{0};

Verdict CheckSlow(Op op) {
  std::lock_guard lock(StateGuard());
  // Tested again under the lock: two threads may both have seen 0 in Check, and the second must
  // not read the environment again.
  if (armed_state == 0) ReadEnvironment();
  if (armed_state != 2) return {};
  Rules& rules = State();
  std::uint64_t count = ++rules.counts[static_cast<int>(op)];
  std::uint64_t any_count = ++rules.any_count;
  for (const Rule& rule : rules.rules) {
    if (rule.op && *rule.op != op) continue;
    // With write:3 the first two writes pass and the third matches; with write:3+ the third and
    // every later one do. A rule for `any` compares the count over all operations instead.
    std::uint64_t n = rule.op ? count : any_count;
    if (rule.from_on ? n < rule.n : n != rule.n) continue;
    if (rule.mode == Mode::kKill) {
      kill(getpid(), SIGKILL);
      _exit(137);  // not reached
    }
    if (rule.mode == Mode::kStop) {
      kill(getpid(), SIGSTOP);
      return {};  // continued: the call goes ahead
    }
    bool partial = op == Op::kWrite || op == Op::kRead || op == Op::kCopy;
    if (rule.mode == Mode::kShort && partial) {
      // With write:2:short alone, the second write is halved, the third finds this flag and fails
      // with ENOSPC, and the fourth goes ahead. A read sets no flag, as it takes no disk space.
      if (op != Op::kRead) rules.full_after_short[static_cast<int>(op)] = true;
      return Verdict{0, true};
    }
    return Verdict{ErrnoOf(rule.mode), false};
  }
  if (rules.full_after_short[static_cast<int>(op)]) {
    rules.full_after_short[static_cast<int>(op)] = false;
    return Verdict{ENOSPC, false};
  }
  return {};
}

}  // namespace internal

bool Configure(std::string_view rules_text) {
  Rules parsed;
  if (!Parse(rules_text, &parsed)) return false;
  std::lock_guard lock(StateGuard());
  State() = std::move(parsed);
  // The state is never 0 after this, so the environment is not read any more. A lone `report` arms
  // the seam as well, because calls are counted only in state 2.
  internal::armed_state = State().rules.empty() && !State().report ? 1 : 2;
  return true;
}

std::uint64_t CallCount(Op op) {
  std::lock_guard lock(StateGuard());
  return State().counts[static_cast<int>(op)];
}

std::string_view OpName(Op op) { return kOpNames[static_cast<int>(op)]; }

}  // namespace dos::fault
