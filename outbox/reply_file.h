#pragma once

#include <cstddef>
#include <cstdint>

#include "outbox/long_body.h"
#include "outbox/message_buffer.h"
#include "outbox/reply_header.h"
#include "common/write_back_pacer.h"
#include "platform/dos/dos_file.h"

// The reply file that converted messages are added to. When a write fails,
// the file is cut back to where the first message not written whole began,
// so that it always ends after a whole message.
class ReplyFile {
 public:
  // Takes `file`, open for appending, whose end is `end`.
  ReplyFile(dos::File file, std::uint64_t end) : file_(std::move(file)), end_(end) {}
  ReplyFile(const ReplyFile&) = delete;
  ReplyFile& operator=(const ReplyFile&) = delete;

  // Writes the finished messages of `messages` and forgets them there. The
  // result is the DOS error of a failed write, or 160 when fewer bytes were
  // written than asked (a full disk).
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
  // Drops everything after the last whole message.
  void CutBack();

  dos::File file_;
  std::uint64_t end_;  // where the last whole message ends
  std::int64_t messages_written_ = 0;
  bool cut_back_failed_ = false;
  WriteBackPacer write_back_{&file_};
};
