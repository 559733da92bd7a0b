#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_file.h"

// Adds lines at the end of an open file through a buffer, each with CR LF.
// When a write fails, the file is cut back to the end of the last whole line
// that reached it, so that it never ends inside a line.
class LineAppender {
 public:
  // `end`: where the file ends now, after the last whole line before the run.
  LineAppender(dos::File* file, std::uint64_t end, std::size_t buffer_size = 1 << 16);

  // Each reports the first failure (a short write is error 160); the file has
  // been cut back by then, and nothing more is written.
  dos::Status WriteLine(std::string_view line);
  dos::Status Flush();

  // Where the whole lines written so far end in the file.
  std::uint64_t end() const { return end_; }

 private:
  dos::File* file_;
  std::uint64_t end_;
  std::string buffer_;
  std::size_t buffer_size_;
  dos::Status failure_;
};
