// Writes a forum library catalog of a given size for the libcut benchmark:
// file entries under library headers, in runs of a few entries per library,
// as a catalog sorted by date mixes its libraries.
//
//   catalog_generator FOLDER NAME BYTES [SWITCH_ODDS [SEED [LIBRARIES]]]
//
// Each entry starts a new library with a chance of 1 in SWITCH_ODDS
// (default 4, so sections of four entries on average). LIBRARIES (default
// 36) sets how many libraries there are; other counts than 36 give the same
// entries, with libraries named by three characters each, so that every
// library has a file of its own.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/generator_output.h"

namespace {

// xorshift64*: fast and the same on every machine, so runs are comparable.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed ? seed : 1) {}
  std::uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

const char* const kWords[] = {"driver", "utility", "graphics", "sound",   "modem",  "archive", "viewer",
                              "editor", "printer", "fonts",    "memory",  "disk",   "backup",  "terminal",
                              "script", "game",    "shareware", "update", "patch",  "VGA",     "EGA",
                              "mouse",  "keyboard", "network", "batch",   "menu",   "help",    "source"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::vector<std::string> Libraries(std::size_t count) {
  std::vector<std::string> libraries;
  if (count != 36) {
    const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (std::size_t n = 0; n < count; ++n) {
      libraries.push_back({digits[n / 1296 % 36], digits[n / 36 % 36], digits[n % 36]});
    }
    return libraries;
  }
  for (int n = 0; n <= 30; ++n) libraries.push_back(std::to_string(n));
  for (const char* name : {"GFX", "Utilities", "New uploads", "99", "120"}) libraries.push_back(name);
  return libraries;
}

void AppendWords(Random& random, std::string* line, std::size_t length) {
  while (line->size() < length) {
    *line += kWords[random.Below(sizeof kWords / sizeof kWords[0])];
    *line += ' ';
  }
}

}  // namespace

constexpr char kUsage[] =
    "Usage: catalog_generator FOLDER NAME BYTES [SWITCH_ODDS [SEED [LIBRARIES]]]\n"
    "Writes a forum library catalog of about BYTES bytes as FOLDER/NAME: a new\n"
    "library at 1 in SWITCH_ODDS entries (default 4), from SEED (default 1992),\n"
    "over LIBRARIES libraries (default 36). Refuses to overwrite a file.\n";

int main(int argc, char** argv) {
  bench::GeneratorOutput output(argc, argv, kUsage, 2, 5);
  if (output.ended()) return output.exit_code();
  const std::vector<std::string>& arguments = output.arguments();
  auto number = [&arguments](std::size_t at, std::uint64_t otherwise) {
    return arguments.size() > at ? std::strtoull(arguments[at].c_str(), nullptr, 10) : otherwise;
  };
  const std::string& name = arguments[0];
  const std::uint64_t target = number(1, 0);
  const std::size_t switch_odds = std::max<std::size_t>(1, number(2, 4));
  Random random(number(3, 1992));
  std::FILE* out = output.Create(name);
  if (out == nullptr) return output.exit_code();
  static char buffer[1 << 20];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);

  const std::size_t library_count = std::max<std::size_t>(1, number(4, 36));
  const std::vector<std::string> libraries = Libraries(std::min<std::size_t>(library_count, 36 * 36 * 36));
  std::uint64_t written = 0;
  std::uint64_t lines = 0;
  bool ok = true;
  auto put = [&](const std::string& line) {
    ok = ok && std::fwrite(line.data(), 1, line.size(), out) == line.size() && std::fwrite("\r\n", 1, 2, out) == 2;
    written += line.size() + 2;
    ++lines;
  };
  put("Library catalog, generated for benchmarking");
  put("");
  std::size_t library = 0;
  std::string line;
  while (ok && written < target) {
    if (random.Below(switch_odds) == 0) library = random.Below(libraries.size());
    char text[160];
    std::snprintf(text, sizeof text, "[7%04u,%u]  Lib: %s", static_cast<unsigned>(random.Below(10000)),
                  static_cast<unsigned>(random.Below(1000)), libraries[library].c_str());
    put(text);
    std::snprintf(text, sizeof text, "FILE%04u.ZIP/binary  %02u-%s-92  %u  Accesses: %u",
                  static_cast<unsigned>(random.Below(10000)), static_cast<unsigned>(1 + random.Below(28)),
                  kMonths[random.Below(12)], static_cast<unsigned>(1000 + random.Below(500000)),
                  static_cast<unsigned>(random.Below(400)));
    put(text);
    line = "    Keywords: ";
    AppendWords(random, &line, 40 + random.Below(30));
    put(line);
    for (std::size_t i = 1 + random.Below(5); i > 0; --i) {
      line = "    ";
      AppendWords(random, &line, 50 + random.Below(25));
      put(line);
    }
    put("");
  }
  if (!output.Finish(out, name, ok)) return output.exit_code();
  std::printf("catalog: %llu bytes, %llu lines, %zu libraries\n", static_cast<unsigned long long>(written),
              static_cast<unsigned long long>(lines), libraries.size());
  return 0;
}
