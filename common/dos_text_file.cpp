#include "common/dos_text_file.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/dos_error.h"

DosTextReader::DosTextReader(dos::File file, std::size_t buffer_size)
    : file_(std::move(file)), buffer_(new char[buffer_size]), capacity_(buffer_size) {}

dos::Status DosTextReader::Open(std::string_view dos_path, std::unique_ptr<DosTextReader>* reader) {
  dos::File file;
  dos::Status status = dos::File::Open(dos_path, dos::Access::kRead, &file);
  if (!status.ok()) return status;
  *reader = std::make_unique<DosTextReader>(std::move(file));
  return {};
}

dos::Status DosTextReader::Fill() {
  no_ctrl_z_until_ = 0;
  if (start_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + start_, limit_ - start_);
    limit_ -= start_;
    start_ = 0;
  }
  std::size_t got = 0;
  dos::Status status = file_.Read(buffer_.get() + limit_, capacity_ - limit_, &got);
  if (!status.ok()) return status;
  if (got == 0) exhausted_ = true;
  limit_ += got;
  return {};
}

dos::Status DosTextReader::AtEnd(bool* end) {
  while (!ended_ && start_ == limit_ && !exhausted_) {
    dos::Status status = Fill();
    if (!status.ok()) return status;
  }
  if (!ended_ && start_ < limit_ && buffer_[start_] == kCtrlZ) ended_ = true;
  *end = ended_ || (start_ == limit_ && exhausted_);
  return {};
}

dos::Status DosTextReader::ReadLine(std::string* line, bool* end) {
  line->clear();
  dos::Status status = AtEnd(end);
  if (!status.ok() || *end) return status;
  *end = false;
  while (true) {
    const char* begin = buffer_.get() + start_;
    std::size_t available = limit_ - start_;
    const char* cr = static_cast<const char*>(std::memchr(begin, '\r', available));
    std::size_t span = cr != nullptr ? static_cast<std::size_t>(cr - begin) : available;
    const char* ctrl_z = static_cast<const char*>(std::memchr(begin, kCtrlZ, span));
    if (ctrl_z != nullptr) span = static_cast<std::size_t>(ctrl_z - begin);
    if (line->size() < kMaxTextLine) line->append(begin, std::min(span, kMaxTextLine - line->size()));
    start_ += span;
    if (ctrl_z != nullptr) {
      ended_ = true;
      return {};
    }
    if (cr != nullptr) {
      ++start_;
      // The LF of a CR LF pair may sit in the next buffer load.
      if (start_ == limit_ && !exhausted_) {
        status = Fill();
        if (!status.ok()) return status;
      }
      if (start_ < limit_ && buffer_[start_] == '\n') ++start_;
      return {};
    }
    if (exhausted_) return {};
    status = Fill();
    if (!status.ok()) return status;
    if (start_ == limit_ && exhausted_) return {};
  }
}

dos::Status DosTextReader::Peek(std::string_view* text) {
  *text = {};
  bool end = false;
  dos::Status status = AtEnd(&end);
  if (!status.ok() || end) return status;
  if (no_ctrl_z_until_ <= start_) {
    const char* ctrl_z = static_cast<const char*>(std::memchr(buffer_.get() + start_, kCtrlZ, limit_ - start_));
    no_ctrl_z_until_ = ctrl_z != nullptr ? static_cast<std::size_t>(ctrl_z - buffer_.get()) : limit_;
  }
  *text = std::string_view(buffer_.get() + start_, no_ctrl_z_until_ - start_);
  return {};
}

dos::Status DosTextReader::ReadLine(std::string_view* line, bool* end) {
  // Most lines lie wholly in the buffer with their line end: they are shown
  // where they are. The Ctrl-Z search runs once per buffer load.
  if (!ended_ && start_ < limit_) {
    const char* begin = buffer_.get() + start_;
    const char* cr = static_cast<const char*>(std::memchr(begin, '\r', limit_ - start_));
    std::size_t span = cr != nullptr ? static_cast<std::size_t>(cr - begin) : 0;
    if (cr != nullptr && start_ + span + 1 < limit_) {
      if (no_ctrl_z_until_ <= start_ + span) {
        const char* ctrl_z = static_cast<const char*>(std::memchr(begin, kCtrlZ, limit_ - start_));
        no_ctrl_z_until_ = ctrl_z != nullptr ? static_cast<std::size_t>(ctrl_z - buffer_.get()) : limit_;
      }
      if (no_ctrl_z_until_ > start_ + span) {
        *line = std::string_view(begin, std::min(span, kMaxTextLine));
        start_ += span + 1;
        if (buffer_[start_] == '\n') ++start_;
        *end = false;
        return {};
      }
    }
  }
  dos::Status status = ReadLine(&long_line_, end);
  *line = long_line_;
  return status;
}

DosTextWriter::DosTextWriter(dos::File* file, std::size_t buffer_size)
    : file_(file), buffer_size_(buffer_size) {
  buffer_.reserve(buffer_size);
}

dos::Status DosTextWriter::Write(std::string_view text) {
  if (buffer_.size() + text.size() > buffer_size_) {
    dos::Status status = Flush();
    if (!status.ok()) return status;
    if (text.size() >= buffer_size_) return file_->WriteAll(text);
  }
  buffer_.append(text);
  return {};
}

dos::Status DosTextWriter::WriteLine(std::string_view text) {
  dos::Status status = Write(text);
  if (!status.ok()) return status;
  return Write("\r\n");
}

dos::Status DosTextWriter::Flush() {
  if (buffer_.empty()) return {};
  dos::Status status = file_->WriteAll(buffer_);
  buffer_.clear();
  return status;
}

dos::Status PrepareAppend(dos::File* file) {
  constexpr std::uint64_t kTail = 128;
  std::uint64_t size = 0;
  dos::Status status = file->Size(&size);
  if (!status.ok()) return status;
  std::uint64_t tail_start = size > kTail ? size - kTail : 0;
  char tail[kTail];
  std::size_t got = 0;
  status = file->Seek(tail_start);
  if (status.ok()) status = file->Read(tail, static_cast<std::size_t>(size - tail_start), &got);
  if (!status.ok()) return status;
  const char* ctrl_z = static_cast<const char*>(std::memchr(tail, kCtrlZ, got));
  if (ctrl_z != nullptr) {
    status = file->Truncate(tail_start + static_cast<std::uint64_t>(ctrl_z - tail));
    if (!status.ok()) return status;
  }
  return file->SeekToEnd(nullptr);
}
