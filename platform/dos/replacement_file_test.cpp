#include "platform/dos/replacement_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/dos/append_journal.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/fault_injection.h"
#include "testkit/testkit.h"

namespace {

using Tree = std::map<std::string, std::string>;

class ReplacementFileTest : public ::testing::Test {
 protected:
  void TearDown() override { dos::fault::Configure(""); }
};

// Replaces `path` with `text` as a program does; the first failure's code.
int Replace(const std::string& path, const std::string& text) {
  dos::ReplacementFile replacement;
  if (dos::Status status = dos::ReplacementFile::Begin(path, &replacement); !status.ok()) return status.code;
  if (dos::Status status = replacement.file().WriteAll(text); !status.ok()) return status.code;
  return replacement.Commit().code;
}

std::uint64_t SeamCalls() {
  std::uint64_t total = 0;
  for (int op = 0; op < dos::fault::kOpCount; ++op) {
    total += dos::fault::CallCount(static_cast<dos::fault::Op>(op));
  }
  return total;
}

}  // namespace

// Every call the replacement makes, failed in turn in every mode, with and
// without unnamed files: the target holds the old version, or the new one
// once the rename is done (a failure after it, making the journal inert, is
// still reported), and nothing else is left in the folder: at once after a
// single failure, after the next run's recovery when every later call fails
// too (the clean-up then fails as well).
TEST_F(ReplacementFileTest, AFailureAnywhereLeavesTheOldFileAndNoTemporary) {
  testkit::TempDir dir;
  // The first create is the journal's, the second the unnamed new version.
  for (std::string base : {"", "create:2:unsupported,"}) {
    ASSERT_TRUE(dos::fault::Configure(base + "report"));
    testkit::WriteFile(dir / "BOOK.DB", "old");
    ASSERT_EQ(Replace(dir / "book.db", "new"), 0);
    std::uint64_t calls = SeamCalls();
    ASSERT_GE(calls, 6u);
    for (std::string mode : {"eio", "enospc", "short", "eio+"}) {
      for (std::uint64_t n = 1; n <= calls; ++n) {
        std::string rules_text = base + "any:" + std::to_string(n) + ":" + mode;
        testkit::WriteFile(dir / "BOOK.DB", "old");
        ASSERT_TRUE(dos::fault::Configure(rules_text));
        int code = Replace(dir / "book.db", "new");
        dos::fault::Configure("");
        Tree tree = testkit::ReadTree(dir.path());
        if (mode.back() == '+') {
          ASSERT_TRUE(dos::AppendJournal::Recover(dir.path()).ok()) << rules_text;
          tree = testkit::ReadTree(dir.path());
        }
        if (code == 0) {
          EXPECT_EQ(tree, (Tree{{"BOOK.DB", "new"}})) << rules_text;
        } else {
          EXPECT_TRUE(tree == (Tree{{"BOOK.DB", "old"}}) || tree == (Tree{{"BOOK.DB", "new"}}))
              << rules_text << " code " << code << " " << testkit::Printable(tree.begin()->first);
        }
      }
    }
  }
}

