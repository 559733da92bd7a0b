#include "outbox/message_buffer.h"

#include <cstring>
#include <new>

bool MessageBuffer::Allocate() { return Reserve(kInitialSize); }

bool MessageBuffer::Reserve(std::size_t needed) {
  if (needed <= capacity_) return true;
  std::size_t capacity = capacity_ > 0 ? capacity_ : kInitialSize;
  while (capacity < needed) capacity *= 2;
  std::unique_ptr<char[]> grown(new (std::nothrow) char[capacity]);
  if (!grown) return false;
  if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  capacity_ = capacity;
  return true;
}

bool MessageBuffer::StartBody() {
  size_ = finished_end_;
  if (!Reserve(size_ + kLongestHeaderLine)) return false;
  size_ += kLongestHeaderLine;
  body_start_ = size_;
  return true;
}

bool MessageBuffer::AppendLine(std::string_view line) {
  if (!Reserve(size_ + line.size() + 2)) return false;
  char* end = bytes_.get() + size_;
  if (!line.empty()) std::memcpy(end, line.data(), line.size());
  end[line.size()] = '\r';
  end[line.size() + 1] = '\n';
  size_ += line.size() + 2;
  return true;
}

bool MessageBuffer::AppendLines(std::string_view lines) {
  if (!Reserve(size_ + lines.size())) return false;
  if (!lines.empty()) std::memcpy(bytes_.get() + size_, lines.data(), lines.size());
  size_ += lines.size();
  return true;
}

bool MessageBuffer::FinishMessage(const ReplyHeader& header) {
  if (!Reserve(size_ + kEndMarker.size())) return false;
  char header_line[kLongestHeaderLine];
  std::size_t header_size = WriteHeaderLine(header, header_line);
  std::size_t start = body_start_ - header_size;
  std::memcpy(bytes_.get() + start, header_line, header_size);
  std::memcpy(bytes_.get() + size_, kEndMarker.data(), kEndMarker.size());
  size_ += kEndMarker.size();
  finished_.push_back({start, size_ - start});
  finished_size_ += size_ - start;
  finished_end_ = size_;
  body_start_ = size_;
  return true;
}

void MessageBuffer::ClearFinished() {
  // A body being built moves to the front, with the room before it.
  std::size_t open = size_ - finished_end_;
  if (open > 0) std::memmove(bytes_.get(), bytes_.get() + finished_end_, open);
  body_start_ -= finished_end_;
  size_ = open;
  finished_end_ = 0;
  finished_.clear();
  finished_size_ = 0;
}
