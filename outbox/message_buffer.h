#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "outbox/reply_header.h"

// Converted messages on their way to the reply file, in one buffer of a fixed
// size: the finished ones, one after another as the reply file takes them
// (header line, body, end marker), followed by the body of the message being
// built. The body is collected first, since the header line is known only
// after it; room for the longest header line is kept in front of it. A body
// that does not fit is the caller's to move elsewhere (LongBody).
class MessageBuffer {
 public:
  static constexpr std::size_t kSize = 1 << 18;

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
  // Adds a finished message whose body lies elsewhere, while no body is
  // being built here; false, with nothing added, when it does not fit.
  bool AddMessage(const ReplyHeader& header, std::string_view body);

  // The finished messages, in order, and where each one ends in them.
  std::string_view finished() const { return {bytes_.get(), finished_end_}; }
  const std::vector<std::uint32_t>& message_ends() const { return message_ends_; }
  // Forgets the finished messages (after they were written); a body being
  // built moves to the front.
  void ClearFinished();

 private:
  bool Fits(std::size_t more) const { return size_ + more + kEndMarker.size() <= kSize; }

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t finished_end_ = 0;  // where the finished messages end
  std::size_t body_start_ = 0;
  std::vector<std::uint32_t> message_ends_;
};
