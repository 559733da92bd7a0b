#pragma once

// A fixed-size array that starts as zeros without touching its memory: the
// C library hands out fresh, already zero pages for a large calloc, so video
// memory a run never writes costs no page faults.

#include <cstddef>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace pc {

template <typename T>
class ZeroedBuffer {
 public:
  ZeroedBuffer() = default;
  explicit ZeroedBuffer(std::size_t count)
      : data_(static_cast<T*>(std::calloc(count, sizeof(T)))), size_(count) {
    if (data_ == nullptr && count != 0) throw std::bad_alloc();
  }

  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  void Clear() { ClearFirst(size_); }
  // Zeros the first `count` elements only.
  void ClearFirst(std::size_t count) { std::memset(data_.get(), 0, std::min(count, size_) * sizeof(T)); }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T[], Free> data_;
  std::size_t size_ = 0;
};

}  // namespace pc
