/*
 * Scratch storage on one descriptor: Open obtains it, Append writes at size_ and moves size_ on,
 * and ReadAt takes its own offset and leaves size_ alone. Open must succeed before either
 * transfer.
 */
#include "platform/dos/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos/host_calls.h"
#include "platform/dos/host_helpers.h"

namespace dos {

Status ScratchFile::Open() {
  Close();
  const char* directory = std::getenv("TMPDIR");
  std::string folder = directory != nullptr && *directory != '\0' ? directory : "/tmp";
  fd_ = host::Open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (fd_ < 0 && errno == EOPNOTSUPP) {
    // A file system without unnamed files: a named one, removed at once.
    std::string name = folder + "/scratch.XXXXXX";
    // The X's are replaced inside `name` itself, so the unlink below removes the file just made.
    fd_ = host::MakeTemporary(name.data());
    if (fd_ >= 0) ::unlink(name.c_str());
  }
  if (fd_ < 0) return StatusFromErrno(errno, true);
  size_ = 0;
  return Status{};
}

Status ScratchFile::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = host::PWrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
    if (n < 0) return StatusFromErrno(errno, true);
    // A write of nothing would leave `bytes` as it was and loop forever.
    if (n == 0) return Status{kShortWrite};
    // With 10 bytes and n = 6, the other 4 go at the new size_; a later error keeps those 6
    // counted.
    size_ += static_cast<std::uint64_t>(n);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Status{};
}

Status ScratchFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* got) const {
  *got = 0;
  ssize_t n = host::PRead(fd_, buffer, size, static_cast<off_t>(offset));
  if (n < 0) return StatusFromErrno(errno);
  *got = static_cast<std::size_t>(n);
  return Status{};
}

void ScratchFile::Close() {
  if (fd_ >= 0) host::Close(fd_);
  fd_ = -1;
  size_ = 0;
}

}  // namespace dos
