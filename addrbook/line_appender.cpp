#include "addrbook/line_appender.h"

#include "platform/dos/dos_error.h"

LineAppender::LineAppender(dos::File* file, std::uint64_t end, std::size_t buffer_size)
    : file_(file), end_(end), buffer_size_(buffer_size) {
  buffer_.reserve(buffer_size);
}

dos::Status LineAppender::WriteLine(std::string_view line) {
  if (!failure_.ok()) return failure_;
  if (buffer_.size() + line.size() + 2 > buffer_size_ && !buffer_.empty()) {
    dos::Status status = Flush();
    if (!status.ok()) return status;
  }
  buffer_.append(line);
  buffer_.append("\r\n");
  return {};
}

dos::Status LineAppender::Flush() {
  if (!failure_.ok() || buffer_.empty()) return failure_;
  std::size_t written = 0;
  dos::Status status = file_->Write(buffer_.data(), buffer_.size(), &written);
  if (status.ok() && written == buffer_.size()) {
    end_ += written;
    buffer_.clear();
    return {};
  }
  failure_ = status.ok() ? dos::Status{dos::kShortWrite} : status;
  // The lines in the buffer all end in CR LF and hold no CR LF inside.
  std::size_t whole = std::string_view(buffer_.data(), written).rfind("\r\n");
  end_ += whole == std::string_view::npos ? 0 : whole + 2;
  file_->Truncate(end_);  // what more can be done if this fails too
  buffer_.clear();
  return failure_;
}
