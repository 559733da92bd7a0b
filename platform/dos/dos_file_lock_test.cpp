/*
 * Exercises dos::File on real files in temporary directories: append mode, the locked opens,
 * CopyRange and the open-file limit. The lock tests fork a child that blocks on a lock the parent
 * holds, wait until the system shows it waiting, change the file, and release the lock to see what
 * the child does. Its exit code tells which step failed.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/fault_injection.h"
#include "testkit/testkit.h"

namespace {

// Runs `body` in a child process; returns its pid.
template <typename Body>
pid_t Spawn(Body body) {
  pid_t pid = fork();
  // _exit ends the child at once, so it neither runs the remaining tests nor flushes output
  // buffers inherited from the parent.
  if (pid == 0) _exit(body());
  return pid;
}

// waitpid gives 0 only while the child has not ended. If it has ended, this call collects it and a
// later ExitCode can no longer get its status.
bool StillRunning(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == 0;
}

int ExitCode(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which cannot be mistaken for an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(DosFileTest, AppendWritesAtTheEndAndTruncateWorks) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "REPLY.REP", "old\x1A");
  dos::File file;
  ASSERT_TRUE(dos::File::Open(dir / "reply.rep", dos::Access::kAppend, &file).ok());
  ASSERT_TRUE(file.Seek(0).ok());
  // Cuts the four bytes to three, dropping the last one, so the text appended next follows "old"
  // directly.
  ASSERT_TRUE(file.Truncate(3).ok());
  ASSERT_TRUE(file.WriteAll("+new").ok());
  char first = 0;
  std::size_t got = 0;
  ASSERT_TRUE(file.Seek(0).ok());
  ASSERT_TRUE(file.Read(&first, 1, &got).ok());
  EXPECT_EQ(first, 'o');
  file.Close();
  EXPECT_EQ(testkit::ReadFile(dir / "REPLY.REP"), "old+new");
  testkit::MakeReadOnly(dir / "REPLY.REP");
  EXPECT_EQ(dos::File::Open(dir / "reply.rep", dos::Access::kAppend, &file).code, dos::kAccessDenied);
}

// A second run waits for the first one's lock, and when the first replaced
// the file by a rename meanwhile, writes into the new file.
TEST(DosFileTest, LockedOpenWaitsAndFollowsAReplacement) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "BOOK.DB", "a\r\n");
  dos::File held;
  ASSERT_TRUE(dos::File::OpenLocked(dir / "book.db", dos::Access::kAppend, &held).ok());
  pid_t waiter = Spawn([&] {
    held.Close();  // a lock is shared by every copy of its descriptor
    dos::File file;
    if (!dos::File::OpenLocked(dir / "BOOK.DB", dos::Access::kAppend, &file).ok()) return 1;
    return file.WriteAll("second\r\n").ok() ? 0 : 2;
  });
  struct stat old_book;
  // Taken before the rename, since the child waits on the inode that the path names at this
  // moment.
  ASSERT_EQ(stat((dir / "BOOK.DB").c_str(), &old_book), 0);
  ASSERT_TRUE(testkit::WaitForLockWaiter(old_book.st_ino)) << "the second open did not wait";
  EXPECT_TRUE(StillRunning(waiter));
  testkit::WriteFile(dir / "new", "sorted\r\n");
  ASSERT_EQ(rename((dir / "new").c_str(), (dir / "BOOK.DB").c_str()), 0);
  // The parent's descriptor still refers to the replaced file, so this text must not show up under
  // the name.
  ASSERT_TRUE(held.WriteAll("lost with the old file\r\n").ok());
  held.Close();
  EXPECT_EQ(ExitCode(waiter), 0);
  EXPECT_EQ(testkit::ReadFile(dir / "BOOK.DB"), "sorted\r\nsecond\r\n");
}

TEST(DosFileTest, CreateLockedEmptiesOnlyOnceItHoldsTheLock) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "LIB.LA", "first run\r\n");
  dos::File held;
  bool created = true;
  ASSERT_TRUE(dos::File::OpenOrCreateLocked(dir / "LIB.LA", dos::Access::kAppend, &held, &created).ok());
  EXPECT_FALSE(created);
  pid_t waiter = Spawn([&] {
    held.Close();
    dos::File file;
    if (!dos::File::CreateLocked(dir / "lib.la", &file).ok()) return 1;
    return file.WriteAll("second run\r\n").ok() ? 0 : 2;
  });
  struct stat library;
  ASSERT_EQ(stat((dir / "LIB.LA").c_str(), &library), 0);
  ASSERT_TRUE(testkit::WaitForLockWaiter(library.st_ino)) << "the create did not wait";
  // The child is already waiting inside CreateLocked, so unchanged contents show that it has not
  // emptied the file yet.
  EXPECT_EQ(testkit::ReadFile(dir / "LIB.LA"), "first run\r\n");
  held.Close();
  EXPECT_EQ(ExitCode(waiter), 0);
  EXPECT_EQ(testkit::ReadFile(dir / "LIB.LA"), "second run\r\n");

  dos::File fresh;
  ASSERT_TRUE(dos::File::OpenOrCreateLocked(dir / "NEW.LB", dos::Access::kAppend, &fresh, &created).ok());
  EXPECT_TRUE(created);
  EXPECT_EQ(dos::File::OpenOrCreateLocked(dir / "nodir/NEW.LB", dos::Access::kAppend, &fresh, &created).code,
            dos::kPathNotFound);
}

TEST(DosFileTest, CopyRangeAppendsPartOfAnotherFile) {
  testkit::TempDir dir;
  std::string body(200000, 'x');
  // The body is longer than three 64 KiB chunks, so the fallback needs four rounds. As 65536 is
  // not a multiple of 26, a chunk repeated or put in the wrong place would break the letter
  // pattern.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  testkit::WriteFile(dir / "OUTBOX.SND", "head" + body + "tail");
  testkit::WriteFile(dir / "REPLY.REP", "old");
  dos::File from;
  dos::File to;
  ASSERT_TRUE(dos::File::Open(dir / "OUTBOX.SND", dos::Access::kRead, &from).ok());
  // A position other than the start or the copy's offset, checked at the end to show that no copy
  // moved it.
  ASSERT_TRUE(from.Seek(2).ok());
  // Both ways of copying: the kernel's, and reads and writes where the file
  // system cannot (made so through the fault seam).
  struct Way { dos::Access access; const char* fault; } ways[] = {
      {dos::Access::kAppend, ""}, {dos::Access::kReadWrite, ""}, {dos::Access::kAppend, "copy:1:unsupported"}};
  for (const Way& way : ways) {
    dos::Access access = way.access;
    ASSERT_TRUE(dos::fault::Configure(way.fault));
    testkit::WriteFile(dir / "REPLY.REP", "old");
    ASSERT_TRUE(dos::File::Open(dir / "REPLY.REP", access, &to).ok());
    ASSERT_TRUE(to.SeekToEnd(nullptr).ok());
    ASSERT_TRUE(to.CopyRange(from, 4, body.size()).ok());
    ASSERT_TRUE(to.WriteAll("!").ok());
    // The source has 200008 bytes and this range ends at 200009, one past the end, so the copy
    // must fail with error 100.
    EXPECT_EQ(to.CopyRange(from, 4, body.size() + 5).code, dos::kDiskReadError);
    to.Close();
    dos::fault::Configure("");
    // The failed copy may have left bytes after the "!", so only the first 3 + 200000 + 1 are
    // compared.
    EXPECT_EQ(testkit::ReadFile(dir / "REPLY.REP")->substr(0, body.size() + 4), "old" + body + "!") << way.fault;
  }
  std::uint64_t position = 0;
  ASSERT_TRUE(from.Position(&position).ok());
  EXPECT_EQ(position, 2u);
}

TEST(DosFileTest, RaiseOpenFileLimitReachesTheHardLimit) {
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  // Lowers only the soft limit, which the process may raise again up to the hard one without
  // privileges.
  low.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  dos::RaiseOpenFileLimit();
  struct rlimit now;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, saved.rlim_max);
  // The limit belongs to the whole process, so it is put back for the tests that follow.
  setrlimit(RLIMIT_NOFILE, &saved);
}
