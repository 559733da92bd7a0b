#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_path.h"

// Files opened by DOS path name, with results in DOS error numbers.
//
// Every host call on a file goes through the fault seam of
// platform/dos/fault_injection.h. ReplacementFile is in
// platform/dos/replacement_file.h (also reached through this header).

namespace dos {

// The outcome of a file operation: 0, or the DOS error number, with the
// host system's errno behind it where there was one (0 where the DOS rules
// decided alone; SystemReason then names the usual cause of the code).
struct Status {
  int code = 0;
  int system_error = 0;
  bool ok() const { return code == 0; }
};

// The errno that tells why `status` failed: its own, else the one a DOS code
// usually stands for (2 and 3 ENOENT, 5 EACCES, 160 ENOSPC, ...).
int SystemReason(Status status);

class File;
struct FileIdentity;

// What watches a file's writes (the undo journal): told before each write,
// copy or cut where the file's end may go, so that it can record that first.
class FileWatcher {
 public:
  // The file's end may lie anywhere from `low` (where it is) to `high` once
  // the step is done; `head` holds the first bytes of a write that starts at
  // `low`, else it is empty.
  virtual Status BeforeEnd(std::uint64_t low, std::uint64_t high, const void* head, std::size_t head_size) = 0;
  // The File that is watched now (after a move), or nullptr as it closes.
  virtual void WatchedBy(File* file) = 0;
  // Before the disk is asked to write the file out early: what was
  // recorded of it is made durable first, so that the disk never holds
  // more of the file than its durable record lets a roll back find. A
  // failure leaves the write-back to the final sync.
  virtual Status BeforeWriteBack() = 0;

 protected:
  ~FileWatcher() = default;
};

// Makes a file-size limit (ulimit -f) show as a short write, as a full disk
// does, instead of ending the program. Called once at the start of a program
// that writes files.
void TreatFileSizeLimitAsDiskFull();

// Raises the soft limit of open files to the hard limit, for a program that
// keeps many files open at once.
void RaiseOpenFileLimit();

// File attribute bits as DOS reports them.
constexpr std::uint8_t kAttributeReadOnly = 0x01;
constexpr std::uint8_t kAttributeVolumeLabel = 0x08;
constexpr std::uint8_t kAttributeDirectory = 0x10;
constexpr std::uint8_t kAttributeArchive = 0x20;

// The DOS attributes of an existing file or directory. A file whose owner may
// not write it is read-only.
Status GetAttributes(std::string_view dos_path, std::uint8_t* attributes);

// What a DOS path names (links followed): nothing, a regular file, or
// something else (a folder, a FIFO, a device), which no program takes as a
// data file.
enum class FileKind { kMissing, kRegular, kOther };
FileKind KindOf(std::string_view dos_path);

// kAppend: reading and writing, every write lands at the end of the file
// (O_APPEND), whatever the position; Truncate still works.
enum class Access { kRead, kWrite, kReadWrite, kAppend };

// An open file. Move-only; closes itself, ignoring failures, like every
// program's close.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens an existing file. Writing a read-only file is access denied (5),
  // whoever runs the program; a directory is never a file (5 as well).
  static Status Open(std::string_view dos_path, Access access, File* file);
  // Opens `path` for reading exactly as given, the Linux way: no other
  // spelling of it is looked for and `\` is an ordinary character. A link is
  // followed; a directory is not a file (5, EISDIR).
  static Status OpenAsGiven(std::string_view path, File* file);
  // Standard input (a pipe, a terminal or a redirected file) to read; named
  // "-". A directory is not a file (5, EISDIR).
  static Status OpenStandardInput(File* file);
  // Creates a file for reading and writing, emptying an existing one. An
  // existing read-only file is access denied (5).
  static Status Create(std::string_view dos_path, File* file);

  // As Open, then takes the file's lock (see Lock), waiting for another
  // holder; when the path names another file once the lock is held (the file
  // was replaced by a rename, or removed, while this run waited) it opens the
  // path again, until the file it holds locked is the one the path names.
  static Status OpenLocked(std::string_view dos_path, Access access, File* file);
  // As Create, locked the same way; the file is emptied only once the lock is
  // held, so a run never empties a file another run is writing.
  static Status CreateLocked(std::string_view dos_path, File* file);
  // Opens the file locked as OpenLocked when it exists; creates it (empty)
  // when it does not, never emptying an existing one. `*created` says which.
  // `access` is kWrite, kReadWrite or kAppend.
  static Status OpenOrCreateLocked(std::string_view dos_path, Access access, File* file,
                                   bool* created);
  // The same for a caller that already knows what MapPath(dos_path) gives
  // (mapped again on a retry).
  static Status OpenOrCreateLocked(std::string_view dos_path, const MappedPath& mapped, Access access, File* file,
                                   bool* created);

