/*
 * Opens, creates, locks, reads, writes and copies files named by DOS paths, and turns host errno
 * values into DOS codes. The functions that open a file close the File they are given, check the
 * path, then move a new File into it once a descriptor exists. The locked variants repeat this
 * until the locked descriptor is still the file the path names. While a watcher is set, a step
 * that may move the file's end announces it first and sets tracked_end_ afterwards from what
 * really happened, so watched writes must go through this File.
 */
#include "platform/dos/dos_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/dos/file_identity.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/fault_injection.h"
#include "platform/dos/host_calls.h"
#include "platform/dos/host_helpers.h"

namespace dos {
namespace {

// The first bytes of a write kept in the journal to recognise it.
constexpr std::size_t kHeadBytes = 16;
// Upper bound of the buffer for the read and write copy, 65536 bytes; a shorter copy allocates
// just its own length.
constexpr std::size_t kCopyChunk = 1 << 16;


// DOS names a missing directory on the way differently from a missing file.
Status NotFound(const MappedPath& mapped) {
  return Status{mapped.directory_found ? kFileNotFound : kPathNotFound};
}

// kAppend opens for reading too, so a program can look at what it extends. The return after the
// switch covers a value outside the enum.
int OpenFlags(Access access) {
  switch (access) {
    case Access::kRead: return O_RDONLY;
    case Access::kWrite: return O_WRONLY;
    case Access::kReadWrite: return O_RDWR;
    case Access::kAppend: return O_RDWR | O_APPEND;
  }
  return O_RDONLY;
}

// Whether `fd`, now locked, is still the file `path` names.
bool StillNamed(int fd, const std::string& path) {
  FileIdentity held;
  FileIdentity named;
  // Compares identities, not names: a rename may have put another file at the path while the lock
  // was awaited. When either identity can't be had, for instance because the path was removed, the
  // answer is false and the callers try again.
  return IdentityOfDescriptor(fd, &held).ok() && FileIdentityOfHostPath(path, true, &named).ok() &&
         held.SameFileAs(named);
}

// Takes the lock of `file`; when `path` no longer names that file, says so
// through `*renamed` (the caller opens again).
Status LockNamed(File* file, bool* renamed) {
  // A failed lock leaves the file open, so the callers close it themselves.
  Status status = file->Lock();
  if (!status.ok()) return status;
  *renamed = !StillNamed(file->descriptor(), file->host_path());
  // Closing gives the lock on the outdated file back before the caller opens the path again.
  if (*renamed) file->Close();
  return Status{};
}

}  // namespace

// With the signal ignored, a write beyond the limit fails with an errno instead of ending the
// process, so the write loops below get to handle it.
void TreatFileSizeLimitAsDiskFull() { signal(SIGXFSZ, SIG_IGN); }

void RaiseOpenFileLimit() {
  struct rlimit limit;
  // Best effort: when the limit can't be read or raised, the program goes on with the one it has.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// Works from the mode bits, links followed. A directory of mode 0555 gives 0x10 | 0x01 = 0x11, and
// a file of mode 0444 gives 0x20 | 0x01 = 0x21.
Status GetAttributes(std::string_view dos_path, std::uint8_t* attributes) {
  *attributes = 0;
  if (dos_path.empty()) return Status{kFileNotFound};
  MappedPath mapped = MapPath(dos_path);
  struct stat st;
  if (stat(mapped.host_path.c_str(), &st) != 0) {
    // Just ENOENT is split into the two DOS codes for a missing file or directory; other failures
    // keep their own translation.
    return errno == ENOENT ? NotFound(mapped) : StatusFromErrno(errno);
  }
  if (S_ISDIR(st.st_mode)) *attributes |= kAttributeDirectory;
  else *attributes |= kAttributeArchive;
  if ((st.st_mode & S_IWUSR) == 0) *attributes |= kAttributeReadOnly;
  return Status{};
}

FileKind KindOf(std::string_view dos_path) {
  struct stat st;
  // A stat that fails for whatever reason, not just a missing name, counts as kMissing.
  if (dos_path.empty() || stat(MapPath(dos_path).host_path.c_str(), &st) != 0) return FileKind::kMissing;
  return S_ISREG(st.st_mode) ? FileKind::kRegular : FileKind::kOther;
}

// Expects this object to hold no descriptor or watcher, since both are overwritten without being
// released. The other File is left with fd_ -1 and no watcher, so its destructor has nothing to
// close.
void File::MoveFrom(File& other) {
  fd_ = std::exchange(other.fd_, -1);
  host_path_ = std::move(other.host_path_);
  append_ = other.append_;
  watcher_ = std::exchange(other.watcher_, nullptr);
  tracked_end_ = other.tracked_end_;
  // The watcher is told the new address, because the File it knew no longer holds the descriptor.
  if (watcher_ != nullptr) watcher_->WatchedBy(this);
}

File::File(File&& other) noexcept { MoveFrom(other); }

File& File::operator=(File&& other) noexcept {
  // Without this test a self-assignment would close the very file it is meant to keep.
  if (this != &other) {
    Close();
    MoveFrom(other);
  }
  return *this;
}

File::~File() { Close(); }

// The caller's `end` is taken as it is, not measured; a wrong value would make each later range
// told to the watcher wrong as well.
void File::Watch(FileWatcher* watcher, std::uint64_t end) {
  watcher_ = watcher;
  tracked_end_ = end;
  if (watcher_ != nullptr) watcher_->WatchedBy(this);
}

void File::Close() {
  // Before the descriptor closes: a watcher then reaches the file by name.
  if (watcher_ != nullptr) watcher_->WatchedBy(nullptr);
  watcher_ = nullptr;
  // May run repeatedly: after the first call fd_ is -1 and watcher_ is null, so the destructor
  // does nothing more. host_path_ stays readable.
  if (fd_ >= 0) host::Close(fd_);
  fd_ = -1;
}

Status File::Open(std::string_view dos_path, Access access, File* file) {
  file->Close();
  MappedPath mapped = MapPath(dos_path);
  if (dos_path.empty()) return Status{kFileNotFound};
  struct stat st;
  if (stat(mapped.host_path.c_str(), &st) != 0) {
    return errno == ENOENT ? NotFound(mapped) : StatusFromErrno(errno);
  }
  if (S_ISDIR(st.st_mode)) return Status{kAccessDenied, EISDIR};
  // The owner's write bit is tested here rather than left to the open, which would succeed for
  // root. A file of mode 0444 asked for with kReadWrite is refused before the host opens it.
  if (access != Access::kRead && ((st.st_mode & S_IWUSR) == 0 || !LinkMayBeFollowed(mapped.host_path))) {
    return Status{kAccessDenied};
  }
  int fd = host::Open(mapped.host_path.c_str(), OpenFlags(access));
  // The file can vanish between the stat and the open, so ENOENT is sorted out here a second time.
  if (fd < 0) return errno == ENOENT ? NotFound(mapped) : StatusFromErrno(errno);
  *file = File(fd, mapped.host_path, access == Access::kAppend);
  return Status{};
}

Status File::Create(std::string_view dos_path, File* file) {
  file->Close();
  if (dos_path.empty()) return Status{kPathNotFound};
  MappedPath mapped = MapPath(dos_path);
  if (!mapped.directory_found) return Status{kPathNotFound};
  struct stat st;
  // These checks must come before the open, because O_TRUNC empties an existing file at once and a
  // refusal afterwards would be too late.
  if (stat(mapped.host_path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return Status{kAccessDenied};
  }
  if (!LinkMayBeFollowed(mapped.host_path)) return Status{kAccessDenied};
  int fd = host::Open(mapped.host_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  // With O_CREAT a missing file is no failure, so ENOENT means that a directory is missing.
  if (fd < 0) return errno == ENOENT ? Status{kPathNotFound} : StatusFromErrno(errno, true);
  *file = File(fd, mapped.host_path, false);
  return Status{};
}

Status File::OpenLocked(std::string_view dos_path, Access access, File* file) {
  // Each turn maps the path anew through Open, so a file renamed into place during the wait is
  // found. LockNamed has already closed the outdated one.
  while (true) {
    Status status = Open(dos_path, access, file);
    if (!status.ok()) return status;
    bool renamed = false;
    status = LockNamed(file, &renamed);
    if (!status.ok()) {
      file->Close();
      return status;
    }
    if (!renamed) return Status{};
  }
}

Status File::CreateLocked(std::string_view dos_path, File* file) {
  bool created = false;
  Status status = OpenOrCreateLocked(dos_path, Access::kReadWrite, file, &created);
  // A file just created is empty already. An existing one is cut only now that its lock is held;
  // if that fails, the File is closed so the caller never gets one with old contents.
  if (!status.ok() || created) return status;
  status = file->Truncate(0);
  if (!status.ok()) file->Close();
  return status;
}

Status File::OpenOrCreateLocked(std::string_view dos_path, Access access, File* file,
                                bool* created) {
  MappedPath mapped = MapPath(dos_path);
  return OpenOrCreateLocked(dos_path, mapped, access, file, created);
}

Status File::OpenOrCreateLocked(std::string_view dos_path, const MappedPath& mapped, Access access, File* file,
                                bool* created) {
  *created = false;
  std::string host_path = mapped.host_path;
  bool directory_found = mapped.directory_found;
  // The first turn trusts the mapping handed in; later turns map again, since whatever forced the
  // retry may also have changed which host name matches. `*created` stays false on each failing
  // return.
  for (bool first = true;; first = false) {
    file->Close();
    if (dos_path.empty()) return Status{kPathNotFound};
    if (!first) {
      MappedPath mapped = MapPath(dos_path);
      host_path = mapped.host_path;
      directory_found = mapped.directory_found;
    }
    if (!directory_found) return Status{kPathNotFound};
    struct stat st;
    bool exists = stat(host_path.c_str(), &st) == 0;
    if (exists && (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0)) return Status{kAccessDenied};
    if (!LinkMayBeFollowed(host_path)) return Status{kAccessDenied};
    struct stat link;
    // A link whose target is missing: the target is created, as the shell's
    // `>>` does (an exclusive create would fail at the link for ever).
    bool dangling = !exists && lstat(host_path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    int fd = -1;
    if (!exists) {
      // O_EXCL makes the host decide who creates the file. When another process wins, EEXIST leads
      // to a new turn, which then opens the existing file instead.
      fd = host::Open(host_path.c_str(), OpenFlags(access) | O_CREAT | (dangling ? 0 : O_EXCL), 0666);
      if (fd < 0 && errno == EEXIST) continue;  // created by someone else meanwhile
      if (fd < 0) return errno == ENOENT ? Status{kPathNotFound} : StatusFromErrno(errno, true);
    } else {
      fd = host::Open(host_path.c_str(), OpenFlags(access));
      if (fd < 0 && errno == ENOENT) continue;  // removed meanwhile
      if (fd < 0) return StatusFromErrno(errno);
    }
    *file = File(fd, host_path, access == Access::kAppend);
    bool renamed = false;
    Status status = LockNamed(file, &renamed);
    if (!status.ok()) {
      file->Close();
      return status;
    }
    // Also needed after a creation: another process may have locked the new file first and renamed
    // or removed it before this lock was granted.
    if (renamed) continue;
    *created = !exists;
    return Status{};
  }
}

Status File::Lock() {
  if (host::LockExclusive(fd_, host_path_.c_str()) != 0) {
    // EBADF is how the host refuses a write lock on a descriptor that isn't open for writing,
    // hence the access code.
    return errno == EBADF ? Status{kInvalidAccess} : StatusFromErrno(errno);
  }
  return Status{};
}

Status File::CreateExclusive(const std::string& host_path, File* file) {
  file->Close();
  // Mode 0600 lets just the owner in, unlike the 0666 less the umask that Create asks for.
  int fd = host::Open(host_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return errno == ENOENT ? Status{kPathNotFound} : StatusFromErrno(errno, true);
  *file = File(fd, host_path, false);
  return Status{};
}

Status File::Identity(FileIdentity* identity) const { return IdentityOfDescriptor(fd_, identity); }

Status File::ModifiedAt(std::int64_t* nanoseconds) const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return StatusFromErrno(errno);
  *nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return Status{};
}

Status File::Duplicate(File* copy) const {
  // `copy` must be a different object from this one, as it is closed before fd_ is duplicated.
  copy->Close();
  // Both descriptors share one file position, so a Read through one moves the other; ReadAt avoids
  // that. The copy has no watcher, so writes through it would go unannounced.
  int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return StatusFromErrno(errno);
  *copy = File(fd, host_path_, append_);
  return Status{};
}

Status File::OpenForReplacing(const std::string& host_path, File* file) {
  file->Close();
  // O_NONBLOCK keeps a FIFO or device from stalling the open before IsRegular can refuse it, and
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  int fd = host::Open(host_path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? Status{kFileNotFound} : StatusFromErrno(errno);
  *file = File(fd, host_path, false);
  if (!file->IsRegular()) {
    file->Close();
    return Status{kAccessDenied};
  }
  return Status{};
}

Status File::CreateUnnamed(const std::string& folder, const std::string& host_path, File* file) {
  file->Close();
  // The file disappears when closed unless it was linked in before. O_EXCL is left out because
  // with O_TMPFILE it would forbid that link.
  int fd = host::Open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (fd < 0) return StatusFromErrno(errno, true);
  *file = File(fd, host_path, false);
  return Status{};
}

Status File::CreateAppendingAt(int folder_fd, const char* name, const std::string& host_path, File* file) {
  file->Close();
  // The name is resolved against the open folder, so renaming that folder meanwhile doesn't lead
  // elsewhere. The `true` given to File below must agree with O_APPEND here, since ExpectWrite
  // relies on it.
  int fd = host::OpenAt(folder_fd, name, OpenFlags(Access::kAppend) | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (fd < 0) return errno == ENOENT ? Status{kPathNotFound} : StatusFromErrno(errno, true);
  *file = File(fd, host_path, true);
  return Status{};
}

bool File::IsRegular() const {
  struct stat st;
  return fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

Status File::Read(void* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  ssize_t n = host::Read(fd_, buffer, size);
  if (n < 0) return StatusFromErrno(errno);
  *got = static_cast<std::size_t>(n);
  return Status{};
}

Status File::ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* got) const {
  *got = 0;
  ssize_t n = host::PRead(fd_, buffer, size, static_cast<off_t>(offset));
  if (n < 0) return StatusFromErrno(errno);
  *got = static_cast<std::size_t>(n);
  return Status{};
}

// Needs a watcher. With the end at 100, a write of 20 bytes at position 40 announces 100 to 100
// without a head; at position 100 it announces 100 to 120 with one. In append mode the position is
// ignored, so the start is the tracked end.
Status File::ExpectWrite(std::uint64_t size, const void* head, std::size_t head_size, std::uint64_t* start) {
  *start = tracked_end_;
  if (!append_) {
    off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0) return StatusFromErrno(errno);
    *start = static_cast<std::uint64_t>(here);
  }
  const std::uint64_t end = std::max(tracked_end_, *start + size);
  const bool appends = *start == tracked_end_;
  return watcher_->BeforeEnd(tracked_end_, end, appends ? head : nullptr, appends ? std::min(head_size, kHeadBytes) : 0);
}

Status File::Write(const void* buffer, std::size_t size, std::size_t* written) {
  *written = 0;
  const char* bytes = static_cast<const char*>(buffer);
  std::uint64_t start = 0;
  if (watcher_ != nullptr && size > 0) {
    // A refusal by the watcher returns before a single byte is written.
    if (Status status = ExpectWrite(size, bytes, size, &start); !status.ok()) return status;
  }
  Status result;
  while (*written < size) {
    ssize_t n = host::Write(fd_, bytes + *written, size - *written);
    if (n > 0) {
      *written += static_cast<std::size_t>(n);
      continue;
    }
    // A write that returns 0 sets no errno; taking it as a full disk also keeps the loop from
    // running for ever.
    int error_number = n < 0 ? errno : ENOSPC;
    int code = ErrorFromErrno(error_number, true);
    // DOS reports a full disk as a short count, not as an error.
    if (code != kShortWrite) result = Status{code};
    break;
  }
  // Done after a failure too, because the bytes written before it have already moved the end. For
  // a size of 0, start is 0 and the tracked end stays.
  if (watcher_ != nullptr) tracked_end_ = std::max(tracked_end_, start + *written);
  return result;
}

Status File::WriteAll(std::string_view data) {
  std::size_t written = 0;
  Status status = Write(data.data(), data.size(), &written);
  if (!status.ok()) return status;
  return written == data.size() ? Status{} : Status{kShortWrite};
}

Status File::WriteAll(const struct iovec* parts, std::size_t count) {
  std::uint64_t size = 0;
  for (std::size_t i = 0; i < count; ++i) size += parts[i].iov_len;
  if (size == 0) return Status{};
  std::uint64_t start = 0;
  if (watcher_ != nullptr) {
    char head[kHeadBytes];
    std::size_t head_size = 0;
    for (std::size_t i = 0; i < count && head_size < kHeadBytes; ++i) {
      // The head may span several parts: with parts of 10 and 20 bytes it takes 10 from the first
      // and min(20, 16 - 10) = 6 from the second.
      std::size_t piece = std::min(parts[i].iov_len, kHeadBytes - head_size);
      std::memcpy(head + head_size, parts[i].iov_base, piece);
      head_size += piece;
    }
    if (Status status = ExpectWrite(size, head, head_size, &start); !status.ok()) return status;
  }
  // What is left to write: whole parts from `next` on, the first of them
  // from `skip` bytes in.
  std::uint64_t written = 0;
  std::size_t next = 0;
  std::size_t skip = 0;
  Status result;
  struct iovec batch[host::kMaxWriteParts];
  while (written < size) {
    int batched = 0;
    // The batch is rebuilt after each call from what is left. Empty parts take no slot, and since
    // written < size there is at least one byte to put in it.
    for (std::size_t i = next; i < count && batched < host::kMaxWriteParts; ++i) {
      std::size_t from = i == next ? skip : 0;
      if (parts[i].iov_len == from) continue;
      batch[batched].iov_base = static_cast<char*>(parts[i].iov_base) + from;
      batch[batched].iov_len = parts[i].iov_len - from;
      ++batched;
    }
    ssize_t n = host::WriteV(fd_, batch, batched);
    if (n <= 0) {
      // A full disk is a short write, as WriteAll reports it.
      result = Status{ErrorFromErrno(n < 0 ? errno : ENOSPC, true)};
      break;
    }
    written += static_cast<std::uint64_t>(n);
    // Moves `next` and `skip` past the n bytes taken. With parts of 5 and 8 bytes and n = 7, the
    // first part uses up 5, then 2 < 8 leaves next = 1 and skip = 2.
    for (auto left = static_cast<std::size_t>(n); left > 0;) {
      std::size_t rest = parts[next].iov_len - skip;
      if (left < rest) {
        skip += left;
        break;
      }
      left -= rest;
      ++next;
      skip = 0;
    }
  }
  if (watcher_ != nullptr) tracked_end_ = std::max(tracked_end_, start + written);
  return result;
}

Status File::CopyRange(File& from, std::uint64_t offset, std::uint64_t length) {
  if (length == 0) return Status{};
  std::uint64_t start = 0;
  if (watcher_ != nullptr) {
    char head[kHeadBytes];
    // A kernel copy never brings the bytes into this process, so the head for the watcher has to
    // be read from the source separately.
    ssize_t got = host::PRead(from.fd_, head, std::min<std::uint64_t>(length, kHeadBytes),
                              static_cast<off_t>(offset));
    if (got < 0) return StatusFromErrno(errno);
    if (Status status = ExpectWrite(length, head, static_cast<std::size_t>(got), &start); !status.ok()) {
      return status;
    }
  }
  // copy_file_range writes at an explicit offset, which O_APPEND forbids: the
  // end is the offset (the lock keeps other writers out), the flag comes back.
  int flags = fcntl(fd_, F_GETFL);
  bool kernel_copy = flags >= 0;
  if (kernel_copy && (flags & O_APPEND) != 0) kernel_copy = fcntl(fd_, F_SETFL, flags & ~O_APPEND) == 0;
  off_t out_offset = 0;
  if (kernel_copy) {
    struct stat st;
    if ((flags & O_APPEND) != 0) {
      kernel_copy = fstat(fd_, &st) == 0;
      out_offset = st.st_size;
    } else {
      // Without O_APPEND the copy starts at the current position, as Write would.
      out_offset = ::lseek(fd_, 0, SEEK_CUR);
      kernel_copy = out_offset >= 0;
    }
  }
  // An explicit source offset leaves the position of `from` alone; the kernel advances both
  // offsets by what it copied, so a partial copy just goes round again.
  off_t in_offset = static_cast<off_t>(offset);
  std::uint64_t copied = 0;
  Status result;
  bool fallback = !kernel_copy;
  while (kernel_copy && copied < length) {
    ssize_t n = host::CopyFileRange(from.fd_, &in_offset, fd_, &out_offset,
                                    static_cast<std::size_t>(length - copied));
    if (n > 0) {
      copied += static_cast<std::uint64_t>(n);
      continue;
    }
    // Nothing copied while bytes are still wanted means the source ended before offset + length.
    if (n == 0) {
      result = Status{kDiskReadError};
      break;
    }
    // These errors say that the kernel can't copy between these two files. They lead to the
    // fallback just when nothing was copied yet; later they are reported as failures.
    if (copied == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                        errno == EOPNOTSUPP || errno == EBADF)) {
      fallback = true;
    } else {
      int code = ErrorFromErrno(errno, true);
      result = Status{code};
    }
    break;
  }
  // Copying to an explicit offset doesn't move the descriptor's position, so it is moved here to
  // where a write would have left it.
  if (kernel_copy && (flags & O_APPEND) == 0 && copied > 0) ::lseek(fd_, out_offset, SEEK_SET);
  // Must precede the returns and the fallback: the File would otherwise stay without O_APPEND, and
  // the fallback's Write would land at the position instead of the end.
  if (flags >= 0 && (flags & O_APPEND) != 0) fcntl(fd_, F_SETFL, flags);
  if (watcher_ != nullptr) tracked_end_ = std::max(tracked_end_, start + copied);
  if (!fallback || !result.ok()) return result;

  // Read and write in chunks (another file system, an old kernel).
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kCopyChunk)));
  // Write announces each chunk to the watcher and moves the tracked end itself. A length of 150000
  // goes in chunks of 65536, 65536 and 18928 bytes when reads come back full.
  while (copied < length) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length - copied, buffer.size()));
    fault::Verdict verdict = fault::Check(fault::Op::kCopy);
    if (verdict.fails()) return StatusFromErrno(verdict.error, true);
    ssize_t got = host::PRead(from.fd_, buffer.data(), want, static_cast<off_t>(offset + copied));
    if (got < 0) return StatusFromErrno(errno);
    if (got == 0) return Status{kDiskReadError};
    std::size_t written = 0;
    std::size_t piece = static_cast<std::size_t>(got);
    // A shortened verdict writes half of what was read, say 32768 of 65536. The test below
    // compares with `got`, not `piece`, so this ends as kShortWrite.
    if (verdict.shorten) piece = piece > 1 ? piece / 2 : 0;
    Status status = Write(buffer.data(), piece, &written);
    copied += written;
    if (!status.ok()) return status;
    if (written < static_cast<std::size_t>(got)) return Status{kShortWrite};
  }
  return Status{};
}

