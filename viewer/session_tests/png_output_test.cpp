// gifview's PNG output when the file cannot be written: at each failure the
// old picture stays as it was, no temporary file is left, and one line says
// why.

#include <gtest/gtest.h>

#include "testkit/testkit.h"
#include "viewer/session_tests/session_support.h"

namespace gifview::sessions {
namespace {

TEST(PngOutput, AFailedWriteKeepsTheOldPicture) {
  struct {
    const char* fault;
    const char* reason;
  } cases[] = {
      {"write:1", "No space left on device"},
      {"write:1:eio", "Input/output error"},   {"write:1:short", "No space left on device"},
      {"fsync:1:eio", "Input/output error"},   {"rename:1:eio", "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    testkit::TempDir dir;
    std::string picture = CopySamplePicture(dir);
    std::string gif = testkit::ReadFile(dir / picture).value();
    testkit::WriteFile(dir / "PIC.PNG", "the old picture");
    testkit::RunOptions options;
    options.working_directory = dir.path();
    options.environment["GIFVIEW_ADAPTER"] = "vga";
    options.environment["GIFVIEW_OUTPUT"] = "PIC.PNG";
    options.environment["TELVO_FAULT"] = c.fault;
    testkit::RunResult result = testkit::Run(GifviewPath(), {picture}, options);
    EXPECT_EQ(result.stdout_bytes, "");
    EXPECT_EQ(result.stderr_bytes, std::string("Cannot write PIC.PNG: ") + c.reason + "\n");
    EXPECT_EQ(testkit::ReadTree(dir.path()),
              (std::map<std::string, std::string>{{picture, gif}, {"PIC.PNG", "the old picture"}}));
  }
}

}  // namespace
}  // namespace gifview::sessions
