#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos/dos_file.h"

namespace dos {

// A file for a program's own scratch data: unnamed in the temporary folder
// ($TMPDIR, else /tmp), so that nothing is left behind however the run ends.
// Results in DOS status codes; a full disk is a short write (160).
class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile() { Close(); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  Status Open();
  // Adds `bytes` at the end.
  Status Append(std::string_view bytes);
  // Reads up to `size` bytes at `offset`; `*got` is 0 at the end.
  Status ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* got) const;
  std::uint64_t size() const { return size_; }
  bool is_open() const { return fd_ >= 0; }
  void Close();

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace dos
