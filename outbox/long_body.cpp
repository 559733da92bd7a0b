#include "outbox/long_body.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/dos/dos_error.h"

namespace {

// Large enough that the system calls cost little beside the copying.
constexpr std::size_t kCopyBufferSize = std::size_t{1} << 20;
constexpr std::uint64_t kPageSize = 4096;

// How far a copy's destination lies after its source within a page.
std::uint64_t PageLag(std::uint64_t from, std::uint64_t to) { return (to - from) % kPageSize; }

// A memory copy runs several times slower when each store lands a few bytes
// after the load it follows within a page (the processor holds the load back
// as if it read that store). The kernel's copy between files meets that when
// the body lies a little later in the reply file's page than in the
// outbox's, which the header line in front of it makes common; a copy through
// this program's memory then goes at full speed, its buffer half a page from
// both.
constexpr std::uint64_t kSlowLag = 64;
bool CopiesWellInKernel(std::uint64_t from, std::uint64_t to) {
  std::uint64_t lag = PageLag(from, to);
  return lag == 0 || (lag >= kSlowLag && lag <= kPageSize - kSlowLag);
}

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

dos::Status LongBody::CopyTo(dos::File* reply, std::uint64_t reply_end, WriteBackPacer* write_back) {
  if (outbox_ != nullptr && CopiesWellInKernel(start_, reply_end)) {
    for (std::uint64_t at = start_; at < end_;) {
      std::uint64_t length = std::min(end_ - at, WriteBackPacer::kStep);
      dos::Status status = reply->CopyRange(*outbox_, at, length);
      if (!status.ok()) return status;
      write_back->Wrote(length);
      at += length;
    }
    return {};
  }
  if (!copy_buffer_) copy_buffer_.reset(new (std::nothrow) char[kCopyBufferSize + kPageSize]);
  // Short of memory, a smaller buffer does the same, more slowly.
  char small_buffer[(1 << 16) + kPageSize];
  char* const room = copy_buffer_ ? copy_buffer_.get() : small_buffer;
  const std::size_t buffer_size = copy_buffer_ ? kCopyBufferSize : sizeof small_buffer - kPageSize;
  int from = outbox_ != nullptr ? outbox_->descriptor() : scratch_;
  std::uint64_t at = outbox_ != nullptr ? start_ : 0;
  std::uint64_t end = outbox_ != nullptr ? end_ : scratch_size_;
  // Half a page from where the bytes lie in both files, whatever the lag
  // between those.
  char* const buffer = room + PageLag(reinterpret_cast<std::uintptr_t>(room), at + kPageSize / 2);
  while (at < end) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, buffer_size));
    ssize_t got = ::pread(from, buffer, want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return dos::Status{got < 0 ? dos::ErrorFromErrno(errno) : dos::kDiskReadError};
    dos::Status status = reply->WriteAll(std::string_view(buffer, static_cast<std::size_t>(got)));
    if (!status.ok()) return status;
    write_back->Wrote(static_cast<std::uint64_t>(got));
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
