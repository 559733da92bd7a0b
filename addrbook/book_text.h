#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/dos/dos_file.h"

// bookord's book as it stands in the file, read whole in one go, and its lines
// by the rules of a DOS text file: a CR ends a line and a LF right after it
// belongs to the line end, a Ctrl-Z ends the text. A book whose first line end
// is a lone LF (a Unix text file) has LF line ends instead, a CR right before
// the LF still belonging to the line end. Lines are shown whole, however long:
// the caller decides what of a long line counts.
class BookText {
 public:
  // Reads the whole file from its current position: room for the size it has
  // now, more as it grows meanwhile. kNotEnoughMemory when it does not fit.
  dos::Status Read(dos::File* file);

  // Calls on_line(line, slot) for each line of the text in order: `line`
  // shows the line without its line end; `slot` is its size with the line
  // end, the bytes from line.data() on that the caller may reuse.
  template <typename OnLine>
  void ForEachLine(OnLine&& on_line) {
    char* cursor = bytes_.get();
    char* const end = cursor + text_size_;
    const bool lf_ends = LineFeedEnds();
    while (cursor < end) {
      char* line_end = static_cast<char*>(std::memchr(cursor, lf_ends ? '\n' : '\r', end - cursor));
      if (line_end == nullptr) {
        on_line(std::string_view(cursor, end - cursor), static_cast<std::size_t>(end - cursor));
        return;
      }
      char* next = line_end + 1;
      if (lf_ends) {
        if (line_end > cursor && line_end[-1] == '\r') --line_end;
      } else if (next < end && *next == '\n') {
        ++next;
      }
      on_line(std::string_view(cursor, line_end - cursor), static_cast<std::size_t>(next - cursor));
      cursor = next;
    }
  }

  char* data() { return bytes_.get(); }
  std::size_t file_size() const { return file_size_; }  // all bytes read
  std::size_t text_size() const { return text_size_; }  // up to a Ctrl-Z

 private:
  bool LineFeedEnds() const;

  struct Free {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<char, Free> bytes_;
  std::size_t file_size_ = 0;
  std::size_t text_size_ = 0;
};
