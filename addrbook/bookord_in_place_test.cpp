// bookord on the user's own book in a folder the user may not write (a shared
// folder of root's): the book is rewritten in place, its old contents kept in
// the user's undo journal until the new book is on disk.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testkit/started_program.h"
#include "testkit/testkit.h"

namespace {

const std::string kBook = "B;1,1\r\nA A;2,2\r\nC c;3\r\n";
const std::string kSorted = "A A;2,2;;;\r\nB;1,1;;;\r\nC c;3;;;\r\n";

// What the user's state folder holds (names and modes).
std::map<std::string, mode_t> StateFiles(const testkit::OtherUser& user) {
  std::map<std::string, mode_t> files;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(user.StateFolder(), ignored)) {
    struct stat st;
    if (lstat(entry.path().c_str(), &st) == 0) files[entry.path().filename().string()] = st.st_mode & 07777;
  }
  return files;
}

// A folder of root's (0755) holding `name` with `bytes`, the user's (0640).
void SharedFolderWith(const testkit::TempDir& folder, const std::string& name, const std::string& bytes,
                      const testkit::OtherUser& user) {
  testkit::WriteFile(folder / name, bytes);
  ASSERT_EQ(chown((folder / name).c_str(), user.uid(), user.uid()), 0);
  ASSERT_EQ(chmod((folder / name).c_str(), 0640), 0);
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
}

using testkit::RunAs;

class BookordInPlaceTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::OtherUser::Available()) GTEST_SKIP() << "running bookord as another user needs root and setpriv";
  }
};

// The same file afterwards (inode, mode, owner, its hard link), sorted;
// through a symbolic link from another folder of root's, the link stays and
// its target is sorted. Nothing is left in either folder or the state folder.
TEST_F(BookordInPlaceTest, TheBookIsRewrittenInPlace) {
  for (bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "through a link" : "plain");
    testkit::OtherUser user;
    testkit::TempDir shared;
    testkit::TempDir elsewhere;
    const testkit::TempDir& home = through_link ? elsewhere : shared;
    const std::string book = through_link ? elsewhere / "BOOK.DB" : shared / "ADDRBOOK.DB";
    SharedFolderWith(home, through_link ? "BOOK.DB" : "ADDRBOOK.DB", kBook, user);
    ASSERT_EQ(link(book.c_str(), (home / "SECOND.DB").c_str()), 0);
    if (through_link) {
      ASSERT_EQ(symlink(book.c_str(), (shared / "ADDRBOOK.DB").c_str()), 0);
      ASSERT_EQ(chmod(shared.path().c_str(), 0755), 0);
    }
    struct stat before;
    ASSERT_EQ(stat(book.c_str(), &before), 0);

    testkit::RunResult result = RunAs(user, BOOKORD_BIN, {"ADDRBOOK.DB"}, shared.path());
    EXPECT_EQ(result.stdout_bytes, "Done.\r\n");
    EXPECT_EQ(result.stderr_bytes, "");
    EXPECT_EQ(result.exit_code, 0);

    struct stat after;
    ASSERT_EQ(stat(book.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, user.uid());
    EXPECT_EQ(after.st_nlink, 2u);
    struct stat named;
    ASSERT_EQ(lstat((shared / "ADDRBOOK.DB").c_str(), &named), 0);
    EXPECT_EQ(S_ISLNK(named.st_mode), through_link);
    const std::map<std::string, std::string> sorted_home =
        through_link ? std::map<std::string, std::string>{{"BOOK.DB", kSorted}, {"SECOND.DB", kSorted}}
                     : std::map<std::string, std::string>{{"ADDRBOOK.DB", kSorted}, {"SECOND.DB", kSorted}};
    EXPECT_EQ(testkit::ReadTree(home.path()), sorted_home);
    if (through_link) {
      EXPECT_EQ(testkit::ReadFile(shared / "ADDRBOOK.DB"), kSorted);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared.path()), {}), 1);
    }
    EXPECT_EQ(StateFiles(user), (std::map<std::string, mode_t>{}));
  }
}