  // Creates `host_path`, which must not exist: a file or a link (also a
  // dangling one) at the name is refused (80), never written through.
  static Status CreateExclusive(const std::string& host_path, File* file);
  // Opens the regular file at `host_path` (a host path, its links already
  // followed) for reading and writing, never through a link: the target of
  // a replacement, read and locked.
  static Status OpenForReplacing(const std::string& host_path, File* file);
  // An unnamed file in `folder` (O_TMPFILE), named `host_path` in messages
  // until it is linked in.
  static Status CreateUnnamed(const std::string& folder, const std::string& host_path, File* file);
  // Creates `name` in the open folder `folder_fd` (0666 less the umask), for
  // reading and appending (Access::kAppend), named `host_path` in messages:
  // a file or a link (also a dangling one) already there is refused (80),
  // never opened or written through. Not locked.
  static Status CreateAppendingAt(int folder_fd, const char* name, const std::string& host_path, File* file);

  // An exclusive lock on the file, held until Close: a write lock on this
  // descriptor, which must be open for writing (a reader never blocks a
  // writer). Waits while another holder keeps it, saying so on standard error
  // after a second. Every program holds the lock of each file it writes for
  // the whole run.
  Status Lock();

  // The identity of the open file (see file_identity.h).
  Status Identity(FileIdentity* identity) const;
  // True for a regular file (not a pipe, a terminal or a device).
  bool IsRegular() const;
  // When the file's contents last changed, in nanoseconds.
  Status ModifiedAt(std::int64_t* nanoseconds) const;
  // A second File on the same open file (its own descriptor), for reading
  // what the file holds after its name went to another file.
  Status Duplicate(File* copy) const;

  // `watcher` is told of every write from now on; `end` is where the file
  // ends. nullptr stops it.
  void Watch(FileWatcher* watcher, std::uint64_t end);

  // Reads up to `size` bytes; `*got` is 0 at the end of the file.
  Status Read(void* buffer, std::size_t size, std::size_t* got);
  // The same at `offset`, without moving the position (pread): several
  // threads may read one file at once.
  Status ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* got) const;
  // Writes `size` bytes. A full disk or a file-size limit is not an error: it
  // shows as `*written` below `size`, as on DOS.
  Status Write(const void* buffer, std::size_t size, std::size_t* written);
  // Writes all of `data`, turning a short write into error 160.
  Status WriteAll(std::string_view data);
  // The same for `count` pieces written one after another, gathered into as
  // few calls as the system allows (writev): one write of many pieces
  // costs about what a write of one does.
  Status WriteAll(const struct iovec* parts, std::size_t count);
  // Appends (kAppend) or writes at the position `length` bytes of `from`
  // starting at its byte `offset` (copy_file_range where the kernel can, else
  // reads and writes); `from`'s position does not move. A full disk is error
  // 160 (bytes may have been written: the caller cuts back as after
  // WriteAll); a source shorter than `offset + length` is error 100.
  Status CopyRange(File& from, std::uint64_t offset, std::uint64_t length);
  Status Seek(std::uint64_t position);
  Status SeekToEnd(std::uint64_t* position);
  Status Position(std::uint64_t* position) const;
  Status Size(std::uint64_t* size) const;
  Status Truncate(std::uint64_t size);
  Status Sync();
  // Starts writing what is written so far to the disk without waiting for
  // it (a hint for a long write, so that the final Sync has less to wait
  // for; the watcher's record first); a file system that cannot is no
  // failure.
  void StartWriteBack();
  void Close();

  bool is_open() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  const std::string& host_path() const { return host_path_; }

 private:
  File(int fd, std::string host_path, bool append)
      : fd_(fd), host_path_(std::move(host_path)), append_(append) {}
  // Before a write of `size` bytes whose first bytes are `head`: tells the
  // watcher the range the file's end may reach, with the head when the write
  // starts at the end this run gave the file. `*start`: where it begins.
  Status ExpectWrite(std::uint64_t size, const void* head, std::size_t head_size, std::uint64_t* start);
  void MoveFrom(File& other);

  int fd_ = -1;
  std::string host_path_;
  bool append_ = false;
  // Set while a watcher watches the file, with the file's end.
  FileWatcher* watcher_ = nullptr;
  std::uint64_t tracked_end_ = 0;
};

}  // namespace dos

#include "platform/dos/replacement_file.h"
