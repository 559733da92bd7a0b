// outxlat runs that end early (kill -9, Ctrl-C, SIGTERM) or meet another run:
// the reply file is never left ending inside a message.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testkit/started_program.h"
#include "testkit/testkit.h"

namespace {

const std::string kProgram = OUTXLAT_BIN;
const std::string kMarker = "\xCC" "EOM" "\xB9\r\n\r\n";
// The undo journal of the test's folder, in the private state folder.
std::string Journal(const testkit::TempDir& dir) { return testkit::JournalOf(dir.path()); }

struct Converted {
  std::string outbox;
  std::string replies;
};

// `count` small messages with one of about 2 MB in the middle, so that a run
// writes several times and copies a long body once. A skipped line before the
// long message puts its body at the same place within a page in the outbox as
// in a new reply file (the copy in the kernel); after an existing reply file
// they differ (the copy through memory).
Converted Messages(int count) {
  Converted made;
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    std::string body = "text of message " + n + "\r\n";
    if (i == count / 2) {
      std::size_t outbox_body = made.outbox.size() + ("L;to;subject " + n + "\r\n").size() + 2;
      std::size_t reply_body = made.replies.size() + (";;;to;subject " + n + ";1\r\n").size();
      made.outbox += std::string((reply_body - outbox_body) % 4096, 'x') + "\r\n";
      for (int line = 0; line < 30000; ++line) body += std::to_string(line) + std::string(60, '=') + "\r\n";
    }
    made.outbox += "L;to;subject " + n + "\r\n" + body + "/ex\r\n\r\n";
    made.replies += ";;;to;subject " + n + ";1\r\n" + body + kMarker;
  }
  return made;
}

const Converted& Sample() {
  static const Converted sample = Messages(10000);
  return sample;
}

std::string RunOnce(const testkit::TempDir& dir, const std::string& fault, int* exit_code, int* signal = nullptr,
                std::string* stderr_bytes = nullptr) {
  testkit::RunOptions options{.working_directory = dir.path()};
  if (!fault.empty()) options.environment["TELVO_FAULT"] = fault;
  testkit::RunResult result = testkit::Run(kProgram, {"out"}, options);
  *exit_code = result.exit_code;
  if (signal != nullptr) *signal = result.signal;
  if (stderr_bytes != nullptr) *stderr_bytes = result.stderr_bytes;
  return result.stdout_bytes;
}

std::string ReplyFile(const testkit::TempDir& dir) { return testkit::ReadFile(dir / "OUT.REP").value_or("(none)"); }

// How many times a whole run calls `op`, from the seam's report, with `old`
// in the reply file (none when empty).
int CallsOf(const std::string& op, const std::string& old) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "OUT.SND", Sample().outbox);
  if (!old.empty()) testkit::WriteFile(dir / "OUT.REP", old);
  int exit_code = 0;
  std::string stderr_bytes;
  RunOnce(dir, "report", &exit_code, nullptr, &stderr_bytes);
  std::size_t at = stderr_bytes.find(" " + op + "=");
  if (at == std::string::npos) return 0;
  return std::stoi(stderr_bytes.substr(at + op.size() + 2));
}


// A run killed at any write, copy or sync; the next run finds the reply file
// as it was before the killed one and adds its own complete output.
TEST(OutxlatInterruptTest, KilledRunIsRolledBackByTheNext) {
  for (const std::string& old : {std::string("old message\r\n\x1A"), std::string()}) {
    const int writes = CallsOf("write", old);
    ASSERT_GT(writes, 4);
    // The long body goes over in the kernel only into a new reply file.
    ASSERT_EQ(CallsOf("copy", old), old.empty() ? 1 : 0);
    // Every write with a reply file there before; the first and last few when
    // the run creates it.
    std::vector<std::string> faults = {"fsync:1:kill"};
    if (old.empty()) faults.push_back("copy:1:kill");
    for (int n = 1; n <= writes; ++n) faults.push_back("write:" + std::to_string(n) + ":kill");
    for (std::size_t i = 0; i < faults.size(); ++i) {
      if (old.empty() && i >= 5 && i + 2 < faults.size()) continue;
      const std::string& fault = faults[i];
      SCOPED_TRACE(fault + (old.empty() ? ", no reply file" : ", existing reply file"));
      testkit::TempDir dir;
      testkit::WriteFile(dir / "OUT.SND", Sample().outbox);
      if (!old.empty()) testkit::WriteFile(dir / "OUT.REP", old);
      int exit_code = 0;
      int signal = 0;
      RunOnce(dir, fault, &exit_code, &signal);
      EXPECT_EQ(signal, SIGKILL);
      RunOnce(dir, "", &exit_code);
      EXPECT_EQ(exit_code, 0);
      std::string reply = ReplyFile(dir);
      EXPECT_TRUE(reply == old + Sample().replies) << "reply file of " << reply.size() << " bytes";
      EXPECT_FALSE(std::filesystem::exists(Journal(dir)));
    }
  }
}

// What another program added after a killed run stays: the roll back leaves
// that file as it is and says so.
TEST(OutxlatInterruptTest, FileChangedAfterTheKillIsNotCut) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "OUT.SND", Sample().outbox);
  int exit_code = 0;
  int signal = 0;
  RunOnce(dir, "write:4:kill", &exit_code, &signal);
  ASSERT_EQ(signal, SIGKILL);
  std::string left = ReplyFile(dir) + "added by Telvo\r\n";
  testkit::WriteFile(dir / "OUT.REP", left);
  std::string stderr_bytes;
  RunOnce(dir, "", &exit_code, nullptr, &stderr_bytes);
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(ReplyFile(dir) == left + Sample().replies);
  EXPECT_EQ(stderr_bytes, "outxlat: " + dir.path() + "/OUT.REP changed after an interrupted run: left as it is\n");
}

