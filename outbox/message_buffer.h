#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "outbox/reply_header.h"

// Converted messages on their way to the reply file: the finished ones, each
// as the bytes the reply file takes (header line, body, end marker), followed
// by the body of the message being built. The body is collected first, since
// the header line is known only after it; room for the longest header line is
// kept in front of each body. The buffer grows as needed, so a long message is
// kept whole.
class MessageBuffer {
 public:
  static constexpr std::size_t kInitialSize = 1 << 20;

  struct Piece {
    std::size_t offset;
    std::size_t size;
  };

  // Takes the first megabyte; false when there is no memory for it.
  bool Allocate();

  // Starts a new body, dropping any unfinished one. Like every call that adds
  // bytes, false (with nothing added) when there is no memory to grow.
  bool StartBody();
  // Adds a body line and CR LF.
  bool AppendLine(std::string_view line);
  // Adds body lines that already end in CR LF.
  bool AppendLines(std::string_view lines);
  // The body of the message being built.
  std::string_view body() const { return {bytes_.get() + body_start_, size_ - body_start_}; }

  // Puts the header line before the body and the end marker after it.
  bool FinishMessage(const ReplyHeader& header);

  // The finished messages, in order, and their size in bytes.
  const std::vector<Piece>& finished() const { return finished_; }
  std::size_t finished_size() const { return finished_size_; }
  const char* data() const { return bytes_.get(); }
  // Forgets the finished messages (after they were written).
  void ClearFinished();

 private:
  bool Reserve(std::size_t needed);

  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t finished_end_ = 0;  // where the finished messages end
  std::size_t body_start_ = 0;
  std::vector<Piece> finished_;
  std::size_t finished_size_ = 0;
};
