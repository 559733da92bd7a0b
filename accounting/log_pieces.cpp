#include "accounting/log_pieces.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "accounting/pricing.h"
#include "common/dos_text_file.h"

namespace {

// Below this many bytes a piece costs more to start than it saves.
constexpr std::uint64_t kBytesPerPiece = std::uint64_t{1} << 20;
// Beyond this many pieces the reads of the page cache no longer get faster.
constexpr unsigned kMostPieces = 16;

// One piece of the log and what its reader found.
struct Piece {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  RunState state;  // the piece's own totals, and the host and class at its end
  // Until a connection line names a host, connect time belongs to the
  // connection an earlier piece left open: of its class until the piece's
  // first connection line (`unknown_class`), then of the line's class.
  bool names_class = false;    // a connection line was read
  bool names_host = false;     // one of them named the current host
  bool earlier_host = false;   // a connect-time line came before that
  Seconds unknown_class = 0;
  Seconds earlier_prime = 0;
  Seconds earlier_non_prime = 0;
  bool met_ctrl_z = false;
  ParseResult result;
};

// The offset just after the first line end at or after `at` (with CR line
// ends, after the LF of a CR LF); `size` when there is none.
std::uint64_t LineStartAfter(const dos::File& file, std::uint64_t size, bool lf_line_ends, std::uint64_t at,
                             dos::Status* status) {
  constexpr std::size_t kWindow = 4096;
  const char line_end = lf_line_ends ? '\n' : '\r';
  char window[kWindow + 1];
  while (at < size) {
    std::size_t got = 0;
    *status = file.ReadAt(at, window, static_cast<std::size_t>(std::min<std::uint64_t>(kWindow + 1, size - at)), &got);
    if (!status->ok()) return size;
    if (got == 0) return size;  // the file got shorter
    const std::size_t searched = std::min(got, kWindow);
    const char* hit = static_cast<const char*>(std::memchr(window, line_end, searched));
    if (hit == nullptr) {
      at += searched;
      continue;
    }
    const std::size_t after = static_cast<std::size_t>(hit - window) + 1;
    std::uint64_t start = at + after;
    if (!lf_line_ends && start < size) {
      char next = window[after];
      if (after >= got) {
        *status = file.ReadAt(start, &next, 1, &got);
        if (!status->ok()) return size;
        if (got == 0) next = '\0';
      }
      if (next == '\n') ++start;
    }
    return start;
  }
  return size;
}

void ReadPiece(const dos::File& file, bool lf_line_ends, const dos::Date& today, Piece* piece) {
  try {
    DosTextReader reader(file, piece->begin, piece->end, lf_line_ends);
    RunState& state = piece->state;
    std::string_view line;
    bool end = false;
    while (!piece->names_host) {
      dos::Status status = reader.ReadLine(&line, &end);
      if (!status.ok()) {
        piece->result = ParseResult{ParseOutcome::kReadError, status};
        return;
      }
      if (end) break;
      if (line.empty()) continue;
      if (line[0] == '$') {
        piece->names_class = true;
        piece->names_host = ConnectionLineByRules(line, today, &state);
      } else if (line[0] == '!') {
        const Seconds seconds = ConnectTimeByRules(line);
        piece->earlier_host = true;
        (!piece->names_class ? piece->unknown_class : state.prime ? piece->earlier_prime : piece->earlier_non_prime) +=
            seconds;
      } else {
        ParseLogLineByRules(line, today, &state);  // a line that no connection changes
      }
    }
    if (piece->names_host) piece->result = ParseLines(&reader, today, &state);
    piece->met_ctrl_z = reader.met_ctrl_z();
  } catch (const std::bad_alloc&) {
    piece->result = ParseResult{ParseOutcome::kOutOfMemory, {}};
  }
}

// Finds the piece's ends, then reads it.
void CutAndRead(const dos::File& file, std::uint64_t size, bool lf_line_ends, std::uint64_t begin_cut,
                std::uint64_t end_cut, bool first, bool last, const dos::Date& today, Piece* piece) {
  dos::Status status;
  piece->begin = first ? 0 : LineStartAfter(file, size, lf_line_ends, begin_cut, &status);
  if (status.ok()) piece->end = last ? size : LineStartAfter(file, size, lf_line_ends, end_cut, &status);
  if (!status.ok()) {
    piece->result = ParseResult{ParseOutcome::kReadError, status};
    return;
  }
  ReadPiece(file, lf_line_ends, today, piece);
}

// Adds the pieces in order to `state`, up to the one a Ctrl-Z ended.
ParseResult Merge(std::vector<Piece>& pieces, RunState* state) {
  for (Piece& piece : pieces) {
    if (piece.result.outcome != ParseOutcome::kDone) return piece.result;
    auto usage_of = [state](std::int16_t host) -> HostUsage& {
      return state->host_usage.FindOrAdd(host, [&] { return NewHostUsage(host, state->rates, state->hosts); });
    };
    if (piece.earlier_host && state->current_host != 0) {
      HostUsage& usage = usage_of(state->current_host);
      (state->prime ? usage.prime_seconds : usage.non_prime_seconds) += piece.unknown_class;
      usage.prime_seconds += piece.earlier_prime;
      usage.non_prime_seconds += piece.earlier_non_prime;
    }
    for (const HostUsage& from : piece.state.host_usage.records()) {
      HostUsage& usage = usage_of(from.host_number);
      usage.prime_seconds += from.prime_seconds;
      usage.non_prime_seconds += from.non_prime_seconds;
    }
    for (const ForumUsage& from : piece.state.forum_usage.records()) {
      ForumUsage& forum = state->forum_usage.FindOrAdd(from.name.view(), [&] { return ForumUsage{from.name, 0}; });
      forum.seconds += from.seconds;
    }
    state->non_auto_seconds += piece.state.non_auto_seconds;
    if (piece.names_class) state->prime = piece.state.prime;
    if (piece.names_host) state->current_host = piece.state.current_host;
    if (piece.met_ctrl_z) break;
  }
  return ParseResult{};
}

}  // namespace

