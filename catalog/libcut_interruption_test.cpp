// Runs of libcut that do not end: killed at many points, stopped by a signal,
// waiting for a lock, or finding a damaged journal. What an earlier run left
// must survive them, and the next run must leave exactly its own files.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testkit/started_program.h"
#include "testkit/testkit.h"

namespace {

using Tree = std::map<std::string, std::string>;

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A catalog of `libraries` libraries taking turns for `rounds` rounds, and
// the library files it makes.
struct Split {
  std::string catalog;
  Tree files;  // by name, the catalog F.CAT included
};

Split MakeSplit(int libraries, int rounds, const std::string& text) {
  Split split;
  for (int round = 0; round < rounds; ++round) {
    for (int library = 0; library < libraries; ++library) {
      std::string header = "[1] Lib: " + std::to_string(library);
      std::vector<std::string> section = {header};
      for (int line = 0; line < 4; ++line) {
        section.push_back(text + " " + std::to_string(round) + "/" + std::to_string(line) + " " +
                          std::string(40, 'a' + library % 26));
      }
      split.catalog += Lines(section);
      split.files["F.L" + std::to_string(library)] += "\r\n" + Lines(section);
    }
  }
  split.files["F.CAT"] = split.catalog;
  return split;
}

// What an earlier run left (66 libraries), and the catalog of the run that is
// interrupted: 70 libraries, so that 4 files are new, in two rounds, so that
// more files take turns than hold a write buffer (64).
const Split kEarlier = MakeSplit(66, 1, "earlier");
const Split kInterrupted = MakeSplit(70, 2, "interrupted");

void WriteTree(const std::string& directory, const Tree& tree) {
  for (const auto& [name, bytes] : tree) testkit::WriteFile(directory + "/" + name, bytes);
}

// libcut on F in `directory`, started in the background.
std::unique_ptr<testkit::StartedProgram> Start(const std::string& directory) {
  return std::make_unique<testkit::StartedProgram>(LIBCUT_BIN, std::vector<std::string>{"F"},
                                                   testkit::StartOptions{.working_directory = directory});
}

// The number of writes a run of the interrupted catalog makes.
int WritesOfARun() {
  testkit::TempDir dir;
  WriteTree(dir.path(), kEarlier.files);
  testkit::WriteFile(dir / "F.CAT", kInterrupted.catalog);
  testkit::RunResult result = testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path(),
                                                               .environment = {{"TELVO_FAULT", "report"}}});
  std::size_t at = result.stderr_bytes.find("write=");
  return at == std::string::npos ? 0 : std::stoi(result.stderr_bytes.substr(at + 6));
}

// Killed (kill -9) just before its Nth write, at points spread over a whole
// run: the files the earlier run left are untouched; the next run (over the
// earlier run's catalog) rolls the killed one back first, so that afterwards
// the folder holds exactly what that next run makes: no file the killed run
// created, no part of a section, no new version, no journal.
TEST(LibcutInterruptionTest, KillAtManyPoints) {
  const int writes = WritesOfARun();
  ASSERT_GT(writes, 100);
  for (int point : {1, 2, writes / 4, writes / 2, writes * 3 / 4, writes - 1, writes}) {
    SCOPED_TRACE("killed before write " + std::to_string(point) + " of " + std::to_string(writes));
    testkit::TempDir dir;
    WriteTree(dir.path(), kEarlier.files);
    testkit::WriteFile(dir / "F.CAT", kInterrupted.catalog);
    testkit::RunResult killed = testkit::Run(
        LIBCUT_BIN, {"F"},
        {.working_directory = dir.path(), .environment = {{"TELVO_FAULT", "write:" + std::to_string(point) + ":kill"}}});
    ASSERT_EQ(killed.signal, SIGKILL);
    Tree after_kill = testkit::ReadTree(dir.path());
    for (const auto& [name, bytes] : kEarlier.files) {
      if (name != "F.CAT") {
        EXPECT_EQ(after_kill[name], bytes) << name;
      }
    }
    testkit::WriteFile(dir / "F.CAT", kEarlier.catalog);
    testkit::RunResult next = testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path()});
    EXPECT_EQ(next.exit_code, 0);
    EXPECT_EQ(testkit::ReadTree(dir.path()), kEarlier.files);
  }
}

// SIGINT, SIGTERM or SIGHUP in the middle of a run (the catalog comes
// through a pipe, so that the moment is known: the new files of the first
// round exist): the folder is as before the run, and the run ends as the
// signal would end it.
TEST(LibcutInterruptionTest, SignalsLeaveTheFilesAsBefore) {
  const std::size_t first_round = kInterrupted.catalog.size() / 2;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    testkit::TempDir dir;
    WriteTree(dir.path(), kEarlier.files);
    Tree before = testkit::ReadTree(dir.path());
    before.erase("F.CAT");
    ASSERT_EQ(unlink((dir / "F.CAT").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "F.CAT").c_str(), 0644), 0);
    auto child = Start(dir.path());
    int pipe = open((dir / "F.CAT").c_str(), O_WRONLY);
    ASSERT_GE(pipe, 0);
    ASSERT_EQ(write(pipe, kInterrupted.catalog.data(), first_round), static_cast<ssize_t>(first_round));
    struct stat st;
    for (int wait = 0; wait < 2000 && stat((dir / "F.L69").c_str(), &st) != 0; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(stat((dir / "F.L69").c_str(), &st), 0);
    child->Signal(signal_number);
    int status = child->Wait();
    close(pipe);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
    EXPECT_EQ(testkit::ReadTree(dir.path()), before);
  }
}

// A journal that does not read is not rolled back: one line on standard
// error, and the run goes on as usual.
TEST(LibcutInterruptionTest, DamagedJournalIsIgnored) {
  testkit::TempDir dir;
  WriteTree(dir.path(), kEarlier.files);
  testkit::WriteFile(dir / ".telvo-journal", "not a journal\n");
  testkit::RunResult result = testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path()});
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_FALSE(result.stderr_bytes.empty());
  EXPECT_EQ(result.stderr_bytes.find('\n'), result.stderr_bytes.size() - 1) << result.stderr_bytes;
  EXPECT_EQ(testkit::ReadTree(dir.path()), kEarlier.files);
}

// A library file another process holds locked is waited for, untouched.
TEST(LibcutInterruptionTest, WaitsForTheLockOfALibraryFile) {
  testkit::TempDir dir;
  WriteTree(dir.path(), kEarlier.files);
  testkit::WriteFile(dir / "F.CAT", kInterrupted.catalog);
  int held = open((dir / "F.L0").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  auto child = Start(dir.path());
  struct stat library;
  ASSERT_EQ(fstat(held, &library), 0);
  EXPECT_TRUE(testkit::WaitForLockWaiter(library.st_ino)) << "libcut did not wait for the lock";
  EXPECT_TRUE(child->Running()) << "did not wait";
  EXPECT_EQ(testkit::ReadFile(dir / "F.L0"), kEarlier.files.at("F.L0"));
  close(held);
  int status = child->Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(testkit::ReadTree(dir.path()), kInterrupted.files);
}

}  // namespace
