// Writes a forum library catalog of a given size for the libcut benchmark:
// file entries under library headers, in runs of a few entries per library,
// as a catalog sorted by date mixes its libraries.
//
//   catalog_generator OUTPUT BYTES [SWITCH_ODDS [SEED [LIBRARIES]]]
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

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT BYTES [SWITCH_ODDS [SEED [LIBRARIES]]]\n", argv[0]);
    return 2;
  }
  const std::uint64_t target = std::strtoull(argv[2], nullptr, 10);
  const std::size_t switch_odds = argc > 3 ? std::max<std::size_t>(1, std::strtoull(argv[3], nullptr, 10)) : 4;
  Random random(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1992);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  static char buffer[1 << 20];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);

  const std::size_t library_count = argc > 5 ? std::max<std::size_t>(1, std::strtoull(argv[5], nullptr, 10)) : 36;
  const std::vector<std::string> libraries = Libraries(std::min<std::size_t>(library_count, 36 * 36 * 36));
  std::uint64_t written = 0;
  std::uint64_t lines = 0;
  auto put = [&](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fwrite("\r\n", 1, 2, out);
    written += line.size() + 2;
    ++lines;
  };
  put("Library catalog, generated for benchmarking");
  put("");
  std::size_t library = 0;
  std::string line;
  while (written < target) {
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
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("catalog: %llu bytes, %llu lines, %zu libraries\n", static_cast<unsigned long long>(written),
              static_cast<unsigned long long>(lines), libraries.size());
  return 0;
}
