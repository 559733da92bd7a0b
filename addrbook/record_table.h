#pragma once

#include <cstddef>
#include <cstdlib>
#include <type_traits>

// A growing array of small plain records in one block of memory. It grows
// with realloc, which for a large block moves its pages rather than copying
// them, so growing never holds the old and the new table at once.
template <typename Record>
class RecordTable {
  static_assert(std::is_trivially_copyable_v<Record>, "records are moved as bytes");

 public:
  RecordTable() = default;
  RecordTable(const RecordTable&) = delete;
  RecordTable& operator=(const RecordTable&) = delete;
  ~RecordTable() { std::free(data_); }

  // False, with nothing changed, when there is no memory for one more.
  bool PushBack(const Record& record) {
    if (size_ == capacity_ && !Grow()) return false;
    data_[size_++] = record;
    return true;
  }
  void Release() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

  Record* data() { return data_; }
  const Record& operator[](std::size_t i) const { return data_[i]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  bool Grow() {
    std::size_t capacity = capacity_ < 1024 ? 1024 : capacity_ + capacity_ / 2;
    if (capacity > static_cast<std::size_t>(-1) / sizeof(Record)) return false;
    void* grown = std::realloc(data_, capacity * sizeof(Record));
    if (grown == nullptr) return false;
    data_ = static_cast<Record*>(grown);
    capacity_ = capacity;
    return true;
  }

  Record* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
