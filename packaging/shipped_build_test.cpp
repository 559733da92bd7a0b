// The installed programs have no fault seam: TELVO_FAULT, which makes the
// tests' twins of the programs fail a chosen call, changes nothing in them.

#include <signal.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

struct ProgramRun {
  const char* program;
  std::vector<std::string> arguments;
};

// Each program at work on a copy of the examples, as the package test runs them.
const ProgramRun kRuns[] = {
    {"telacct", {"feb-92"}}, {"outxlat", {"outbox"}},  {"bookimp", {}},
    {"bookord", {"addrbook.db"}}, {"libcut", {"IBMSYS"}}, {"gifview", {"SUNSET"}},
};

struct Outcome {
  testkit::RunResult result;
  std::map<std::string, std::string> tree;
};

Outcome RunOnExamples(const std::string& directory, const ProgramRun& run, const char* fault) {
  testkit::TempDir dir;
  for (const auto& [name, bytes] : testkit::ReadTree(testkit::SourceDir() + "/examples")) {
    testkit::WriteFile(dir / name, bytes);
  }
  testkit::RunOptions options{.working_directory = dir.path(),
                              .environment = {{"GIFVIEW_ADAPTER", "vga"}, {"GIFVIEW_OUTPUT", "sunset.png"}}};
  options.environment["TELVO_FAULT"] = fault == nullptr ? std::nullopt : std::optional<std::string>(fault);
  Outcome outcome{testkit::Run(directory + "/" + run.program, run.arguments, options), {}};
  outcome.tree = testkit::ReadTree(dir.path());
  return outcome;
}

TEST(ShippedBuildTest, TheFaultSeamIsOnlyInTheTestBuild) {
  for (const ProgramRun& run : kRuns) {
    SCOPED_TRACE(run.program);
    const Outcome plain = RunOnExamples(PROGRAM_DIR, run, nullptr);
    ASSERT_EQ(plain.result.exit_code, 0) << plain.result.stdout_bytes << plain.result.stderr_bytes;
    // A kill at the first open, and a value that does not read.
    for (const char* fault : {"open:1:kill", "open:one"}) {
      SCOPED_TRACE(fault);
      const Outcome shipped = RunOnExamples(PROGRAM_DIR, run, fault);
      EXPECT_EQ(shipped.result.exit_code, 0);
      EXPECT_EQ(shipped.result.stdout_bytes, plain.result.stdout_bytes);
      EXPECT_EQ(shipped.result.stderr_bytes, plain.result.stderr_bytes);
      EXPECT_EQ(shipped.tree, plain.tree);
    }
    // The twin the tests run has the seam.
    EXPECT_EQ(RunOnExamples(TEST_PROGRAM_DIR, run, "open:1:kill").result.signal, SIGKILL);
    const Outcome mistyped = RunOnExamples(TEST_PROGRAM_DIR, run, "open:one");
    EXPECT_EQ(mistyped.result.exit_code, 2);
    EXPECT_EQ(mistyped.result.stderr_bytes, "TELVO_FAULT: cannot read \"open:one\"\n");
  }
}

}  // namespace
