/*
 * Appends messages from a buffer or a long body, and moves end_ forward only past messages written
 * whole. Either path that fails truncates the file to end_, so a partly written message goes.
 */
#include "outbox/reply_file.h"

#include <algorithm>

#include "platform/dos/dos_error.h"

dos::Status ReplyFile::WriteFinished(MessageBuffer* messages) {
  std::string_view bytes = messages->finished();
  if (bytes.empty()) return {};
  std::size_t written = 0;
  dos::Status status = file_.Write(bytes.data(), bytes.size(), &written);
  if (status.ok() && written < bytes.size()) status = dos::Status{dos::kShortWrite};
  const std::vector<std::uint32_t>& ends = messages->message_ends();
  // The messages that reached the file whole stay.
  auto whole = std::upper_bound(ends.begin(), ends.end(), written);
  // With ends 100, 250 and 400 and 300 bytes written, two messages count and kept is 250; the cut
  // then drops the last 50 bytes.
  std::size_t kept = whole == ends.begin() ? 0 : *(whole - 1);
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
  // Nothing counts until the end marker is written, so a failure at any step above drops the
  // header and body too.
  end_ += header_size + body->size() + kEndMarker.size();
  ++messages_written_;
  return {};
}

void ReplyFile::CutBack() {
  if (!file_.Truncate(end_).ok()) cut_back_failed_ = true;
}
