#pragma once

#include <cstddef>

#include "platform/dos/dos_file.h"

namespace dos {

// A regular file mapped whole into memory, privately: what the caller
// changes stays in this process (a page is copied when first written; until
// then it shows the file as it is). Should the file be cut short meanwhile,
// the vanished part reads as zeros instead of ending the program (SIGBUS),
// and cut_short() says so. One file is mapped at a time in a process.
class FileMapping {
 public:
  FileMapping() = default;
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  ~FileMapping();

  // Maps the `size` bytes of `file`; `*mapped` false (and no failure) when
  // it cannot be mapped: not a regular file, empty, another file mapped.
  // Mapping reads the file: a read for the fault seam.
  Status Map(const File& file, std::size_t size, bool* mapped);
  char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool cut_short() const;

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace dos
