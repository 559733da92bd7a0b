/*
 * Appends converted messages to a file and keeps end_ at the end of the last whole one. Finished
 * messages of a MessageBuffer go out together in one WriteAll over their pieces; a message with a
 * LongBody goes out as header line, body and end marker. end_ moves only past whole messages, and
 * after a failure the file is truncated to it.
 */
#include "outbox/reply_file.h"

#include <algorithm>

#include "platform/dos/dos_error.h"

dos::Status ReplyFile::WriteFinished(MessageBuffer* messages) {
  const std::uint64_t size = messages->finished_size();
  if (size == 0) return {};
  const std::vector<struct iovec>& pieces = messages->pieces();
  dos::Status status = file_.WriteAll(pieces.data(), pieces.size());
  std::uint64_t written = size;
  if (!status.ok()) {
    // What got into the file: every write lands at its end.
    std::uint64_t now = 0;
    written = file_.Size(&now).ok() && now > end_ ? std::min(now - end_, size) : 0;
  }
  const std::vector<std::uint64_t>& ends = messages->message_ends();
  // The messages that reached the file whole stay.
  auto whole = std::upper_bound(ends.begin(), ends.end(), written);
  // With ends at 100, 250 and 400 and 300 bytes written, upper_bound finds 400: 250 bytes and two
  // messages stay.
  std::uint64_t kept = whole == ends.begin() ? 0 : *(whole - 1);
  messages_written_ += whole - ends.begin();
  end_ += kept;
  write_back_.Wrote(written);
  if (!status.ok()) CutBack();
  messages->ClearFinished();
  return status;
}

dos::Status ReplyFile::WriteMessage(const ReplyHeader& header, LongBody* body) {
  char header_line[kLongestHeaderLine];
  std::size_t header_size = WriteHeaderLine(header, header_line);
  dos::Status status = file_.WriteAll(std::string_view(header_line, header_size));
  if (status.ok()) status = body->CopyTo(&file_, end_ + header_size, &write_back_);
  if (status.ok()) status = file_.WriteAll(kEndMarker);
  if (!status.ok()) {
    CutBack();
    return status;
  }
  end_ += header_size + body->size() + kEndMarker.size();
  ++messages_written_;
  return {};
}

void ReplyFile::CutBack() {
  if (!file_.Truncate(end_).ok()) cut_back_failed_ = true;
}
