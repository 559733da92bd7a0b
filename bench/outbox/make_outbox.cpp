// Writes a KORVA outbox of about the asked size for the outxlat benchmark:
// make_outbox FOLDER NAME [MEGABYTES] [single]. The messages are made up but shaped
// like real ones: mostly short lines of text, some replies, some long
// messages, and lines between messages that the converter skips. With
// "single", the file is one message of that size.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/generator_output.h"

namespace {

// A small fixed generator, so that every run writes the same file.
class Random {
 public:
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

const char* const kWords[] = {"the", "modem", "forum", "library", "message", "reply", "upload", "thanks",
                              "baud", "sysop", "file", "download", "section", "question", "answer", "and",
                              "to", "of", "a", "in", "is", "it", "for", "on", "with", "K\x84se", "na\xEFve"};

void AppendWords(Random& random, std::size_t length, std::string* out) {
  std::size_t start = out->size();
  while (out->size() - start < length) {
    if (out->size() > start) *out += ' ';
    *out += kWords[random.Below(sizeof kWords / sizeof kWords[0])];
  }
}

void AppendMessage(Random& random, std::uint64_t serial, std::string* out) {
  if (random.Below(4) == 0) *out += "REP " + std::to_string(100000 + random.Below(900000)) + "\r\n";
  *out += "L;User " + std::to_string(70000 + random.Below(9999)) + ";";
  AppendWords(random, 10 + random.Below(30), out);
  *out += "\r\n";
  // Most messages are a screen or two; one in fifty is long.
  std::uint32_t lines = random.Below(50) == 0 ? 300 + random.Below(700) : 1 + random.Below(40);
  for (std::uint32_t i = 0; i < lines; ++i) {
    if (random.Below(8) == 0) {
      *out += "\r\n";
      continue;
    }
    if (random.Below(6) == 0) *out += "> ";
    AppendWords(random, random.Below(75), out);
    *out += "\r\n";
  }
  *out += "/ex\r\n";
  const char* const kOptions[] = {"S", "M", "SU", "MP", "SUP", "S2", "M12", ""};
  *out += kOptions[random.Below(8)];
  if (serial % 3 == 0) *out += std::to_string(1 + random.Below(20));
  *out += "\r\n";
  if (random.Below(5) == 0) *out += "--- written off-line\r\n";
}

}  // namespace

constexpr char kUsage[] =
    "Usage: make_outbox FOLDER NAME [MEGABYTES] [single]\n"
    "Writes a KORVA outbox of MEGABYTES (default 200) million bytes as FOLDER/NAME:\n"
    "many messages, or with \"single\" one long message. Refuses to overwrite a file.\n";

int main(int argc, char** argv) {
  bench::GeneratorOutput output(argc, argv, kUsage, 1, 3);
  if (output.ended()) return output.exit_code();
  const std::vector<std::string>& arguments = output.arguments();
  const std::string& name = arguments[0];
  const bool single = arguments.size() > 2 && arguments[2] == "single";
  if (arguments.size() > 2 && !single) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::uint64_t megabytes = arguments.size() > 1 ? std::strtoull(arguments[1].c_str(), nullptr, 10) : 200;
  std::uint64_t target = megabytes * 1000 * 1000;
  std::FILE* file = output.Create(name);
  if (file == nullptr) return output.exit_code();
  Random random;
  std::string chunk;
  std::uint64_t written = 0;
  std::uint64_t messages = 0;
  if (single) {
    chunk = "L;User 70001;one long message\r\n";
    messages = 1;
  }
  bool ok = true;
  while (ok && written < target) {
    if (single) {
      while (chunk.size() < (1u << 20)) {
        AppendWords(random, random.Below(75), &chunk);
        chunk += "\r\n";
      }
    } else {
      while (chunk.size() < (1u << 20)) AppendMessage(random, messages++, &chunk);
    }
    ok = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
    written += chunk.size();
    chunk.clear();
  }
  if (ok && single) ok = std::fputs("/ex\r\nM\r\n", file) >= 0;
  if (!output.Finish(file, name, ok)) return output.exit_code();
  std::printf("%s: %llu bytes, %llu messages\n", output.Shown(name).c_str(), static_cast<unsigned long long>(written),
              static_cast<unsigned long long>(messages));
  return 0;
}