unsigned PiecesFor(std::uint64_t size) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int processors = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  const std::uint64_t worth = size / kBytesPerPiece;
  return static_cast<unsigned>(std::max<std::uint64_t>(
      1, std::min<std::uint64_t>({worth, static_cast<std::uint64_t>(std::max(processors, 1)), kMostPieces})));
}

std::vector<std::uint64_t> EvenCuts(std::uint64_t size, unsigned pieces) {
  std::vector<std::uint64_t> cuts;
  for (unsigned i = 1; i < pieces; ++i) cuts.push_back(size / pieces * i + size % pieces * i / pieces);
  return cuts;
}

ParseResult ParseLogInPieces(const dos::File& file, std::uint64_t size, bool lf_line_ends,
                             std::span<const std::uint64_t> cuts, const dos::Date& today, RunState* state) {
  try {
    std::vector<std::uint64_t> sorted(cuts.begin(), cuts.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<Piece> pieces(sorted.size() + 1);
    for (Piece& piece : pieces) {
      piece.state.rates = state->rates;
      piece.state.hosts = state->hosts;
    }
    auto read = [&](std::size_t i) {
      CutAndRead(file, size, lf_line_ends, i == 0 ? 0 : sorted[i - 1], i < sorted.size() ? sorted[i] : size, i == 0,
                 i == sorted.size(), today, &pieces[i]);
    };
    std::vector<std::thread> threads;
    threads.reserve(pieces.size());  // so that only starting a thread can fail below
    std::size_t started = 1;
    try {
      for (; started < pieces.size(); ++started) threads.emplace_back(read, started);
    } catch (const std::system_error&) {
      // No more threads: this one reads the rest after its own piece.
    }
    read(0);
    for (std::size_t i = started; i < pieces.size(); ++i) read(i);
    for (std::thread& thread : threads) thread.join();
    return Merge(pieces, state);
  } catch (const std::bad_alloc&) {
    return ParseResult{ParseOutcome::kOutOfMemory, {}};
  }
}
