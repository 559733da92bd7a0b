#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "outbox/long_body.h"
#include "outbox/message_buffer.h"
#include "outbox/reply_header.h"
#include "outbox/write_back.h"
#include "platform/dos/dos_file.h"

// The reply file that converted messages are added to. When a write fails,
// the file is cut back to where the first message not written whole began,
// so that it always ends after a whole message.
//
// Messages whose bytes lie in memory are gathered, from wherever they lie,
// and go to the file in one gathered write when WritePending is called (or
// earlier, when many have gathered; any other write comes after them). Their
// bytes must stay where they are until then.
class ReplyFile {
 public:
  // Takes `file`, open for appending, whose end is `end`.
  ReplyFile(dos::File file, std::uint64_t end);
  ReplyFile(const ReplyFile&) = delete;
  ReplyFile& operator=(const ReplyFile&) = delete;

  // Adds the message of `header` and `body` (the body lines with their CR LF).
  dos::Status AddMessage(const ReplyHeader& header, std::string_view body);
  // Adds a message already made whole (header line, body, end marker).
  dos::Status AddWhole(std::string_view message);
  // Writes the messages added since the last write. The result is the DOS
  // error of a failed write, or 160 when fewer bytes were written than asked
  // (a full disk).
  dos::Status WritePending();

  // Writes the finished messages of `messages` and forgets them there.
  dos::Status WriteFinished(MessageBuffer* messages);
  // Writes one message whose body is `body`.
  dos::Status WriteMessage(const ReplyHeader& header, LongBody* body);

  // Messages wholly in the file, counting from the start of this run.
  std::int64_t messages_written() const { return messages_written_; }
  // True when a failed write could not be cut back: the file then ends
  // inside a message.
  bool cut_back_failed() const { return cut_back_failed_; }
  dos::File& file() { return file_; }

 private:
  // Header lines of gathered messages, and pieces per gathered write: a
  // write covers many messages, and stays well inside what one system call
  // takes.
  static constexpr std::size_t kHeaderRoom = 1 << 15;
  static constexpr std::size_t kMostPieces = 1020;

  // Adds bytes to the next write, joining them to the piece before when
  // they follow it in memory.
  void AddPiece(std::string_view bytes);
  // Drops everything after the last whole message.
  void CutBack();

  dos::File file_;
  std::uint64_t end_;  // where the last whole message ends
  std::int64_t messages_written_ = 0;
  bool cut_back_failed_ = false;
  WriteBackPacer write_back_{&file_};
  std::unique_ptr<char[]> headers_;
  std::size_t headers_used_ = 0;
  std::vector<std::string_view> pieces_;
  std::vector<std::size_t> pending_ends_;  // where each gathered message ends in the next write
  std::size_t pending_size_ = 0;
};
