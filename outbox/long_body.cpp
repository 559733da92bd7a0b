#include "outbox/long_body.h"

#include <algorithm>
#include <cstdint>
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

}  // namespace

LongBody::~LongBody() { Clear(); }

void LongBody::UseOutboxRange(dos::File* outbox, std::uint64_t start, std::uint64_t end) {
  Clear();
  outbox_ = outbox;
  start_ = start;
  end_ = end;
}

dos::Status LongBody::UseScratchFile() {
  if (!scratch_.is_open()) {
    // Unnamed in the temporary folder: nothing is left behind however the
    // run ends.
    if (dos::Status status = scratch_.Open(); !status.ok()) return status;
  }
  if (outbox_ == nullptr) return {};
  // The lines of the range go over as they stand.
  dos::File* outbox = outbox_;
  std::uint64_t at = start_;
  outbox_ = nullptr;
  char buffer[1 << 16];
  while (at < end_) {
    std::size_t want = end_ - at < sizeof buffer ? static_cast<std::size_t>(end_ - at) : sizeof buffer;
    std::size_t got = 0;
    if (dos::Status status = outbox->ReadAt(at, buffer, want, &got); !status.ok()) return status;
    if (got == 0) return dos::Status{dos::kDiskReadError};
    dos::Status status = Append(std::string_view(buffer, got));
    if (!status.ok()) return status;
    at += got;
  }
  return {};
}

dos::Status LongBody::Append(std::string_view bytes) { return scratch_.Append(bytes); }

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
  std::uint64_t at = outbox_ != nullptr ? start_ : 0;
  std::uint64_t end = outbox_ != nullptr ? end_ : scratch_.size();
  // Half a page from where the bytes lie in both files, whatever the lag
  // between those.
  char* const buffer = room + PageLag(reinterpret_cast<std::uintptr_t>(room), at + kPageSize / 2);
  while (at < end) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, buffer_size));
    std::size_t got = 0;
    dos::Status read = outbox_ != nullptr ? outbox_->ReadAt(at, buffer, want, &got) : scratch_.ReadAt(at, buffer, want, &got);
    if (!read.ok()) return read;
    if (got == 0) return dos::Status{dos::kDiskReadError};
    dos::Status status = reply->WriteAll(std::string_view(buffer, got));
    if (!status.ok()) return status;
    write_back->Wrote(static_cast<std::uint64_t>(got));
    at += static_cast<std::uint64_t>(got);
  }
  return {};
}

void LongBody::Clear() {
  outbox_ = nullptr;
  start_ = end_ = 0;
  scratch_.Close();
}
