// gifview's PNG output when the file cannot be written: at each failure
// (and at a kill) the old picture stays as it was, no temporary file is
// left, and one line says why.

#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>
#include <vector>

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
      {"link:1:eio", "Input/output error"},     {"create:1", "No space left on device"},
      // Killed at the write, at the sync and as the new version is linked
      // in: no message, and still the old picture alone. (Only a kill in
      // the instant between the link and the rename leaves the new version
      // under its temporary name.)
      {"write:1:kill", nullptr},               {"fsync:1:kill", nullptr},
      {"link:1:kill", nullptr},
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
    if (c.reason != nullptr) {
      EXPECT_EQ(result.stderr_bytes, std::string("Cannot write PIC.PNG: ") + c.reason + "\n");
    } else {
      EXPECT_EQ(result.signal, SIGKILL);
      EXPECT_EQ(result.stderr_bytes, "");
    }
    std::map<std::string, std::string> tree = testkit::ReadTree(dir.path());
    std::vector<std::string> names;
    for (const auto& [name, bytes] : tree) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"PIC.PNG", picture}));
    EXPECT_EQ(tree["PIC.PNG"], "the old picture");
    EXPECT_TRUE(tree[picture] == gif);
  }
}

}  // namespace
}  // namespace gifview::sessions