TEST(OutxlatInterruptTest, DamagedJournalIsIgnored) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "OUT.SND", Sample().outbox);
  testkit::WriteFile(dir / "OUT.REP", "old\r\n");
  testkit::WriteFile(Journal(dir), "not a journal at all\n");
  int exit_code = 0;
  std::string stderr_bytes;
  RunOnce(dir, "", &exit_code, nullptr, &stderr_bytes);
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(ReplyFile(dir) == "old\r\n" + Sample().replies);
  EXPECT_EQ(stderr_bytes, "outxlat: damaged undo journal " + Journal(dir) + " ignored: no file cut back\n");
  EXPECT_FALSE(std::filesystem::exists(Journal(dir)));
}

// A run whose outbox is a pipe that the test feeds (OUT.SND names its
// standard input), so that a signal can be sent at a chosen moment.
std::unique_ptr<testkit::StartedProgram> StartPipedRun(const testkit::TempDir& dir) {
  std::filesystem::create_symlink("/dev/stdin", dir / "OUT.SND");
  return std::make_unique<testkit::StartedProgram>(
      kProgram, std::vector<std::string>{"out"},
      testkit::StartOptions{.working_directory = dir.path(), .piped_input = true});
}

// Up to 30 seconds: a sanitized build on a loaded machine can be slow.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 3000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(OutxlatInterruptTest, SignalEndsTheRunWithTheFilesAsBefore) {
  struct Row {
    int signal;
    bool existing_reply;
    bool after_writes;  // else before the first write
  } rows[] = {
      {SIGINT, false, false}, {SIGINT, true, true}, {SIGTERM, true, false},
      {SIGTERM, false, true}, {SIGHUP, true, true},
  };
  const std::string old = "old message\r\n";
  for (const Row& row : rows) {
    SCOPED_TRACE("signal " + std::to_string(row.signal) + (row.existing_reply ? ", reply file" : ", none") +
                 (row.after_writes ? ", after writes" : ", before writing"));
    testkit::TempDir dir;
    if (row.existing_reply) testkit::WriteFile(dir / "OUT.REP", old);
    auto run = StartPipedRun(dir);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(Journal(dir)); }));
    if (row.after_writes) {
      // Past the first megabyte of the long body: the messages before it
      // are written to make room.
      ASSERT_TRUE(run->Feed(Sample().outbox.substr(0, Sample().outbox.size() * 2 / 3)));
      ASSERT_TRUE(WaitFor([&] { return ReplyFile(dir).size() > (row.existing_reply ? old.size() : 0) + 1000; }));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    run->Signal(row.signal);
    int status = run->Wait();
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), row.signal);
    }
    if (row.existing_reply) {
      EXPECT_EQ(ReplyFile(dir), old);
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "OUT.REP"));
    }
    EXPECT_FALSE(std::filesystem::exists(Journal(dir)));
  }
}

// Two runs on one reply file at once: the second waits for the first, and
// both runs' messages are there whole.
TEST(OutxlatInterruptTest, TwoRunsAtOnceBothLandWhole) {
  testkit::TempDir dir;
  const Converted first = Messages(40000);
  std::string second_outbox;
  std::string second_replies;
  for (int i = 0; i < 40000; ++i) {
    second_outbox += "L;second;" + std::to_string(i) + "\r\nx\r\n/ex\r\nM\r\n";
    second_replies += ";MAIL;;second;" + std::to_string(i) + ";1\r\nx\r\n" + kMarker;
  }
  testkit::WriteFile(dir / "A.SND", first.outbox);
  testkit::WriteFile(dir / "B.SND", second_outbox);
  testkit::RunResult result = testkit::Run(
      "/bin/sh", {"-c", "\"$0\" a OUT.REP > a.log & \"$0\" b OUT.REP > b.log; s=$?; wait $! || s=1; exit $s", kProgram},
      {.working_directory = dir.path()});
  EXPECT_EQ(result.exit_code, 0);
  std::string reply = ReplyFile(dir);
  EXPECT_TRUE(reply == first.replies + second_replies || reply == second_replies + first.replies)
      << reply.size() << " bytes";
  EXPECT_FALSE(std::filesystem::exists(Journal(dir)));
}

}  // namespace

namespace {

// The commit: a journal that cannot be made inert (its cut fails) fails the
// run (its whole messages stay, as after any failed write, once the failed
// run has closed its journal); once it is inert, a journal that cannot be
// removed is no failure. Neither is undone by the next run.
TEST(OutxlatInterruptTest, ACommitThatCannotBeUndoneByAccident) {
  const std::string old = "old message\r\n";
  const int cuts = CallsOf("ftruncate", old);
  ASSERT_GE(cuts, 1);
  const struct {
    std::string fault;
    int exit_code;
    std::string after_next_run;
  } rows[] = {
      {"ftruncate:" + std::to_string(cuts) + ":eio", 1, old + Sample().replies + Sample().replies},
      {"unlink:1:eio", 0, old + Sample().replies + Sample().replies},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    testkit::TempDir dir;
    testkit::WriteFile(dir / "OUT.SND", Sample().outbox);
    testkit::WriteFile(dir / "OUT.REP", old);
    int exit_code = -1;
    RunOnce(dir, row.fault, &exit_code);
    EXPECT_EQ(exit_code, row.exit_code);
    std::string stderr_bytes;
    RunOnce(dir, "", &exit_code, nullptr, &stderr_bytes);
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(stderr_bytes, "");
    EXPECT_TRUE(ReplyFile(dir) == row.after_next_run) << ReplyFile(dir).size();
  }
}

}  // namespace
