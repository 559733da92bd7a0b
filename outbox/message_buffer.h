#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "outbox/reply_header.h"

// Converted messages on their way to the reply file, in one buffer of a fixed
// size: the finished ones as the pieces that the reply file takes in order
// (header line, body, end marker; gathered into one write), followed by the
// body of the message being built. The body is collected first, since the
// header line is known only after it; room for the longest header line is
// kept in front of it, so that a finished message stays where it was built
// and each body is moved once. A body that does not fit is the caller's to
// move elsewhere (LongBody).
class MessageBuffer {
 public:
  // Large enough that the reply file gets few writes (each one also a
  // journal record): a megabyte, which measured faster on a disk than half
  // of it or more.
  static constexpr std::size_t kSize = 1 << 20;

  // Takes the buffer; false when there is no memory for it.
  bool Allocate();

  // Starts a new body, dropping any unfinished one.
  void StartBody();
  // Adds a body line and CR LF; false, with nothing added, when it does not fit.
  bool AppendLine(std::string_view line);
  // Adds body lines that already end in CR LF; false, with nothing added,
  // when they do not fit.
  bool AppendLines(std::string_view lines);
  // The body of the message being built.
  std::string_view body() const { return {bytes_.get() + body_start_, size_ - body_start_}; }
  // Empties the body (after it was moved elsewhere); the message stays open.
  void DropBody() { size_ = body_start_; }

  // Puts the header line before the body and the end marker after it, and
  // moves the message up to the finished ones.
  void FinishMessage(const ReplyHeader& header);
  // Adds a finished message whose body lies elsewhere (copied here), while
  // no body is being built here; false, with nothing added, when it does not
  // fit.
  bool AddMessage(const ReplyHeader& header, std::string_view body);

  // The finished messages, in order, as pieces for one gathered write; their
  // size; and where each message ends in them.
  const std::vector<struct iovec>& pieces() const { return pieces_; }
  std::uint64_t finished_size() const { return finished_size_; }
  const std::vector<std::uint64_t>& message_ends() const { return message_ends_; }
  // Forgets the finished messages (after they were written); a body being
  // built moves to the front.
  void ClearFinished();

 private:
  bool Fits(std::size_t more) const { return size_ + more + kEndMarker.size() <= kSize; }
  // Adds `size` bytes at `data` to the finished pieces, to the last one
  // where they follow it.
  void AddPiece(const char* data, std::size_t size);

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t used_ = 0;  // where the finished messages' bytes here end
  std::size_t body_start_ = 0;
  std::vector<struct iovec> pieces_;
  std::uint64_t finished_size_ = 0;
  std::vector<std::uint64_t> message_ends_;
};
