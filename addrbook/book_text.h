#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/dos_text_file.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/file_mapping.h"

// bookord's book as it stands in the file, read whole in one go, and its lines
// by the rules of a DOS text file (ForEachTextLine), shown whole however long:
// the caller decides what of a long line counts.
//
// A regular file is mapped (privately: what the caller changes stays in
// this process) rather than copied into fresh memory. Should the file be cut
// short meanwhile, the vanished part reads as zeros instead of ending the
// program, and cut_short() says so; the caller finds the book changed as it
// would after a read.
class BookText {
 public:
  BookText() = default;
  BookText(const BookText&) = delete;
  BookText& operator=(const BookText&) = delete;

  // Reads the whole file from its start, or from its current position when
  // it cannot be mapped: room for the size it has now, more as it grows
  // meanwhile. kNotEnoughMemory when it does not fit.
  dos::Status Read(dos::File* file);

  // Calls on_line(line, slot) for each line of the text in order: `line`
  // shows the line without its line end; `slot` is its size with the line
  // end, the bytes from line.data() on that the caller may reuse.
  template <typename OnLine>
  void ForEachLine(OnLine&& on_line) {
    ForEachTextLine(std::string_view(data(), text_size_), on_line);
  }

  char* data() { return mapped_ != nullptr ? mapped_ : bytes_.get(); }
  std::size_t file_size() const { return file_size_; }  // all bytes read
  std::size_t text_size() const { return text_size_; }  // up to a Ctrl-Z
  bool cut_short() const;  // part of the mapped file vanished

  // Maps the whole file of `size` bytes; `*mapped` false when it cannot be
  // mapped.
  dos::Status Map(dos::File* file, std::size_t size, bool* mapped);

 private:
  struct Free {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<char, Free> bytes_;  // a file that is read
  dos::FileMapping mapping_;           // a file that is mapped
  char* mapped_ = nullptr;             // its bytes
  std::size_t file_size_ = 0;
  std::size_t text_size_ = 0;
};
