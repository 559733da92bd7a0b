#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/dos_text_file.h"
#include "platform/dos/dos_file.h"

// bookord's book as it stands in the file, read whole in one go, and its lines
// by the rules of a DOS text file (ForEachTextLine), shown whole however long:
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
    ForEachTextLine(std::string_view(bytes_.get(), text_size_), on_line);
  }

  char* data() { return bytes_.get(); }
  std::size_t file_size() const { return file_size_; }  // all bytes read
  std::size_t text_size() const { return text_size_; }  // up to a Ctrl-Z

 private:
  struct Free {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<char, Free> bytes_;
  std::size_t file_size_ = 0;
  std::size_t text_size_ = 0;
};
