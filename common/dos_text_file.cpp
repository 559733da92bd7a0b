/*
 * Does the work behind the inline fast paths of DosTextReader: loading the buffer, deciding the
 * line-end rule, finding the end of the text and joining lines that cross loads. The path of the
 * data is file, then read_ahead_ if the buffer is small, then buffer_, where start_ and limit_
 * bound the unread text. chunk_ and bits_ describe the line ends from start_ on, so whatever moves
 * start_ or the bytes must clear the passed bits or call Rescan. A load overwrites what earlier
 * views showed. PrepareAppend stands apart and works on a file directly.
 */
#include "common/dos_text_file.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/dos_error.h"

namespace {

// Room past the buffer's end, so that the scan can read whole chunks.
std::size_t WithPadding(std::size_t size) { return size + 64; }

}  // namespace

// Reads nothing yet: mode_ stays kUnknown until the first Fill. `buffer_size` must be at least 1,
// since a read of no bytes counts as the end of the file.
DosTextReader::DosTextReader(dos::File file, std::size_t buffer_size)
    : file_(std::move(file)), buffer_(new char[WithPadding(buffer_size)]()), capacity_(buffer_size) {}

// Setting mode_ here keeps FillFirst from running, so file_ is never read and a piece cannot
// decide a rule of its own. `begin` must not exceed `end`.
DosTextReader::DosTextReader(const dos::File& file, std::uint64_t begin, std::uint64_t end, bool lf_line_ends,
                             std::size_t buffer_size)
    : buffer_(new char[WithPadding(buffer_size)]()),
      capacity_(buffer_size),
      mode_(lf_line_ends ? Mode::kUnix : Mode::kDos),
      line_end_(lf_line_ends ? '\n' : '\r'),
      piece_file_(&file),
      piece_at_(begin),
      piece_end_(end) {}

dos::Status DosTextReader::Open(std::string_view dos_path, std::unique_ptr<DosTextReader>* reader) {
  dos::File file;
  dos::Status status = dos::File::Open(dos_path, dos::Access::kRead, &file);
  if (!status.ok()) return status;
  *reader = std::make_unique<DosTextReader>(std::move(file));
  return {};
}

void DosTextReader::Rescan() {
  chunk_ = start_ & ~(kChunk - 1);
  // Clears the bits of bytes already read: with start_ 70, chunk_ is 64 and bits 0 to 5 go.
  bits_ = ScanChunk(chunk_) & (~std::uint64_t{0} << (start_ - chunk_));
}

bool HasUnixLineEnds(std::string_view text) {
  text = text.substr(0, kLineRuleBlock);
  // Without a Ctrl-Z, find gives npos and the whole block stays. "a\nb\x1A\r\n" is judged as
  // "a\nb", so it has LF line ends.
  text = text.substr(0, text.find(kCtrlZ));
  return text.find('\n') != std::string_view::npos && text.find("\r\n") == std::string_view::npos;
}

dos::Status DosTextReader::ReadMore(char* into, std::size_t size, std::size_t* got) {
  if (read_ahead_taken_ < read_ahead_.size()) {
    *got = std::min(size, read_ahead_.size() - read_ahead_taken_);
    std::memcpy(into, read_ahead_.data() + read_ahead_taken_, *got);
    read_ahead_taken_ += *got;
    // Frees the block. read_ahead_taken_ keeps its value, which an empty string's size can never
    // exceed, so later calls go to the file.
    if (read_ahead_taken_ == read_ahead_.size()) std::string().swap(read_ahead_);
    return {};
  }
  if (piece_file_ == nullptr) return file_.Read(into, size, got);
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, piece_end_ - piece_at_));
  *got = 0;
  // The end of a piece looks like the end of a file: no bytes and no error.
  if (wanted == 0) return {};
  dos::Status status = piece_file_->ReadAt(piece_at_, into, wanted, got);
  piece_at_ += *got;
  return status;
}

// On failure mode_ stays kUnknown, so the next Fill tries again.
dos::Status DosTextReader::FillFirst() {
  // One read (a shorter one is the whole file), into the buffer when it has
  // room, else ahead of it.
  const bool in_buffer = capacity_ >= kLineRuleBlock;
  if (!in_buffer) read_ahead_.resize(kLineRuleBlock);
  char* const block = in_buffer ? buffer_.get() : read_ahead_.data();
  std::size_t got = 0;
  dos::Status status = file_.Read(block, kLineRuleBlock, &got);
  if (!in_buffer) read_ahead_.resize(got);
  if (!status.ok()) return status;
  mode_ = HasUnixLineEnds(std::string_view(block, got)) ? Mode::kUnix : Mode::kDos;
  line_end_ = mode_ == Mode::kUnix ? '\n' : '\r';
  if (in_buffer) {
    if (got == 0) exhausted_ = true;
    limit_ = got;
    bytes_read_ = got;
  }
  return {};
}

