#pragma once

#include <cstdint>

#include "platform/dos/dos_file.h"

// Asks the disk to start writing a long output every few megabytes, so that
// the sync before the program reports success finds little left to write and
// the disk works while the program still reads and converts.
class WriteBackPacer {
 public:
  static constexpr std::uint64_t kStep = std::uint64_t{8} << 20;

  explicit WriteBackPacer(dos::File* file) : file_(file) {}

  // `size` more bytes were written to the file.
  void Wrote(std::uint64_t size) {
    pending_ += size;
    if (pending_ < kStep) return;
    file_->StartWriteBack();
    pending_ = 0;
  }

 private:
  dos::File* file_;
  std::uint64_t pending_ = 0;
};
