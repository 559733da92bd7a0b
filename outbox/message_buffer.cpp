/*
 * Keeps three adjoining regions in one block: finished messages up to finished_end_, a gap of
 * kLongestHeaderLine bytes, and the open body from body_start_ to size_. Appending moves only
 * size_, while finishing closes the gap and opens a new one behind the message. Allocate must
 * succeed before anything is appended, as it also places the first gap.
 */
#include "outbox/message_buffer.h"

#include <cstring>
#include <new>

bool MessageBuffer::Allocate() {
  bytes_.reset(new (std::nothrow) char[kSize]);
  if (!bytes_) return false;
  // At most one message per header line and end marker.
  message_ends_.reserve(1024);
  StartBody();
  return true;
}

void MessageBuffer::StartBody() {
  size_ = finished_end_ + kLongestHeaderLine;
  body_start_ = size_;
}

bool MessageBuffer::AppendLine(std::string_view line) {
  // Fits also counts the end marker, so FinishMessage can add it without a check of its own.
  if (!Fits(line.size() + 2)) return false;
  char* end = bytes_.get() + size_;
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

void MessageBuffer::FinishMessage(const ReplyHeader& header) {
  char header_line[kLongestHeaderLine];
  std::size_t header_size = WriteHeaderLine(header, header_line);
  std::memcpy(bytes_.get() + size_, kEndMarker.data(), kEndMarker.size());
  size_ += kEndMarker.size();
  // The message closes up to the one before, so that the reply file's bytes
  // lie in one piece.
  std::size_t body_size = size_ - body_start_;
  // The two ranges can overlap, hence memmove. With a 20-byte header line the body lands 20 bytes
  // after finished_end_, leaving exactly its room.
  std::memmove(bytes_.get() + finished_end_ + header_size, bytes_.get() + body_start_, body_size);
  std::memcpy(bytes_.get() + finished_end_, header_line, header_size);
  finished_end_ += header_size + body_size;
  message_ends_.push_back(static_cast<std::uint32_t>(finished_end_));
  StartBody();
}

bool MessageBuffer::AddMessage(const ReplyHeader& header, std::string_view body) {
  // The second kLongestHeaderLine is the gap StartBody opens next, so size_ stays within kSize.
  if (finished_end_ + kLongestHeaderLine + body.size() + kEndMarker.size() + kLongestHeaderLine > kSize) return false;
  char* end = bytes_.get() + finished_end_;
  end += WriteHeaderLine(header, end);
  if (!body.empty()) std::memcpy(end, body.data(), body.size());
  end += body.size();
  std::memcpy(end, kEndMarker.data(), kEndMarker.size());
  finished_end_ = static_cast<std::size_t>(end + kEndMarker.size() - bytes_.get());
  message_ends_.push_back(static_cast<std::uint32_t>(finished_end_));
  StartBody();
  return true;
}

void MessageBuffer::ClearFinished() {
  std::size_t open = size_ - body_start_;
  // The open body keeps a full header gap in front, which its later FinishMessage relies on.
  if (open > 0) std::memmove(bytes_.get() + kLongestHeaderLine, bytes_.get() + body_start_, open);
  finished_end_ = 0;
  message_ends_.clear();
  body_start_ = kLongestHeaderLine;
  size_ = body_start_ + open;
}
