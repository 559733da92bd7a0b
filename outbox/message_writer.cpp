/*
 * Tracks in where_ the place of the open body: the MessageBuffer, the caller's memory, a range of
 * the outbox or the scratch file. StartBody begins in the buffer, the adding methods move the body
 * on when it no longer fits or can no longer stay, and FinishMessage writes it from where it lies.
 * body_end_ follows each successful add, because a body that moves to the outbox range is
 * described by offsets alone.
 */
#include "outbox/message_writer.h"

void MessageWriter::StartBody(std::uint64_t offset) {
  buffer_->StartBody();
  long_body_.Clear();
  where_ = Where::kBuffer;
  in_place_ = {};
  body_start_ = body_end_ = offset;
  as_it_stands_ = true;
}

dos::Status MessageWriter::MakeRoom(std::size_t size) {
  if (buffer_->finished_size() != 0) {
    dos::Status status = Flush();
    if (!status.ok()) return status;
  }
  std::string_view body = buffer_->body();
  // The same sum as in Fits for a body at the very front, so the caller's second append succeeds.
  if (body.size() + size + kEndMarker.size() + kLongestHeaderLine <= MessageBuffer::kSize) return {};
  if (as_it_stands_ && seekable_) {
    // The range ends before the bytes now being added; the caller extends it over them.
    long_body_.UseOutboxRange(outbox_, body_start_, body_end_);
    where_ = Where::kOutbox;
  } else {
    dos::Status status = long_body_.UseScratchFile();
    if (status.ok()) status = long_body_.Append(body);
    if (!status.ok()) return status;
    where_ = Where::kScratch;
  }
  buffer_->DropBody();
  return {};
}

dos::Status MessageWriter::AddToScratch(std::string_view bytes, std::string_view line_end) {
  std::string_view body = buffer_->body();
  if (body.size() + bytes.size() + line_end.size() + kEndMarker.size() + kLongestHeaderLine > MessageBuffer::kSize) {
    dos::Status status = long_body_.Append(body);
    if (!status.ok()) return status;
    buffer_->DropBody();
  }
  if (line_end.empty() ? buffer_->AppendLines(bytes) : buffer_->AppendLine(bytes)) return {};
  // More than the buffer holds at once.
  dos::Status status = long_body_.Append(bytes);
  // Order holds: bytes too large for the buffer made the test above write out and drop the
  // gathered body first.
  if (status.ok()) status = long_body_.Append(line_end);
  return status;
}

dos::Status MessageWriter::AddLines(std::string_view lines, std::uint64_t end) {
  dos::Status status;
  if (where_ == Where::kInPlace) status = Settle();
  if (status.ok() && where_ == Where::kBuffer && !buffer_->AppendLines(lines)) {
    status = MakeRoom(lines.size());
    if (status.ok() && where_ == Where::kBuffer) buffer_->AppendLines(lines);
  }
  // where_ is read again because MakeRoom may have changed it. A body just moved to the outbox
  // takes these lines by a new end offset, without a copy.
  if (status.ok() && where_ == Where::kOutbox) long_body_.ExtendRange(end);
  if (status.ok() && where_ == Where::kScratch) status = AddToScratch(lines, {});
  body_end_ = end;
  return status;
}

dos::Status MessageWriter::AddLinesInPlace(std::string_view lines, std::uint64_t end) {
  // Only lines that follow directly in memory can extend the view; others go through AddLines,
  // which settles it first.
  if (where_ == Where::kInPlace && in_place_.data() + in_place_.size() == lines.data()) {
    in_place_ = std::string_view(in_place_.data(), in_place_.size() + lines.size());
  } else if (where_ == Where::kBuffer && buffer_->body().empty()) {
    where_ = Where::kInPlace;
    in_place_ = lines;
  } else {
    return AddLines(lines, end);
  }
  body_end_ = end;
  return {};
}

dos::Status MessageWriter::AddLine(std::string_view line, bool as_it_stands, std::uint64_t end) {
  dos::Status status;
  if (where_ == Where::kInPlace) status = Settle();
  if (!status.ok()) return status;
  // Set before MakeRoom reads it, so a body whose newest line differs from the outbox goes
  // straight to the scratch file. It stays false until the next StartBody.
  as_it_stands_ = as_it_stands_ && as_it_stands;
  if (where_ == Where::kBuffer && !buffer_->AppendLine(line)) {
    status = MakeRoom(line.size() + 2);
    if (status.ok() && where_ == Where::kBuffer) buffer_->AppendLine(line);
  }
  if (status.ok() && where_ == Where::kOutbox) {
    if (as_it_stands) {
      long_body_.ExtendRange(end);
    } else {
      // Copies the range so far into the scratch file; the line itself follows below with a CR LF
      // of its own.
      status = long_body_.UseScratchFile();
      where_ = Where::kScratch;
    }
  }
  if (status.ok() && where_ == Where::kScratch) status = AddToScratch(line, "\r\n");
  body_end_ = end;
  return status;
}

dos::Status MessageWriter::FinishMessage(const ReplyHeader& header) {
  if (where_ == Where::kBuffer) {
    buffer_->FinishMessage(header);
    return {};
  }
  dos::Status status;
  if (where_ == Where::kInPlace) {
    // A body taken in place lies in the reader's buffer, which is smaller
    // than this one.
    if (!buffer_->AddMessage(header, in_place_)) {
      status = Flush();
      if (status.ok()) buffer_->AddMessage(header, in_place_);
    }
    where_ = Where::kBuffer;
    in_place_ = {};
    return status;
  }
  if (where_ == Where::kScratch) {
    // The buffer still holds the tail of the body, gathered since the last append to the scratch
    // file.
    status = long_body_.Append(buffer_->body());
    buffer_->DropBody();
  }
  // Earlier finished messages go out first, so the reply file keeps the order of the outbox.
  if (status.ok()) status = Flush();
  if (status.ok()) status = reply_->WriteMessage(header, &long_body_);
  long_body_.Clear();
  where_ = Where::kBuffer;
  buffer_->StartBody();
  return status;
}

dos::Status MessageWriter::Settle() {
  if (where_ != Where::kInPlace) return {};
  std::string_view lines = in_place_;
  // The state must change before AddLines, which calls Settle again while where_ is kInPlace.
  // body_end_ already counts these lines.
  in_place_ = {};
  where_ = Where::kBuffer;
  return AddLines(lines, body_end_);
}
