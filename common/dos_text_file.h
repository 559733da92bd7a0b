#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/dos_file.h"

// Text files as DOS programs read and write them: CR LF line ends, Ctrl-Z as
// the end of the text, lines of at most 255 characters.

constexpr std::size_t kMaxTextLine = 255;
constexpr char kCtrlZ = '\x1A';

// Reads lines. A line ends at CR (a LF right after it belongs to the line
// end; any other LF is an ordinary character); a Ctrl-Z ends the text as the
// end of the file does; only the first 255 characters of a line are kept.
class DosTextReader {
 public:
  explicit DosTextReader(dos::File file, std::size_t buffer_size = 1 << 18);

  // Opens `dos_path` for reading.
  static dos::Status Open(std::string_view dos_path, std::unique_ptr<DosTextReader>* reader);

  // Reads the next line into `line`. `*end` is true, and `line` empty, when
  // the text has ended.
  dos::Status ReadLine(std::string* line, bool* end);
  // The same, without copying: `*line` shows the line in the reader's own
  // storage and stays valid until the next read.
  dos::Status ReadLine(std::string_view* line, bool* end);
  // For readers that take many lines at once: `*text` shows the unread text
  // in the buffer, up to a Ctrl-Z, reading ahead when nothing is buffered; it
  // is empty at the end of the text and stays valid until the next read.
  // Consume then moves past the first `count` bytes of it, which must end
  // after a CR LF.
  dos::Status Peek(std::string_view* text);
  void Consume(std::size_t count) { start_ += count; }
  // True when the next ReadLine would report the end (reads ahead as needed).
  dos::Status AtEnd(bool* end);

  dos::File& file() { return file_; }

 private:
  dos::Status Fill();  // refills the buffer; sets exhausted_ at the end of the file

  dos::File file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t start_ = 0;
  std::size_t limit_ = 0;
  bool exhausted_ = false;  // no more bytes in the file
  bool ended_ = false;      // a Ctrl-Z was met
  std::size_t no_ctrl_z_until_ = 0;  // the buffer holds no Ctrl-Z from start_ up to here
  std::string long_line_;            // a line that the buffer cannot show in one piece
};

// Writes text into a file through a buffer: lines get CR LF.
class DosTextWriter {
 public:
  explicit DosTextWriter(dos::File* file, std::size_t buffer_size = 1 << 16);
  ~DosTextWriter() = default;

  // Each of these reports the first failure (also an earlier one still in
  // the buffer); a short write is error 160.
  dos::Status Write(std::string_view text);
  dos::Status WriteLine(std::string_view text);
  dos::Status Flush();

 private:
  dos::File* file_;
  std::string buffer_;
  std::size_t buffer_size_;
};

// Prepares an existing file for appending text: if a Ctrl-Z is among its last
// 128 bytes, cuts the file at the first of those; then moves to the end.
dos::Status PrepareAppend(dos::File* file);
