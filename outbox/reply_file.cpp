#include "outbox/reply_file.h"

#include <algorithm>

#include "platform/dos/dos_error.h"

ReplyFile::ReplyFile(dos::File file, std::uint64_t end)
    : file_(std::move(file)), end_(end), headers_(new char[kHeaderRoom]) {
  pieces_.reserve(kMostPieces);
  pending_ends_.reserve(kMostPieces);
}

void ReplyFile::AddPiece(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!pieces_.empty() && pieces_.back().data() + pieces_.back().size() == bytes.data()) {
    pieces_.back() = std::string_view(pieces_.back().data(), pieces_.back().size() + bytes.size());
  } else {
    pieces_.push_back(bytes);
  }
  pending_size_ += bytes.size();
}

dos::Status ReplyFile::AddMessage(const ReplyHeader& header, std::string_view body) {
  if (headers_used_ + kLongestHeaderLine > kHeaderRoom || pieces_.size() + 3 > kMostPieces) {
    dos::Status status = WritePending();
    if (!status.ok()) return status;
  }
  char* header_line = headers_.get() + headers_used_;
  std::size_t header_size = WriteHeaderLine(header, header_line);
  headers_used_ += header_size;
  AddPiece(std::string_view(header_line, header_size));
  AddPiece(body);
  AddPiece(kEndMarker);
  pending_ends_.push_back(pending_size_);
  return {};
}

dos::Status ReplyFile::AddWhole(std::string_view message) {
  if (pieces_.size() + 1 > kMostPieces) {
    dos::Status status = WritePending();
    if (!status.ok()) return status;
  }
  AddPiece(message);
  pending_ends_.push_back(pending_size_);
  return {};
}

dos::Status ReplyFile::WritePending() {
  if (pieces_.empty()) return {};
  std::size_t written = 0;
  dos::Status status = file_.WriteGathered(pieces_, &written);
  if (status.ok() && written < pending_size_) status = dos::Status{dos::kShortWrite};
  // The messages that reached the file whole stay.
  auto whole = std::upper_bound(pending_ends_.begin(), pending_ends_.end(), written);
  std::size_t kept = whole == pending_ends_.begin() ? 0 : *(whole - 1);
  messages_written_ += whole - pending_ends_.begin();
  end_ += kept;
  write_back_.Wrote(written);
  if (!status.ok()) CutBack();
  pieces_.clear();
  pending_ends_.clear();
  pending_size_ = 0;
  headers_used_ = 0;
  return status;
}

dos::Status ReplyFile::WriteFinished(MessageBuffer* messages) {
  std::string_view bytes = messages->finished();
  std::size_t start = 0;
  dos::Status status;
  for (std::uint32_t end : messages->message_ends()) {
    if (status.ok()) status = AddWhole(bytes.substr(start, end - start));
    start = end;
  }
  if (status.ok()) status = WritePending();
  messages->ClearFinished();
  return status;
}

dos::Status ReplyFile::WriteMessage(const ReplyHeader& header, LongBody* body) {
  dos::Status status = WritePending();
  if (!status.ok()) return status;
  char header_line[kLongestHeaderLine];
  std::size_t header_size = WriteHeaderLine(header, header_line);
  status = file_.WriteAll(std::string_view(header_line, header_size));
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
