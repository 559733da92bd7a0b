#pragma once

#include <cstdint>
#include <string_view>

#include "outbox/long_body.h"
#include "outbox/message_buffer.h"
#include "outbox/reply_file.h"
#include "outbox/reply_header.h"
#include "platform/dos/dos_file.h"

// Takes the bodies of converted messages as they are read and writes each
// finished message to the reply file, in memory of a fixed size: finished
// messages gather in the MessageBuffer until it is full, and a body that
// outgrows the buffer moves to a LongBody. A body may be taken where it lies
// in the reader's buffer; it is copied once, with its header line, when the
// message is finished (or into the MessageBuffer, before the reader's buffer
// changes). Every result is that of a write to the reply file.
class MessageWriter {
 public:
  // `outbox` is the file the body lines are read from; `seekable` when its
  // bytes can be read again by offset (a regular file, not a pipe). Both,
  // and `reply`, are borrowed for the whole conversion.
  MessageWriter(MessageBuffer* buffer, ReplyFile* reply, dos::File* outbox, bool seekable)
      : buffer_(buffer), reply_(reply), outbox_(outbox), seekable_(seekable) {}

  // A message opens; its body starts at `offset` in the outbox.
  void StartBody(std::uint64_t offset);
  // Body lines that stand in the outbox exactly as the reply file takes
  // them, each with its CR LF, ending at `end` in the outbox.
  dos::Status AddLines(std::string_view lines, std::uint64_t end);
  // The same for lines that stay where they are in memory until Settle.
  dos::Status AddLinesInPlace(std::string_view lines, std::uint64_t end);
  // One body line, without its line end; `as_it_stands` when the outbox holds
  // it followed by CR LF, ending at `end`.
  dos::Status AddLine(std::string_view line, bool as_it_stands, std::uint64_t end);
  // The message is finished with `header`.
  dos::Status FinishMessage(const ReplyHeader& header);
  // Before the memory that lines were taken in place from changes: keeps a
  // body being taken so elsewhere.
  dos::Status Settle();
  // Writes the finished messages still in the buffer.
  dos::Status Flush() { return reply_->WriteFinished(buffer_); }

 private:
  enum class Where { kBuffer, kInPlace, kOutbox, kScratch };

  // Makes room in the buffer for `size` more body bytes, or moves the body out.
  dos::Status MakeRoom(std::size_t size);
  // Body bytes for the scratch file, gathered in the buffer first.
  dos::Status AddToScratch(std::string_view bytes, std::string_view line_end);

  MessageBuffer* buffer_;
  ReplyFile* reply_;
  dos::File* outbox_;
  bool seekable_;
  LongBody long_body_;
  Where where_ = Where::kBuffer;
  std::string_view in_place_;     // the body, while it is taken in place
  std::uint64_t body_start_ = 0;  // in the outbox
  std::uint64_t body_end_ = 0;    // in the outbox, after the last line taken
  bool as_it_stands_ = true;      // every line so far stands in the outbox as written
};
