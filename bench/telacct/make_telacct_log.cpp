// Writes a Telvo directory for the telacct benchmark into FOLDER: HOSTS.DB
// with 40 hosts, TELVO.RAT, and BENCH.LOG of the asked number of lines
// (default 1,000,000) with every line kind, about 200 forums, weekdays and
// weekends, prime and non-prime starts.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "accounting/host_table.h"
#include "accounting/rates_file.h"
#include "bench/generator_output.h"

namespace {

// The contents of all three files are built in memory and written only at the end, one after
// another. HostsDb and RatesFile use the record functions of the accounting code, while main draws
// a kind for each log line and appends its text. The log's draws share one Random, so a changed
// draw alters the lines that follow.
constexpr int kHosts = 40;
constexpr int kForums = 200;

// A small fixed generator, so that every run writes the same files.
class Random {
 public:
  // The upper half of the 64-bit state is returned. The state must stay nonzero, since zero would
  // repeat forever.
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 32);
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// max_hours is inclusive: 23 gives the hours of a day, 1 gives 00 or 01, and 0 keeps the time
// below one hour.
void AppendClock(Random& random, int max_hours, std::string* out) {
  char text[40];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", random.Below(max_hours + 1), random.Below(60),
                random.Below(60));
  *out += text;
}

// The write is an argument of Finish, so it is done before Finish closes the file.
bool WriteFile(bench::GeneratorOutput& output, const std::string& name, const std::string& bytes) {
  std::FILE* file = output.Create(name);
  if (file == nullptr) return false;
  return output.Finish(file, name, std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
}

constexpr char kUsage[] =
    "Usage: make_telacct_log FOLDER [LINES]\n"
    "Writes HOSTS.DB, TELVO.RAT and BENCH.LOG (LINES lines, default 1000000) into\n"
    "FOLDER, for bench/telacct/run.sh. Refuses to overwrite any file.\n";

// Speeds go round by host number: host 1 gets 1200, host 4 gets 14400 and host 5 gets 300.
std::string HostsDb() {
  const int speeds[] = {300, 1200, 2400, 9600, 14400};
  std::string bytes;
  for (int host = 1; host <= kHosts; ++host) {
    bytes += HostRecord(HostEntry{static_cast<std::uint16_t>(speeds[host % 5]),
                                  "Bench Host Number " + std::to_string(host)});
  }
  return bytes;
}

std::string RatesFile() {
  std::uint8_t bytes[kRatesRecordSize];
  EncodeRates(DefaultRates(), bytes);
  // The explicit length keeps zero bytes in the record, where a plain C string would end at the
  // first one.
  return std::string(reinterpret_cast<char*>(bytes), kRatesRecordSize);
}

}  // namespace

int main(int argc, char** argv) {
  bench::GeneratorOutput output(argc, argv, kUsage, 0, 1);
  if (output.ended()) return output.exit_code();
  const std::vector<std::string> names = {"HOSTS.DB", "TELVO.RAT", "BENCH.LOG"};
  // With all names checked first, a taken BENCH.LOG does not leave a new HOSTS.DB behind.
  if (!output.NamesAreFree(names)) return output.exit_code();
  long lines = output.arguments().empty() ? 1000000 : std::atol(output.arguments()[0].c_str());
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  Random random;
  std::string log;
  // An estimate of 32 bytes per line saves regrowing the string; longer lines still fit.
  log.reserve(static_cast<std::size_t>(lines) * 32);
  for (long i = 0; i < lines; ++i) {
    // The draw is 0 to 99, so the distance between limits is a percentage: below 15 is 15%, and 15
    // to 44 is 30%.
    std::uint32_t kind = random.Below(100);
    if (kind < 15) {
      log += "$ Auto session: Bench Host (";
      log += std::to_string(1 + random.Below(kHosts + 2));  // a few unknown hosts
      log += ") ";
      char date[16];
      // Days stop at 28, so every month has them.
      std::snprintf(date, sizeof date, "%02u-%s-92 ", 1 + random.Below(28), kMonths[random.Below(12)]);
      log += date;
      AppendClock(random, 23, &log);
    } else if (kind < 45) {
      log += "! ";
      AppendClock(random, 1, &log);
    } else if (kind < 85) {
      log += random.Below(2) == 0 ? "%FORUM" : " FORUM";
      log += std::to_string(random.Below(kForums));
      log += ' ';
      AppendClock(random, 0, &log);
    } else if (kind < 92) {
      log += "@ Terminal session ";
      AppendClock(random, 0, &log);
    } else if (kind < 97) {
      log += "; a comment line of the reader";
    } else if (kind < 98) {
      log += "! 00:1x:00";  // does not read
    }  // else an empty line
    log += "\r\n";
  }
  // The first failure stops the chain, and its exit code is the one returned.
  if (!WriteFile(output, names[0], HostsDb()) || !WriteFile(output, names[1], RatesFile()) ||
      !WriteFile(output, names[2], log)) {
    return output.exit_code();
  }
  return 0;
}
