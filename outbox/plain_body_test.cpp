/*
 * Holds PlainBodyLength, which may scan in blocks, to a slow line-by-line reference kept here. A
 * table of fixed texts goes through both functions, so the reference is checked too. Generated
 * texts then compare the two with each other, with no expected lengths written down.
 */
#include "outbox/plain_body.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testkit/testkit.h"

namespace {

// The rule, line by line.
std::size_t PlainBodyLengthByLines(const std::string& text) {
  std::size_t line_start = 0;
  while (true) {
    std::size_t cr = text.find('\r', line_start);
    // The size test must come before text[cr + 1] is read, since a CR may be the last byte.
    if (cr == std::string::npos || cr - line_start > 255 || cr + 1 >= text.size() || text[cr + 1] != '\n' ||
        text.compare(line_start, cr - line_start, "/ex") == 0) {
      return line_start;
    }
    line_start = cr + 2;
  }
}

TEST(PlainBodyTest, StopsBeforeTheFirstLineThatIsNotPlain) {
  const std::string filler = std::string(62, 'a') + "\r\n";  // whole blocks of plain lines
  // Filler is 64 bytes and blocks start at byte 1, so the first ends with byte 128. With 60 "b",
  // "/ex" fills bytes 126 to 128 and its CR falls just past the block.
  struct Row { std::string text; std::size_t length; } rows[] = {
      {"", 0},
      {"abc", 0},
      {"abc\r\n", 5},
      {"abc\r", 0},
      {"a\r\nb\rc\r\n", 3},
      {"/ex\r\n", 0},
      {"a\r\n/ex\r\nb\r\n", 3},
      {"/EX\r\n/ex \r\n/exit\r\n \r\n", 21},
      {"l\nf\r\n\n/ex\r\n", 5 + 6},  // after a lone LF, "/ex" is no line start
      {std::string(255, 'w') + "\r\n", 257},
      {std::string(256, 'w') + "\r\n", 0},
      {filler + filler + "/ex\r\n" + filler, 128},
      {filler + std::string(61, 'b') + "\r\n/ex\r\n" + filler, 64 + 63},
      {filler + std::string(60, 'b') + "\r\n/ex\r\n" + filler, 64 + 62},
      {filler + std::string(63, 'b') + "\r\n/ex\r\n" + filler, 64 + 65},
      {filler + filler + std::string(300, 'c') + "\r\n" + filler, 128},
      {filler + filler + "x\ry" + filler, 128},
      {filler + std::string(63, 'd') + "\r" + filler, 64},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(PlainBodyLength(row.text), row.length) << testkit::Printable(row.text);
    EXPECT_EQ(PlainBodyLengthByLines(row.text), row.length) << testkit::Printable(row.text);
  }
}

// Texts made of lines of every length near the block size and the line
// limit, some special, at every alignment.
TEST(PlainBodyTest, AgreesWithTheLineRuleOnGeneratedTexts) {
  // A fixed seed makes failures repeat; it must not be zero, which the shifts would keep at zero.
  std::uint64_t state = 88172645463325252ull;
  auto next = [&state](std::uint64_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % n;
  };
  const char* const kSpecial[] = {"/ex\r\n", "/ex\r", "/e\r\n", "\r", "\n", "/", "\r\r\n"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    std::size_t lines = 1 + next(40);
    for (std::size_t i = 0; i < lines; ++i) {
      if (next(25) == 0) {
        text += kSpecial[next(sizeof kSpecial / sizeof kSpecial[0])];
        continue;
      }
      // A quarter of the lines have 250 to 259 characters, on both sides of the 255 limit.
      std::size_t length = next(4) == 0 ? 250 + next(10) : next(130);
      for (std::size_t c = 0; c < length; ++c) text += "abc/\n e"[next(next(50) == 0 ? 7 : 3)];
      text += "\r\n";
    }
    // The plain first line moves everything after it by 2 to 65 bytes against the block edges.
    text = std::string(next(64), 'p') + "\r\n" + text;
    ASSERT_EQ(PlainBodyLength(text), PlainBodyLengthByLines(text)) << testkit::Printable(text);
  }
}

}  // namespace
