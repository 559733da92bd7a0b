#pragma once

#include <cstddef>
#include <cstdint>

#include "outbox/message_buffer.h"
#include "platform/dos/dos_file.h"

// The reply file that converted messages are added to, written in large
// blocks from the MessageBuffer. When a write fails, the file is cut back to
// where the first message not written whole began, so that it always ends
// after a whole message.
class ReplyFile {
 public:
  // How many bytes of finished messages are worth a write.
  static constexpr std::size_t kWriteSize = 1 << 20;

  // Takes `file`, open for writing and positioned at `end`, its end.
  ReplyFile(dos::File file, std::uint64_t end) : file_(std::move(file)), end_(end) {}
  ReplyFile(const ReplyFile&) = delete;
  ReplyFile& operator=(const ReplyFile&) = delete;

  // Writes the finished messages of `messages` and forgets them there. The
  // result is the DOS error of a failed write, or 160 when fewer bytes were
  // written than asked (a full disk).
  dos::Status Write(MessageBuffer* messages);

  // Messages wholly in the file, counting from the start of this run.
  std::int64_t messages_written() const { return messages_written_; }

 private:
  // Writes the finished messages in as few system calls as take them;
  // `*written` is how many bytes went.
  dos::Status WritePieces(const MessageBuffer& messages, std::size_t* written);
  // Drops everything after `size`; when that fails nothing more can be done.
  void CutBack(std::uint64_t size);

  dos::File file_;
  std::uint64_t end_;  // where the file ends
  std::int64_t messages_written_ = 0;
};