// Callers come here with start_ == limit_, so the whole capacity is free for the read.
dos::Status DosTextReader::Fill() {
  if (start_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + start_, limit_ - start_);
    limit_ -= start_;
    start_ = 0;
  }
  dos::Status status;
  if (mode_ == Mode::kUnknown) {
    status = FillFirst();
    if (!status.ok() || capacity_ >= kLineRuleBlock) {
      Rescan();
      return status;
    }
  }
  std::size_t got = 0;
  status = ReadMore(buffer_.get() + limit_, capacity_ - limit_, &got);
  if (status.ok()) {
    if (got == 0) exhausted_ = true;
    limit_ += got;
    bytes_read_ += got;
  }
  Rescan();
  return status;
}

dos::Status DosTextReader::AtEnd(bool* end) {
  while (!ended_ && start_ == limit_ && !exhausted_) {
    dos::Status status = Fill();
    if (!status.ok()) return status;
  }
  // start_ stays on the Ctrl-Z, so Offset() does not count it.
  if (!ended_ && start_ < limit_ && buffer_[start_] == kCtrlZ) ended_ = true;
  *end = ended_ || (start_ == limit_ && exhausted_);
  return {};
}

dos::Status DosTextReader::ReadLine(std::string* line, bool* end) {
  std::string_view view;
  dos::Status status = ReadLine(&view, end);
  line->assign(view);
  return status;
}

dos::Status DosTextReader::ReadLineSlowly(std::string_view* line, bool* end) {
  long_line_.clear();
  *line = {};
  dos::Status status = AtEnd(end);
  if (!status.ok() || *end) return status;
  std::size_t length = 0;      // characters of the line so far, kept or not
  bool last_is_cr = false;     // the last of them is a CR
  while (true) {
    if (start_ == limit_) {
      if (exhausted_) break;
      status = Fill();
      if (!status.ok()) return status;
      continue;
    }
    std::size_t at = 0;
    const bool found = NextEnd(&at);
    const std::size_t stop = found ? at : limit_;
    if (stop > start_) {
      // Past 255 characters the text is still consumed but not kept: a line of 300 in loads of 64
      // keeps 64, 64, 64 and 63.
      if (long_line_.size() < kMaxTextLine) {
        long_line_.append(buffer_.get() + start_, std::min(stop - start_, kMaxTextLine - long_line_.size()));
      }
      length += stop - start_;
      // Remembered across loads, because the LF may be the first byte of the next one.
      last_is_cr = buffer_[stop - 1] == '\r';
      start_ = stop;
    }
    if (!found) continue;
    if (buffer_[at] == kCtrlZ) {
      ended_ = true;
      break;
    }
    TakeEnd(at + 1);
    if (mode_ == Mode::kDos) {
      // The LF of a CR LF pair may sit in the next buffer load.
      if (start_ == limit_ && !exhausted_) {
        status = Fill();
        if (!status.ok()) return status;
      }
      // A LF has no bit in the mask in this mode, so no Rescan is needed.
      if (start_ < limit_ && buffer_[start_] == '\n') ++start_;
    } else if (last_is_cr && length <= kMaxTextLine) {
      // With 255 characters and a CR, length is 256 and the CR was never kept; popping then would
      // lose a real character.
      long_line_.pop_back();  // the CR of a CR LF
    }
    break;
  }
  *line = long_line_;
  return {};
}

// Loads text and settles mode_ before ReadRun copies the scan state into locals. The end flag can
// be dropped, as both callers find the end themselves.
dos::Status DosTextReader::PrepareRun() {
  bool end = false;
  return AtEnd(&end);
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
    // For 222 bytes the tail starts at 94; a Ctrl-Z at index 106 of it cuts the file to 200.
    status = file->Truncate(tail_start + static_cast<std::uint64_t>(ctrl_z - tail));
    if (!status.ok()) return status;
  }
  return file->SeekToEnd(nullptr);
}