Status File::Seek(std::uint64_t position) {
  // Has no effect on where a kAppend file is written, and leaves tracked_end_ alone.
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return StatusFromErrno(errno);
  return Status{};
}

Status File::SeekToEnd(std::uint64_t* position) {
  off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) return StatusFromErrno(errno);
  // `position` may be null when just the move is wanted.
  if (position != nullptr) *position = static_cast<std::uint64_t>(end);
  return Status{};
}

Status File::Position(std::uint64_t* position) const {
  off_t here = ::lseek(fd_, 0, SEEK_CUR);
  if (here < 0) return StatusFromErrno(errno);
  *position = static_cast<std::uint64_t>(here);
  return Status{};
}

Status File::Size(std::uint64_t* size) const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return StatusFromErrno(errno);
  *size = static_cast<std::uint64_t>(st.st_size);
  return Status{};
}

Status File::Truncate(std::uint64_t size) {
  if (watcher_ != nullptr) {
    // For a cut the second value lies below the first: with the end at 100, Truncate(40) announces
    // 100 and 40. No head is passed, as no bytes are written.
    Status status = watcher_->BeforeEnd(tracked_end_, size, nullptr, 0);
    if (!status.ok()) return status;
  }
  if (host::FTruncate(fd_, static_cast<off_t>(size)) != 0) return StatusFromErrno(errno, true);
  // Set outright, not by max as after a write, because a cut lowers the end. The file position
  // doesn't move.
  if (watcher_ != nullptr) tracked_end_ = size;
  return Status{};
}

Status File::Sync() {
  if (host::FSyncWherePossible(fd_) != 0) return StatusFromErrno(errno, true);
  return Status{};
}

void File::StartWriteBack() {
  if (fd_ < 0 || (watcher_ != nullptr && !watcher_->BeforeWriteBack().ok())) return;
  // Offset 0 with length 0 covers the file through its end. The call just starts the writing and
  // flushes no metadata, so Sync is still needed for durability; its result is ignored.
  sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

}  // namespace dos
