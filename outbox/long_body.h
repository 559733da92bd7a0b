#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos/dos_file.h"

// Where the body of a message lies once it has outgrown the MessageBuffer, so
// that a message of any length takes the same memory. While every body line
// stands in the outbox exactly as the reply file takes it, the body is just a
// range of the outbox, copied in the kernel when the message is written.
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

  std::uint64_t size() const { return outbox_ != nullptr ? end_ - start_ : scratch_size_; }
  // Appends the body to `reply`, through `buffer` where a copy in the kernel
  // is not possible.
  dos::Status CopyTo(dos::File* reply, char* buffer, std::size_t buffer_size);
  // Forgets the body.
  void Clear();

 private:
  dos::File* outbox_ = nullptr;
  std::uint64_t start_ = 0;
  std::uint64_t end_ = 0;
  int scratch_ = -1;
  std::uint64_t scratch_size_ = 0;
};
