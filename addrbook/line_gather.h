#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/dos/dos_file.h"

// Gathers lines into one buffer, each with CR LF, and writes the buffer to a
// file whenever it is full. For the sorted book, whose lines come from all
// over memory: copying each line straight into place is most of what writing
// it costs, so this stays as lean as a copy.
class LineGather {
 public:
  LineGather(dos::File* file, std::size_t buffer_size)
      : file_(file), buffer_(new char[buffer_size]), capacity_(buffer_size) {}

  // Each reports the first failure; a short write is error 160.
  dos::Status WriteLine(std::string_view line) {
    if (used_ + line.size() + 2 > capacity_) return WriteLongLine(line);
    std::memcpy(buffer_.get() + used_, line.data(), line.size());
    used_ += line.size();
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
    return {};
  }
  dos::Status Flush() {
    dos::Status status = file_->WriteAll(std::string_view(buffer_.get(), used_));
    used_ = 0;
    return status;
  }

 private:
  // A line that does not fit in what is left of the buffer.
  dos::Status WriteLongLine(std::string_view line) {
    dos::Status status = Flush();
    if (!status.ok()) return status;
    if (line.size() + 2 <= capacity_) return WriteLine(line);
    status = file_->WriteAll(line);
    return status.ok() ? file_->WriteAll("\r\n") : status;
  }

  dos::File* file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};
