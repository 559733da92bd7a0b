#pragma once

#include <signal.h>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

// The host system calls platform/dos makes on files, each passed through the
// fault seam first. Same arguments and results as the calls they wrap
// (-1 with errno set on failure); EINTR is retried where the call allows.
// Internal to platform/dos.

namespace dos::host {

// An existing file (no O_CREAT) counts as open; O_CREAT or O_TMPFILE as create.
int Open(const char* path, int flags, mode_t mode = 0);
int OpenAt(int directory, const char* path, int flags, mode_t mode = 0);
ssize_t Read(int fd, void* buffer, std::size_t size);
ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset);
ssize_t Write(int fd, const void* buffer, std::size_t size);
ssize_t PWrite(int fd, const void* buffer, std::size_t size, off_t offset);
// writev of at most kMaxWriteParts parts (the system's limit); a write the
// seam shortens writes the first half of the bytes.
constexpr int kMaxWriteParts = 1024;
ssize_t WriteV(int fd, const struct iovec* parts, int count);
int FSync(int fd);
// fsync where the file system allows it: one that refuses (EINVAL, EROFS)
// counts as synced.
int FSyncWherePossible(int fd);
// syncfs: the whole file system that holds `fd` (counts as fsync).
int SyncFileSystem(int fd);
int FDataSync(int fd);
int Close(int fd);
int Rename(const char* from, const char* to);
int FTruncate(int fd, off_t size);
int LinkAt(int from_directory, const char* from, int to_directory, const char* to, int flags);
int RenameAt(int from_directory, const char* from, int to_directory, const char* to);
int UnlinkAt(int directory, const char* name, int flags = 0);
// mkostemp: creates a file under a free name made from the template.
int MakeTemporary(char* name_template);
// A write lock on the whole file open for writing at `fd` (an
// open-file-description lock: a reader cannot take it, a reader's lock does
// not stop it), waiting while another holder keeps it. When it is not granted
// within a second, one line on standard error names `name` and says the
// program waits for another program using it. With `waiting_mask`, the signal
// mask while it waits (a caller that blocks signals around setting up lets
// them end the process while it only waits). EBADF for a descriptor open
// for reading only.
int LockExclusive(int fd, const char* name, const sigset_t* waiting_mask = nullptr);
ssize_t CopyFileRange(int from, off_t* from_offset, int to, off_t* to_offset, std::size_t size);

// Syncs the folder that holds `path` (a host path), so that a name created or
// renamed in it survives a power cut. Folders that cannot be synced (some
// file systems refuse) count as synced.
int SyncDirectoryOf(const char* path);

}  // namespace dos::host
