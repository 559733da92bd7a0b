#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/dos_line_scan.h"
#include "platform/dos/dos_file.h"

// Text files as DOS programs read and write them: CR LF line ends, Ctrl-Z as
// the end of the text, lines of at most 255 characters.

constexpr std::size_t kMaxTextLine = 255;
constexpr char kCtrlZ = '\x1A';

// Reads lines. A line ends at CR (a LF right after it belongs to the line
// end; any other LF is an ordinary character); a Ctrl-Z ends the text as the
// end of the file does; only the first 255 characters of a line are kept.
// A file whose first block (HasUnixLineEnds) holds a LF and no CR LF is a
// Unix text file: there a LF ends a line, a CR right before it belongs to
// the line end, and any other CR is an ordinary character.
//
// One scanner finds the line ends: a mask of the line-end bytes and Ctrl-Z
// over each 64 bytes of the buffer, so that a line lying wholly in the
// buffer is handed out from where it is; everything else (a line reaching
// past the buffer, a Ctrl-Z) goes the general way.
class DosTextReader {
 public:
  explicit DosTextReader(dos::File file, std::size_t buffer_size = 1 << 16);
  // Reads the bytes from `begin` to `end` of `file`, which starts a line
  // there, by the line-end rule of the whole file: one piece of a file read
  // in pieces at once. `file` stays open while the reader reads.
  DosTextReader(const dos::File& file, std::uint64_t begin, std::uint64_t end, bool lf_line_ends,
                std::size_t buffer_size = 1 << 16);

  // Opens `dos_path` for reading.
  static dos::Status Open(std::string_view dos_path, std::unique_ptr<DosTextReader>* reader);

  // Reads the next line into `line`. `*end` is true, and `line` empty, when
  // the text has ended.
  dos::Status ReadLine(std::string* line, bool* end);
  // The same, without copying: `*line` shows the line in the reader's own
  // storage and stays valid until the next read.
  dos::Status ReadLine(std::string_view* line, bool* end) {
    std::size_t at = 0;
    if (NextEnd(&at) && buffer_[at] == line_end_ && (at + 1 < limit_ || mode_ == Mode::kUnix)) {
      std::size_t length = at - start_;
      std::size_t next = at + 1;
      if (mode_ == Mode::kDos) {
        next += buffer_[next] == '\n';
      } else if (length > 0 && buffer_[at - 1] == '\r') {
        --length;
      }
      *line = std::string_view(buffer_.get() + start_, length < kMaxTextLine ? length : kMaxTextLine);
      TakeEnd(next);
      *end = false;
      return {};
    }
    return ReadLineSlowly(line, end);
  }

  // Takes the lines from here on while each is complete, at most 255
  // characters, ends with CR LF, and stop_before(line without its line end)
  // is false; *run shows them as they stand in the file, line ends
  // included, valid until the next read. Empty when the next line is one
  // the fast path does not take (the caller then reads it with ReadLine),
  // at the end of the text, and always in a file read with LF line ends.
  template <typename Predicate>
  dos::Status ReadRun(Predicate&& stop_before, std::string_view* run) {
    *run = {};
    dos::Status status = PrepareRun();
    if (!status.ok() || mode_ != Mode::kDos) return status;
    // The scan's state in locals, so that it stays in registers whatever
    // the predicate does.
    const char* const buffer = buffer_.get();
    const std::size_t first = start_, limit = limit_;
    std::size_t start = start_, chunk = chunk_;
    std::uint64_t bits = bits_;
    while (true) {
      if (bits == 0) {
        if (chunk + kChunk >= limit) break;  // the buffer holds no more line ends
        chunk += kChunk;
        bits = ScanDosChunk(buffer + chunk, limit - chunk);
        continue;
      }
      const std::size_t at = chunk + static_cast<std::size_t>(__builtin_ctzll(bits));
      if (buffer[at] != '\r' || at + 1 >= limit || buffer[at + 1] != '\n' || at - start > kMaxTextLine ||
          stop_before(std::string_view(buffer + start, at - start))) {
        break;
      }
      bits &= bits - 1;
      start = at + 2;
    }
    start_ = start;
    chunk_ = chunk;
    bits_ = bits;
    *run = std::string_view(buffer + first, start - first);
    return {};
  }

  // For a reader that recognises lines of its own shapes and finds their
  // ends as it reads them: take(text, lf_line_ends) sees the unread text as
  // it stands in the buffer, from the start of the next line to the end of
  // what has been read, and may read 64 bytes past its end (their values
  // mean nothing). It returns how many bytes at the start of `text` it
  // took: whole lines of at most 255 characters without a Ctrl-Z, each
  // ended by CR LF and holding no other CR, or, when lf_line_ends (a file
  // read with LF line ends), each ended by LF, a CR right before it
  // belonging to the line end: lines as ReadLine would read them. take is
  // not called at the end of the text; the caller reads on with ReadLine.
  template <typename Take>
  dos::Status TakeLines(Take&& take) {
    dos::Status status = PrepareRun();
    if (!status.ok() || ended_ || mode_ == Mode::kUnknown || start_ == limit_) return status;
    const std::size_t taken =
        take(std::string_view(buffer_.get() + start_, limit_ - start_), mode_ == Mode::kUnix);
    if (taken > 0) {
      start_ += taken;
      Rescan();
    }
    return {};
  }