// A kill at every call, then the next run's recovery: the old or the new
// file, and nothing else (a kill after the new version was linked in under
// its hidden name leaves it for that recovery to clear or put in place).
TEST_F(ReplacementFileTest, AKillAnywhereLeavesTheOldOrTheNewFile) {
  testkit::TempDir dir;
  ASSERT_TRUE(dos::fault::Configure("report"));
  testkit::WriteFile(dir / "BOOK.DB", "old");
  ASSERT_EQ(Replace(dir / "BOOK.DB", "new"), 0);
  std::uint64_t calls = SeamCalls();
  dos::fault::Configure("");
  int hidden_left = 0;
  for (std::uint64_t n = 1; n <= calls + 1; ++n) {
    testkit::WriteFile(dir / "BOOK.DB", "old");
    pid_t pid = fork();
    if (pid == 0) {
      dos::fault::Configure("report,any:" + std::to_string(n) + ":kill");
      int code = Replace(dir / "BOOK.DB", "new");
      std::_Exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    bool killed = WIFSIGNALED(status);
    EXPECT_EQ(killed, n <= calls) << n;
    Tree tree = testkit::ReadTree(dir.path());
    std::string book = tree["BOOK.DB"];
    EXPECT_TRUE(book == "old" || book == "new") << n;
    if (!killed) {
      EXPECT_EQ(book, "new");
    }
    hidden_left += tree.size() > 1;
    ASSERT_TRUE(dos::AppendJournal::Recover(dir.path()).ok()) << n;
    tree = testkit::ReadTree(dir.path());
    EXPECT_EQ(tree.size(), 1u) << n;
    EXPECT_TRUE(tree["BOOK.DB"] == "old" || tree["BOOK.DB"] == "new") << n;
  }
  EXPECT_GT(hidden_left, 0) << "no kill came between the link and the rename";
}

TEST_F(ReplacementFileTest, ALinkStaysAndItsTargetGetsTheNewVersion) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "data/ADDRBOOK.DB", "old");
  ASSERT_EQ(symlink("data/ADDRBOOK.DB", (dir / "middle").c_str()), 0);
  ASSERT_EQ(symlink((dir / "middle").c_str(), (dir / "ADDRBOOK.DB").c_str()), 0);
  ASSERT_EQ(symlink("data/NEW.RAT", (dir / "TELVO.RAT").c_str()), 0);  // dangling
  ASSERT_EQ(Replace(dir / "addrbook.db", "new"), 0);
  ASSERT_EQ(Replace(dir / "TELVO.RAT", "rates"), 0);
  for (const char* name : {"ADDRBOOK.DB", "middle", "TELVO.RAT"}) {
    struct stat st;
    ASSERT_EQ(lstat((dir / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
  }
  // The tree lists regular files only: the links were checked above.
  EXPECT_EQ(testkit::ReadTree(dir.path()), (Tree{{"data/ADDRBOOK.DB", "new"}, {"data/NEW.RAT", "rates"}}));
}

TEST_F(ReplacementFileTest, ModeOwnerAndGroupAreKept) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "BOOK.DB", "old");
  ASSERT_EQ(chmod((dir / "BOOK.DB").c_str(), 0640), 0);
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown((dir / "BOOK.DB").c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(Replace(dir / "BOOK.DB", "new"), 0);
  struct stat st;
  ASSERT_EQ(stat((dir / "BOOK.DB").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(testkit::ReadFile(dir / "BOOK.DB"), "new");
  if (!root) GTEST_SKIP() << "keeping another owner needs root; mode checked only";
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

// A file its owner may not write is refused also for root; someone else's
// file (mode 644, folder writable by all) is refused to the other user.
TEST_F(ReplacementFileTest, AFileTheUserMayNotWriteIsRefused) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "READONLY.DB", "old");
  testkit::MakeReadOnly(dir / "READONLY.DB");
  EXPECT_EQ(Replace(dir / "READONLY.DB", "new"), dos::kAccessDenied);
  EXPECT_EQ(Replace(dir.path(), "new"), dos::kAccessDenied);
  EXPECT_EQ(Replace(dir / "nodir/BOOK.DB", "new"), dos::kPathNotFound);
  EXPECT_EQ(testkit::ReadTree(dir.path()), (Tree{{"READONLY.DB", "old"}}));
  if (geteuid() != 0) GTEST_SKIP() << "someone else's file needs a second user: run as root";
  testkit::WriteFile(dir / "OTHERS.DB", "old");
  ASSERT_EQ(chmod((dir / "OTHERS.DB").c_str(), 0644), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  testkit::WriteFile(dir / "MINE.DB", "old");
  ASSERT_EQ(chown((dir / "MINE.DB").c_str(), 65534, 65534), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(99);
    if (Replace(dir / "MINE.DB", "new") != 0) std::_Exit(98);  // the user's own file, as a user
    std::_Exit(Replace(dir / "OTHERS.DB", "new"));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == dos::kAccessDenied) << status;
  EXPECT_EQ(testkit::ReadTree(dir.path()),
            (Tree{{"MINE.DB", "new"}, {"OTHERS.DB", "old"}, {"READONLY.DB", "old"}}));
}

// The replacement holds the target's lock; a run waiting to append opens the
// new file once the lock is released.
TEST_F(ReplacementFileTest, AWaitingAppenderWritesIntoTheNewVersion) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "BOOK.DB", "b\r\na\r\n");
  dos::ReplacementFile replacement;
  ASSERT_TRUE(dos::ReplacementFile::Begin(dir / "BOOK.DB", &replacement).ok());
  pid_t pid = fork();
  if (pid == 0) {
    replacement.target().Close();  // the child's copy of the lock
    dos::File file;
    if (!dos::File::OpenLocked(dir / "BOOK.DB", dos::Access::kAppend, &file).ok()) std::_Exit(1);
    std::_Exit(file.WriteAll("c\r\n").ok() ? 0 : 2);
  }
  struct stat old_book;
  ASSERT_EQ(stat((dir / "BOOK.DB").c_str(), &old_book), 0);
  ASSERT_TRUE(testkit::WaitForLockWaiter(old_book.st_ino)) << "the appender did not wait";
  ASSERT_TRUE(replacement.file().WriteAll("a\r\nb\r\n").ok());
  ASSERT_TRUE(replacement.Commit().ok());
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(testkit::ReadTree(dir.path()), (Tree{{"BOOK.DB", "a\r\nb\r\nc\r\n"}}));
}

namespace {

// As another user, in a folder owned by root with the file theirs: the
// folder takes no new version, so the file is rewritten in place (the same
// file, its mode kept), its old contents saved in the user's undo journal
// first. Killed at every call, then recovered: the old or the new contents,
// nothing left in the folder or (once recovered) in the state folder.
TEST_F(ReplacementFileTest, AFileInAFolderTheUserMayNotWriteIsRewrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "a folder of root's and a file of another user's need root";
  testkit::TempDir dir;
  testkit::TempDir state;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chown(state.path().c_str(), 65534, 65534), 0);
  const std::string book = dir / "BOOK.DB";
  auto as_nobody = [&](const std::string& fault, bool recover) {
    pid_t pid = fork();
    if (pid == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(99);
      setenv("XDG_STATE_HOME", state.path().c_str(), 1);
      dos::fault::Configure(fault);
      if (recover) std::_Exit(dos::AppendJournal::Recover(dir.path()).code);
      std::_Exit(Replace(book, "the new book, longer than the old one\r\n"));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  };
  auto lay = [&] {
    testkit::WriteFile(book, "old\r\n");
    ASSERT_EQ(chown(book.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(book.c_str(), 0640), 0);
  };
  lay();
  struct stat before;
  ASSERT_EQ(stat(book.c_str(), &before), 0);
  int whole = as_nobody("report", false);
  ASSERT_TRUE(WIFEXITED(whole) && WEXITSTATUS(whole) == 0) << whole;
  struct stat after;
  ASSERT_EQ(stat(book.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(testkit::ReadTree(dir.path()), (Tree{{"BOOK.DB", "the new book, longer than the old one\r\n"}}));
  EXPECT_EQ(testkit::ReadTree(state.path()), Tree{});
  int kills = 0;
  for (int n = 1; n <= 200; ++n) {
    lay();
    int status = as_nobody("any:" + std::to_string(n) + ":kill", false);
    if (!WIFSIGNALED(status)) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << n;
      break;
    }
    ++kills;
    std::string left = testkit::ReadFile(book).value_or("");
    int recovered = as_nobody("", true);
    EXPECT_TRUE(WIFEXITED(recovered) && WEXITSTATUS(recovered) == 0) << n;
    Tree tree = testkit::ReadTree(dir.path());
    EXPECT_TRUE(tree == (Tree{{"BOOK.DB", "old\r\n"}}) ||
                tree == (Tree{{"BOOK.DB", "the new book, longer than the old one\r\n"}}))
        << n << " left " << testkit::Printable(left);
    EXPECT_EQ(testkit::ReadTree(state.path()), Tree{}) << n;
  }
  EXPECT_GT(kills, 10);
}

}  // namespace
