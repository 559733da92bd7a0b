/*
 * Wraps the system calls that open, read, write, sync, rename, lock and remove files, asking the
 * fault seam before the real call. A refusal looks like the kernel's own: -1 with errno set. The
 * seam is asked outside the retry loops, so a call repeated after EINTR counts once. Writes and
 * copies go through MayWrite, which may reduce their size, and a short count is returned to the
 * caller as it is.
 */
#include "platform/dos/host_calls.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/dos/fault_injection.h"
#include "platform/dos/host_helpers.h"

namespace dos::host {
namespace {

using fault::Op;

// Applies a failing verdict: sets errno and says so.
bool Refused(const fault::Verdict& verdict) {
  if (!verdict.fails()) return false;
  errno = verdict.error;
  return true;
}

// Half, rounded down: 5 gives 2, and 1 gives 0.
std::size_t Shortened(std::size_t size) { return size > 1 ? size / 2 : 0; }

// Applies the seam's verdict to a write of `*size` bytes: false (errno set)
// when the call is to fail, else `*size` is what to write.
bool MayWrite(Op op, std::size_t* size) {
  fault::Verdict verdict = fault::Check(op);
  if (Refused(verdict)) return false;
  if (verdict.shorten) {
    *size = Shortened(*size);
    // With nothing left to write, the call would return 0 and not look like a failure, so it is
    // refused as on a full disk.
    if (*size == 0) {
      errno = ENOSPC;
      return false;
    }
  }
  return true;
}

Op OpenKind(int flags) {
  // On Linux O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is compared; testing for
  // any common bit would count the opening of a directory as a creation.
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? Op::kCreate : Op::kOpen;
}

}  // namespace

int Open(const char* path, int flags, mode_t mode) { return OpenAt(AT_FDCWD, path, flags, mode); }

int OpenAt(int directory, const char* path, int flags, mode_t mode) {
  if (Refused(fault::Check(OpenKind(flags)))) return -1;
  while (true) {
    int fd = ::openat(directory, path, flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

ssize_t Read(int fd, void* buffer, std::size_t size) {
  fault::Verdict verdict = fault::Check(Op::kRead);
  if (Refused(verdict)) return -1;
  if (verdict.shorten) size = Shortened(size);
  while (true) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset) {
  fault::Verdict verdict = fault::Check(Op::kRead);
  if (Refused(verdict)) return -1;
  if (verdict.shorten) size = Shortened(size);
  while (true) {
    ssize_t n = ::pread(fd, buffer, size, offset);
    if (n >= 0 || errno != EINTR) return n;
  }
}

ssize_t Write(int fd, const void* buffer, std::size_t size) {
  if (!MayWrite(Op::kWrite, &size)) return -1;
  while (true) {
    ssize_t n = ::write(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

ssize_t WriteV(int fd, const struct iovec* parts, int count) {
  std::size_t size = 0;
  for (int i = 0; i < count; ++i) size += parts[i].iov_len;
  std::size_t allowed = size;
  if (!MayWrite(Op::kWrite, &allowed)) return -1;
  struct iovec cut[kMaxWriteParts];
  if (allowed < size) {
    // The seam lets only part through: the parts up to that many bytes.
    int kept = 0;
    for (; kept < count && kept < kMaxWriteParts && allowed > 0; ++kept) {
      cut[kept] = parts[kept];
      // Parts of 4, 8 and 4 bytes with 8 allowed become 4 and 4, and the third is dropped. The
      // caller's own array is const and stays untouched.
      cut[kept].iov_len = std::min(cut[kept].iov_len, allowed);
      allowed -= cut[kept].iov_len;
    }
    parts = cut;
    count = kept;
  }
  while (true) {
    ssize_t n = ::writev(fd, parts, count);
    if (n >= 0 || errno != EINTR) return n;
  }
}

ssize_t PWrite(int fd, const void* buffer, std::size_t size, off_t offset) {
  if (!MayWrite(Op::kWrite, &size)) return -1;
  while (true) {
    ssize_t n = ::pwrite(fd, buffer, size, offset);
    if (n >= 0 || errno != EINTR) return n;
  }
}

int FSync(int fd) {
  if (Refused(fault::Check(Op::kFsync))) return -1;
  return ::fsync(fd);
}

int FSyncWherePossible(int fd) {
  if (FSync(fd) == 0) return 0;
  // The kernel gives these errors for something that does not support syncing, as a directory on
  // some file systems. Any other error, including those the seam injects, is still reported.
  return errno == EINVAL || errno == EROFS ? 0 : -1;
}

int SyncFileSystem(int fd) {
  if (Refused(fault::Check(Op::kFsync))) return -1;
  return ::syncfs(fd);
}

int FDataSync(int fd) {
  if (Refused(fault::Check(Op::kFsync))) return -1;
  return ::fdatasync(fd);
}

int Close(int fd) {
  if (Refused(fault::Check(Op::kClose))) {
    int error = errno;
    ::close(fd);  // a failed close still releases the descriptor on Linux
    errno = error;
    return -1;
  }
  // Not repeated after EINTR: Linux has already released the number, and another thread may have
  // been given it since.
  return ::close(fd);
}

int Rename(const char* from, const char* to) {
  if (Refused(fault::Check(Op::kRename))) return -1;
  return ::rename(from, to);
}

int FTruncate(int fd, off_t size) {
  if (Refused(fault::Check(Op::kFtruncate))) return -1;
  while (true) {
    int result = ::ftruncate(fd, size);
    if (result == 0 || errno != EINTR) return result;
  }
}

int LinkAt(int from_directory, const char* from, int to_directory, const char* to, int flags) {
  if (Refused(fault::Check(Op::kLink))) return -1;
  return ::linkat(from_directory, from, to_directory, to, flags);
}

int RenameAt(int from_directory, const char* from, int to_directory, const char* to) {
  if (Refused(fault::Check(Op::kRename))) return -1;
  return ::renameat(from_directory, from, to_directory, to);
}

int UnlinkAt(int directory, const char* name, int flags) {
  if (Refused(fault::Check(Op::kUnlink))) return -1;
  return ::unlinkat(directory, name, flags);
}

int MakeTemporary(char* name_template) {
  if (Refused(fault::Check(Op::kCreate))) return -1;
  // mkostemp writes the chosen name over the XXXXXX that ends the template, so the buffer must be
  // writable and holds the file's name afterwards.
  return ::mkostemp(name_template, O_CLOEXEC);
}

namespace {

int SetLock(int fd, bool wait) {
  // A start and length of zero cover the whole file, however far it grows. The lock belongs to the
  // open file description, so two separate opens conflict even within one process. A write lock
  // needs a descriptor open for writing.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
}

bool Busy(int error_number) { return error_number == EAGAIN || error_number == EACCES; }

}  // namespace

int LockExclusive(int fd, const char* name, const sigset_t* waiting_mask) {
  if (Refused(fault::Check(Op::kLock))) return -1;
  // Tried for a second without a word: most waits end sooner.
  constexpr int kQuietTries = 50;
  for (int tries = 0;; ++tries) {
    if (SetLock(fd, false) == 0) return 0;
    if (errno == EINTR) continue;
    if (!Busy(errno)) return -1;
    // Fifty pauses of 20 ms make up about a second; the next busy answer ends the quiet phase and
    // brings the message.
    if (tries == kQuietTries) break;
    struct timespec pause = {0, 20'000'000};
    nanosleep(&pause, nullptr);
  }
  WarnLine(std::string("waiting for ") + ShownName(name) + ": another program is using it");
  sigset_t previous;
  // The caller's mask is in force only for the blocking wait, so signals it otherwise holds back
  // can arrive during a wait that may last indefinitely.
  if (waiting_mask != nullptr) sigprocmask(SIG_SETMASK, waiting_mask, &previous);
  int result;
  do {
    result = SetLock(fd, true);
  } while (result != 0 && errno == EINTR);
  int error_number = errno;
  if (waiting_mask != nullptr) sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = error_number;
  return result;
}

ssize_t CopyFileRange(int from, off_t* from_offset, int to, off_t* to_offset, std::size_t size) {
  if (!MayWrite(Op::kCopy, &size)) return -1;
  while (true) {
    // Given offset pointers, the kernel advances them by what it copied and leaves the files' own
    // positions alone, so a caller can go on from them after a short copy.
    ssize_t n = ::copy_file_range(from, from_offset, to, to_offset, size, 0);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Syncs the folder that holds the name: syncing a file alone does not guarantee that its new or
// changed directory entry survives a crash.
int SyncDirectoryOf(const char* path) {
  std::string_view whole(path);
  std::size_t slash = whole.rfind('/');
  // `a/b` gives `a`, `b` gives `.`, and `/b` gives `/`.
  std::string directory(slash == std::string_view::npos ? std::string_view(".")
                                                        : whole.substr(0, slash == 0 ? 1 : slash));
  int fd = Open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -1;
  int result = FSyncWherePossible(fd);
  // Close may change errno, and the caller is to see the outcome of the sync.
  int error = errno;
  Close(fd);
  errno = error;
  return result;
}

}  // namespace dos::host
