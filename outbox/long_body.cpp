#include "outbox/long_body.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos/dos_error.h"

namespace {

dos::Status WriteError(int error_number) { return dos::Status{dos::ErrorFromErrno(error_number, true)}; }

// An unnamed file in the temporary directory: nothing is left behind however
// the run ends.
int OpenScratch() {
  const char* directory = std::getenv("TMPDIR");
  std::string folder = directory != nullptr && *directory != '\0' ? directory : "/tmp";
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || errno != EOPNOTSUPP) return fd;
  std::string name = folder + "/outxlat.XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

// Writes all of `bytes` at the end of `fd`; a full disk is a short write.
dos::Status WriteFully(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return WriteError(errno);
    if (n == 0) return dos::Status{dos::kShortWrite};
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

LongBody::~LongBody() { Clear(); }

void LongBody::UseOutboxRange(dos::File* outbox, std::uint64_t start, std::uint64_t end) {
  Clear();
  outbox_ = outbox;
  start_ = start;
  end_ = end;
}

dos::Status LongBody::UseScratchFile() {
  if (scratch_ < 0) {
    scratch_ = OpenScratch();
    if (scratch_ < 0) return WriteError(errno);
    scratch_size_ = 0;
  }
  if (outbox_ == nullptr) return {};
  // The lines of the range go over as they stand.
  int outbox = outbox_->descriptor();
  std::uint64_t at = start_;
  outbox_ = nullptr;
  char buffer[1 << 16];
  while (at < end_) {
    std::size_t want = end_ - at < sizeof buffer ? static_cast<std::size_t>(end_ - at) : sizeof buffer;
    ssize_t got = ::pread(outbox, buffer, want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return dos::Status{got < 0 ? dos::ErrorFromErrno(errno) : dos::kDiskReadError};
    dos::Status status = Append(std::string_view(buffer, static_cast<std::size_t>(got)));
    if (!status.ok()) return status;
    at += static_cast<std::uint64_t>(got);
  }
  return {};
}

dos::Status LongBody::Append(std::string_view bytes) {
  dos::Status status = WriteFully(scratch_, bytes.data(), bytes.size());
  if (status.ok()) scratch_size_ += bytes.size();
  return status;
}

dos::Status LongBody::CopyTo(dos::File* reply, char* buffer, std::size_t buffer_size) {
  if (outbox_ != nullptr) return reply->CopyRange(*outbox_, start_, end_ - start_);
  std::uint64_t at = 0;
  while (at < scratch_size_) {
    std::size_t want = scratch_size_ - at < buffer_size ? static_cast<std::size_t>(scratch_size_ - at) : buffer_size;
    ssize_t got = ::pread(scratch_, buffer, want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return dos::Status{got < 0 ? dos::ErrorFromErrno(errno) : dos::kDiskReadError};
    dos::Status status = reply->WriteAll(std::string_view(buffer, static_cast<std::size_t>(got)));
    if (!status.ok()) return status;
    at += static_cast<std::uint64_t>(got);
  }
  return {};
}

void LongBody::Clear() {
  outbox_ = nullptr;
  start_ = end_ = 0;
  if (scratch_ >= 0) ::close(scratch_);
  scratch_ = -1;
  scratch_size_ = 0;
}
