/*
 * Writes lines through a very small LineGather and compares the file with them.
 */
#include "addrbook/line_gather.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

// Lines shorter than the buffer, filling it exactly, and longer than it.
TEST(LineGatherTest, WritesEveryLineWithCrLfWhateverItsSize) {
  const std::vector<std::string> lines = {"ab", "", "cdef", "123456", std::string(20, 'x'), "g", "hijklm"};
  testkit::TempDir dir;
  testkit::WriteFile(dir / "OUT", "");
  dos::File file;
  ASSERT_TRUE(dos::File::Open(dir / "OUT", dos::Access::kWrite, &file).ok());
  // With 8 bytes, "123456" and its CR LF fill the buffer exactly, while the 20 x's go straight to
  // the file.
  LineGather gather(&file, 8);
  std::string expected;
  for (const std::string& line : lines) {
    EXPECT_TRUE(gather.WriteLine(line).ok());
    expected += line + "\r\n";
  }
  // "hijklm" is still in the buffer until this call.
  EXPECT_TRUE(gather.Flush().ok());
  file.Close();
  EXPECT_EQ(testkit::ReadFile(dir / "OUT"), expected);
}

}  // namespace
