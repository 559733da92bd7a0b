/*
 * Loads a whole book into memory and finds where its text ends. Read asks for the file's size and
 * tries Map first; when that gives no mapping it fills a heap buffer until a read returns nothing.
 * Either way the text stops before the first Ctrl-Z, while the file size still counts the bytes
 * after it.
 */
#include "addrbook/book_text.h"

#include <cstring>

#include "common/dos_text_file.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/memory_advice.h"

bool BookText::cut_short() const { return mapping_.cut_short(); }

dos::Status BookText::Map(dos::File* file, std::size_t size, bool* mapped) {
  dos::Status status = mapping_.Map(*file, size, mapped);
  // Without a mapping the members stay as they were, and data() goes on to use the heap buffer.
  if (*mapped) {
    mapped_ = mapping_.data();
    file_size_ = size;
  }
  return status;
}

dos::Status BookText::Read(dos::File* file) {
  std::uint64_t size = 0;
  dos::Status status = file->Size(&size);
  if (!status.ok()) return status;
  bool mapped = false;
  status = Map(file, static_cast<std::size_t>(size), &mapped);
  if (!status.ok()) return status;
  if (mapped) {
    const void* ctrl_z = std::memchr(mapped_, kCtrlZ, file_size_);
    text_size_ = ctrl_z != nullptr ? static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - mapped_) : file_size_;
    return {};
  }
  // One byte more than the file holds, to see its end without growing.
  std::size_t capacity = static_cast<std::size_t>(size) + 1;
  std::size_t filled = 0;
  bytes_.reset(static_cast<char*>(std::malloc(capacity)));
  if (bytes_ == nullptr) return dos::Status{dos::kNotEnoughMemory};
  dos::AdviseHugePages(bytes_.get(), capacity);
  while (true) {
    // A full buffer must grow before the next read: a request for zero bytes would look like the
    // end of the file.
    if (filled == capacity) {
      // The file grew while it was read.
      std::size_t grown = capacity + capacity / 2 + 4096;
      char* bigger = static_cast<char*>(std::realloc(bytes_.get(), grown));
      if (bigger == nullptr) return dos::Status{dos::kNotEnoughMemory};
      // After a successful realloc the old pointer is no longer valid, so it is let go without
      // being freed; on failure the old block still belongs to bytes_.
      bytes_.release();
      bytes_.reset(bigger);
      capacity = grown;
    }
    std::size_t got = 0;
    status = file->Read(bytes_.get() + filled, capacity - filled, &got);
    if (!status.ok()) return status;
    if (got == 0) break;
    filled += got;
  }
  file_size_ = filled;
  const void* ctrl_z = std::memchr(bytes_.get(), kCtrlZ, filled);
  text_size_ = ctrl_z != nullptr ? static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - bytes_.get()) : filled;
  return {};
}