  // True when the next ReadLine would report the end (reads ahead as needed).
  dos::Status AtEnd(bool* end);

  // The file offset of the next unread byte of text.
  std::uint64_t Offset() const { return bytes_read_ - (limit_ - start_); }

  // Whether the file is read with LF line ends (known once the first block
  // has been read).
  bool unix_line_ends() const { return mode_ == Mode::kUnix; }

  // Whether a Ctrl-Z has ended the text.
  bool met_ctrl_z() const { return ended_; }

  dos::File& file() { return file_; }

 private:
  enum class Mode { kUnknown, kDos, kUnix };
  static constexpr std::size_t kChunk = 64;

  // The position of the next line-end byte or Ctrl-Z at or after start_ in
  // the buffer; false when the buffer holds none or the line-end rule is
  // not yet known.
  bool NextEnd(std::size_t* at) {
    while (bits_ == 0) {
      chunk_ += kChunk;
      if (chunk_ >= limit_) {
        chunk_ -= kChunk;  // stays on the last chunk, which has no more
        return false;
      }
      bits_ = ScanChunk(chunk_);
    }
    *at = chunk_ + static_cast<std::size_t>(__builtin_ctzll(bits_));
    return true;
  }
  // Moves past the line whose line end was the byte NextEnd found, to `next`.
  void TakeEnd(std::size_t next) {
    bits_ &= bits_ - 1;
    start_ = next;
  }
  // The mask of line-end bytes and Ctrl-Z in the 64 bytes at `chunk`, none
  // at or past limit_.
  std::uint64_t ScanChunk(std::size_t chunk) const {
    return LineEndsIn64(buffer_.get() + chunk, limit_ - chunk, line_end_);
  }
  // ScanChunk once the line end is known to be CR, for `valid` bytes at `p`.
  static std::uint64_t ScanDosChunk(const char* p, std::size_t valid) { return LineEndsIn64(p, valid, '\r'); }
  // Points the mask at start_ after start_ or the buffer changed.
  void Rescan();

  dos::Status ReadLineSlowly(std::string_view* line, bool* end);
  dos::Status PrepareRun();
  dos::Status Fill();  // refills the buffer; sets exhausted_ at the end of the file
  // The first fill: reads the file's first block, whatever the buffer's
  // size, and decides the line-end rule on it.
  dos::Status FillFirst();
  // Reads into `into` from what the first fill read ahead, then the file.
  dos::Status ReadMore(char* into, std::size_t size, std::size_t* got);

  dos::File file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t start_ = 0;
  std::size_t limit_ = 0;
  std::uint64_t bytes_read_ = 0;
  bool exhausted_ = false;  // no more bytes in the file
  bool ended_ = false;      // a Ctrl-Z was met
  Mode mode_ = Mode::kUnknown;
  char line_end_ = '\r';  // '\r', or '\n' in a Unix text file
  std::size_t chunk_ = 0;
  std::uint64_t bits_ = 0;
  std::string long_line_;  // a line that the buffer cannot show in one piece
  std::string read_ahead_;  // the first block, where the buffer is smaller
  std::size_t read_ahead_taken_ = 0;
  const dos::File* piece_file_ = nullptr;  // a piece's file, read from piece_at_ up to piece_end_
  std::uint64_t piece_at_ = 0;
  std::uint64_t piece_end_ = 0;
};

// The bytes at the start of a file that decide its line ends.
constexpr std::size_t kLineRuleBlock = std::size_t{1} << 16;

// Whether a file starting with `text` is a Unix text file: when its first
// block, up to a Ctrl-Z, holds a LF and no CR LF pair. One CR LF there
// makes it a DOS file, a lone LF inside a line being a character.
bool HasUnixLineEnds(std::string_view text);

// The same line rules over a whole text in memory, for a program that keeps
// the text and its lines whole, however long (the caller decides what of a
// long line counts). `text` ends where the text ends (at its Ctrl-Z, if any).
// Calls on_line(line, size) for each line in order: `line` without its line
// end, `size` the bytes it takes with its line end.
template <typename OnLine>
void ForEachTextLine(std::string_view text, OnLine&& on_line) {
  const char* cursor = text.data();
  const char* const end = cursor + text.size();
  const bool lf_ends = HasUnixLineEnds(text);
  while (cursor < end) {
    const char* line_end = static_cast<const char*>(std::memchr(cursor, lf_ends ? '\n' : '\r', end - cursor));
    if (line_end == nullptr) {
      on_line(std::string_view(cursor, end - cursor), static_cast<std::size_t>(end - cursor));
      return;
    }
    const char* next = line_end + 1;
    if (lf_ends) {
      if (line_end > cursor && line_end[-1] == '\r') --line_end;
    } else if (next < end && *next == '\n') {
      ++next;
    }
    on_line(std::string_view(cursor, line_end - cursor), static_cast<std::size_t>(next - cursor));
    cursor = next;
  }
}

// Prepares an existing file for appending text: if a Ctrl-Z is among its last
// 128 bytes, cuts the file at the first of those; then moves to the end.
dos::Status PrepareAppend(dos::File* file);
