#include "catalog/plain_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/testkit.h"

namespace {

struct PlainCase {
  std::string text;
  std::size_t length;
};

TEST(PlainLinesLengthTest, StopsBeforeTheFirstLineThatNeedsAttention) {
  const std::string line255(255, 'x');
  const PlainCase cases[] = {
      {"", 0},
      {"a\r\nb\r\n", 6},
      {"a\r\n\r\nb\r\n", 8},
      {"a\r\nb", 3},                      // the last line's end is not in the text
      {"a\r\nb\r", 3},                    // its LF may follow later
      {"a\r\nb\rc\r\n", 3},               // a CR alone ends a line without LF
      {"lone\nLF\r\nnext\r\n", 15},       // a LF alone is an ordinary character
      {"a\r\n[1] Lib: 2\r\nb\r\n", 3},    // a header naming another library
      {"a\r\n[1] Lib:\r\n", 3},           // or the library without a name
      {"a\r\n[1] Lib:  7 \r\nb\r\n", 20}, // one naming the current library is ordinary
      {"[2] Lib: 7\r\n", 12},
      {"[2] Lib: 77\r\n", 0},
      {"[9] no marker\r\n", 15},
      {"[A] Lib: 2\r\nb\r\n", 15},        // no digit: an ordinary line
      {" [1] Lib: 2\r\n", 13},
      {line255 + "\r\nb\r\n", 260},       // 255 characters pass
      {"a\r\n" + line255 + "x\r\n", 3},   // 256 are cut when read
      {"\x80\xFF\r\n", 4},
  };
  for (const PlainCase& c : cases) {
    EXPECT_EQ(PlainLinesLength(c.text, "7"), c.length) << testkit::Printable(c.text);
  }
}

}  // namespace
