#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/write_back_pacer.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/scratch_file.h"

// Where the body of a message lies once it has outgrown the MessageBuffer, so
// that a message of any length takes the same memory. While every body line
// stands in the outbox exactly as the reply file takes it, the body is just a
// range of the outbox, copied when the message is written (in the kernel
// where that is fast, else through a buffer of 1 MB).
// Otherwise (a cut or unusual line end, an outbox read from a pipe) the body
// goes to an unnamed scratch file instead.
class LongBody {
 public:
  LongBody() = default;
  LongBody(const LongBody&) = delete;
  LongBody& operator=(const LongBody&) = delete;
  ~LongBody();

  // The body is the bytes of `outbox` from `start` to `end`.
  void UseOutboxRange(dos::File* outbox, std::uint64_t start, std::uint64_t end);
  bool in_outbox() const { return outbox_ != nullptr; }
  // The body, in the outbox, now reaches `end`.
  void ExtendRange(std::uint64_t end) { end_ = end; }
  // From now on the body is kept in the scratch file, starting with what the
  // outbox range holds, if any.
  dos::Status UseScratchFile();
  // Adds body bytes to the scratch file.
  dos::Status Append(std::string_view bytes);

  std::uint64_t size() const { return outbox_ != nullptr ? end_ - start_ : scratch_.size(); }
  // Appends the body to `reply`, whose end is `reply_end`, telling
  // `write_back` what was written.
  dos::Status CopyTo(dos::File* reply, std::uint64_t reply_end, WriteBackPacer* write_back);
  // Forgets the body.
  void Clear();

 private:
  dos::File* outbox_ = nullptr;
  std::uint64_t start_ = 0;
  std::uint64_t end_ = 0;
  dos::ScratchFile scratch_;
  std::unique_ptr<char[]> copy_buffer_;  // taken at the first copy through memory
};
