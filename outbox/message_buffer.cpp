/*
 * Lays messages out in one block: finished ones up to used_, a gap of kLongestHeaderLine, then the
 * open body from body_start_ to size_. Finishing a body fills the end of its gap and opens the
 * next gap behind it. Allocate must succeed first, and ClearFinished, which moves the open body,
 * ends the use of earlier pieces and body views.
 */
#include "outbox/message_buffer.h"

#include <cstring>
#include <new>

bool MessageBuffer::Allocate() {
  bytes_.reset(new (std::nothrow) char[kSize]);
  if (!bytes_) return false;
  // At most one message per header line and end marker; three pieces each.
  message_ends_.reserve(1024);
  pieces_.reserve(3 * 1024);
  StartBody();
  return true;
}

void MessageBuffer::StartBody() {
  size_ = used_ + kLongestHeaderLine;
  body_start_ = size_;
}

bool MessageBuffer::AppendLine(std::string_view line) {
  if (!Fits(line.size() + 2)) return false;
  char* end = bytes_.get() + size_;
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!line.empty()) std::memcpy(end, line.data(), line.size());
  end[line.size()] = '\r';
  end[line.size() + 1] = '\n';
  size_ += line.size() + 2;
  return true;
}

bool MessageBuffer::AppendLines(std::string_view lines) {
  if (!Fits(lines.size())) return false;
  if (!lines.empty()) std::memcpy(bytes_.get() + size_, lines.data(), lines.size());
  size_ += lines.size();
  return true;
}

void MessageBuffer::AddPiece(const char* data, std::size_t size) {
  if (size == 0) return;
  if (!pieces_.empty()) {
    struct iovec& last = pieces_.back();
    // Messages from AddMessage start at used_, so one at 500 joins a piece covering 0 to 500. One
    // from FinishMessage stays apart by whatever its header line leaves unused of the gap.
    if (static_cast<const char*>(last.iov_base) + last.iov_len == data) {
      last.iov_len += size;
      finished_size_ += size;
      return;
    }
  }
  pieces_.push_back({const_cast<char*>(data), size});
  finished_size_ += size;
}

void MessageBuffer::FinishMessage(const ReplyHeader& header) {
  char header_line[kLongestHeaderLine];
  const std::size_t header_size = WriteHeaderLine(header, header_line);
  // The header line goes just before the body, in the room kept for it.
  char* const start = bytes_.get() + body_start_ - header_size;
  std::memcpy(start, header_line, header_size);
  std::memcpy(bytes_.get() + size_, kEndMarker.data(), kEndMarker.size());
  size_ += kEndMarker.size();
  AddPiece(start, static_cast<std::size_t>(bytes_.get() + size_ - start));
  used_ = size_;
  // Counts only bytes in pieces, without the unused gap bytes, so it can be less than used_.
  message_ends_.push_back(finished_size_);
  StartBody();
}

bool MessageBuffer::AddMessage(const ReplyHeader& header, std::string_view body) {
  // The second kLongestHeaderLine keeps the gap that StartBody opens next inside the block.
  if (used_ + kLongestHeaderLine + body.size() + kEndMarker.size() + kLongestHeaderLine > kSize) return false;
  char* const start = bytes_.get() + used_;
  char* end = start + WriteHeaderLine(header, start);
  if (!body.empty()) std::memcpy(end, body.data(), body.size());
  end += body.size();
  std::memcpy(end, kEndMarker.data(), kEndMarker.size());
  end += kEndMarker.size();
  AddPiece(start, static_cast<std::size_t>(end - start));
  used_ = static_cast<std::size_t>(end - bytes_.get());
  message_ends_.push_back(finished_size_);
  StartBody();
  return true;
}

void MessageBuffer::ClearFinished() {
  std::size_t open = size_ - body_start_;
  // The two ranges overlap when the body is longer than the distance it moves, hence memmove.
  if (open > 0) std::memmove(bytes_.get() + kLongestHeaderLine, bytes_.get() + body_start_, open);
  used_ = 0;
  pieces_.clear();
  finished_size_ = 0;
  message_ends_.clear();
  body_start_ = kLongestHeaderLine;
  size_ = body_start_ + open;
}