// While the book is rewritten, its old contents are in the user's state
// folder only, closed to everyone else: another user cannot read the copy,
// even when the user opens the folder to others.
TEST_F(BookordInPlaceTest, TheSavedCopyIsPrivate) {
  testkit::OtherUser user;
  testkit::OtherUser someone_else(65532);
  testkit::TempDir shared;
  SharedFolderWith(shared, "ADDRBOOK.DB", kBook, user);
  auto environment = user.Environment();
  environment["TELVO_FAULT"] = "ftruncate:1:stop";  // the book's cut to its new length
  testkit::StartedProgram run(testkit::OtherUser::kSetpriv, user.Arguments(BOOKORD_BIN, {"ADDRBOOK.DB"}),
                              {.working_directory = shared.path(), .environment = environment});
  auto stopped = [&] {
    std::string stat_line = testkit::ReadFile("/proc/" + std::to_string(run.pid()) + "/stat").value_or("");
    std::size_t after_name = stat_line.rfind(") ");
    return after_name != std::string::npos && stat_line.compare(after_name + 2, 1, "T") == 0;
  };
  for (int i = 0; i < 2000 && !stopped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(stopped());
  struct stat folder;
  ASSERT_EQ(stat(user.StateFolder().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  // Every file there is the user's alone; one of them holds the old book.
  std::string saved;
  for (const auto& [name, mode] : StateFiles(user)) {
    EXPECT_EQ(mode, 0600u) << name;
    std::string path = user.StateFolder() + "/" + name;
    if (testkit::ReadFile(path) == kBook) saved = path;
  }
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(chmod(user.StateFolder().c_str(), 0755), 0);  // even with the folder opened to others
  testkit::RunResult peek =
      testkit::Run(testkit::OtherUser::kSetpriv, someone_else.Arguments("/bin/cat", {saved}), {});
  EXPECT_NE(peek.exit_code, 0);
  EXPECT_EQ(peek.stdout_bytes, "");
  EXPECT_EQ(chmod(user.StateFolder().c_str(), 0700), 0);
  run.Signal(SIGCONT);
  int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(testkit::ReadFile(shared / "ADDRBOOK.DB"), kSorted);
  EXPECT_EQ(StateFiles(user), (std::map<std::string, mode_t>{}));
}

// Killed at each call of the run in turn, then the next run of a journaling
// program (bookimp, which only adds an entry): the book is the old one or the
// sorted one, with bookimp's entry after it, and nothing is left behind. Some
// kills come while the old book is saved in the state folder, the rewrite
// under way.
TEST_F(BookordInPlaceTest, AKillAnywhereIsPutBackOrCompleteAfterTheNextRun) {
  const std::string added = "Zed;9,9;;;\r\n";
  auto prepare = [&](const testkit::TempDir& shared, const testkit::OtherUser& user) {
    testkit::WriteFile(shared / "USERID.CIS", "Zed 9,9\r\n");  // root's, read only
    SharedFolderWith(shared, "ADDRBOOK.DB", kBook, user);
  };
  unsigned long long calls = 0;
  {
    testkit::OtherUser user;
    testkit::TempDir shared;
    prepare(shared, user);
    testkit::RunResult counted = RunAs(user, BOOKORD_BIN, {"ADDRBOOK.DB"}, shared.path(), "report");
    ASSERT_EQ(counted.exit_code, 0);
    calls = testkit::FaultCallTotal(counted.stderr_bytes);
  }
  ASSERT_GT(calls, 20u);
  int while_saved = 0;
  int put_back = 0;
  int completed = 0;
  for (unsigned long long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("killed at call " + std::to_string(n));
    testkit::OtherUser user;
    testkit::TempDir shared;
    prepare(shared, user);
    testkit::RunResult killed =
        RunAs(user, BOOKORD_BIN, {"ADDRBOOK.DB"}, shared.path(), "any:" + std::to_string(n) + ":kill");
    ASSERT_EQ(killed.signal, SIGKILL);
    for (const auto& [name, mode] : StateFiles(user)) {
      if (testkit::ReadFile(user.StateFolder() + "/" + name) == kBook) ++while_saved;
    }
    testkit::RunResult next = RunAs(user, BOOKIMP_BIN, {}, shared.path());
    EXPECT_EQ(next.stdout_bytes, "Done.\r\n");
    std::string book = testkit::ReadFile(shared / "ADDRBOOK.DB").value_or("<gone>");
    if (book == kBook + added) ++put_back;
    else if (book == kSorted + added) ++completed;
    else ADD_FAILURE() << testkit::Printable(book);
    EXPECT_EQ(testkit::ReadTree(shared.path()).size(), 2u);
    EXPECT_EQ(StateFiles(user), (std::map<std::string, mode_t>{}));
  }
  EXPECT_GT(put_back, 0);
  EXPECT_GT(completed, 0);
  EXPECT_GT(while_saved, 0);
}

// The next run's roll back (or completion) of a killed rewrite, itself
// killed at each of its calls and then done again, gives what one that is
// not interrupted gives: for the first and the last kill of bookord that
// leaves its old book saved (put back; completed).
TEST_F(BookordInPlaceTest, AnInterruptedRecoveryDoneAgainGivesTheSameBook) {
  // A run that only recovers the folder: bookord on a book that is not there.
  const std::vector<std::string> recover = {"NOBOOK.DB"};
  auto killed_at = [&](const testkit::TempDir& shared, const testkit::OtherUser& user, unsigned long long n) {
    SharedFolderWith(shared, "ADDRBOOK.DB", kBook, user);
    RunAs(user, BOOKORD_BIN, {"ADDRBOOK.DB"}, shared.path(), "any:" + std::to_string(n) + ":kill");
    return !StateFiles(user).empty();
  };
  // The kills that leave a journal, and what a recovery makes of each.
  std::vector<std::pair<unsigned long long, std::string>> kills;
  for (unsigned long long n = 1; n < 200; ++n) {
    testkit::OtherUser user;
    testkit::TempDir shared;
    SharedFolderWith(shared, "ADDRBOOK.DB", kBook, user);
    testkit::RunResult killed = RunAs(user, BOOKORD_BIN, {"ADDRBOOK.DB"}, shared.path(), "any:" + std::to_string(n) + ":kill");
    if (killed.signal != SIGKILL) break;
    if (StateFiles(user).empty()) continue;
    RunAs(user, BOOKORD_BIN, recover, shared.path());
    kills.emplace_back(n, testkit::ReadFile(shared / "ADDRBOOK.DB").value_or("<gone>"));
  }
  ASSERT_GE(kills.size(), 2u);
  EXPECT_EQ(kills.front().second, kBook);
  EXPECT_EQ(kills.back().second, kSorted);
  for (const auto& [n, recovered] : {kills.front(), kills.back()}) {
    unsigned long long calls = 0;
    {
      testkit::OtherUser user;
      testkit::TempDir shared;
      ASSERT_TRUE(killed_at(shared, user, n));
      testkit::RunResult counted = RunAs(user, BOOKORD_BIN, recover, shared.path(), "report");
      calls = testkit::FaultCallTotal(counted.stderr_bytes);
    }
    for (unsigned long long m = 1; m <= calls; ++m) {
      SCOPED_TRACE("bookord killed at call " + std::to_string(n) + ", its recovery at call " + std::to_string(m));
      testkit::OtherUser user;
      testkit::TempDir shared;
      ASSERT_TRUE(killed_at(shared, user, n));
      RunAs(user, BOOKORD_BIN, recover, shared.path(), "any:" + std::to_string(m) + ":kill");
      testkit::RunResult again = RunAs(user, BOOKORD_BIN, recover, shared.path());
      EXPECT_EQ(again.stdout_bytes, "Error opening NOBOOK.DB\r\n");
      EXPECT_EQ(again.stderr_bytes, "bookord: NOBOOK.DB: No such file or directory\n");
      EXPECT_EQ(testkit::ReadTree(shared.path()), (std::map<std::string, std::string>{{"ADDRBOOK.DB", recovered}}));
      EXPECT_EQ(StateFiles(user), (std::map<std::string, mode_t>{}));
    }
  }
}

}  // namespace
