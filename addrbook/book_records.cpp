#include "addrbook/book_records.h"

#include <new>

namespace {

std::uint64_t BigEndian(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

BookRecord BookLines::Add(std::string_view line) {
  const std::size_t place = text_.size();
  if (place >= kLongKey) throw std::bad_alloc();
  text_.push_back('\0');
  AppendNormalisedLine(line, &text_);
  const std::size_t size = text_.size() - place - 1;  // at most 255
  text_[place] = static_cast<char>(size);
  text_.append("\r\n");

  // The written line starts with the trimmed name, which has the same key.
  std::string_view written = std::string_view(text_).substr(place + 1, size);
  SortKeyBytes key = SortKey(written.substr(0, written.find(kFieldSeparator)));
  BookRecord record;
  record.key_head[0] = BigEndian(key.data());
  record.key_head[1] = BigEndian(key.data() + 8);
  record.place = place;
  if (std::memcmp(key.data() + kHeadSize, blank_tail_, kTailSize) != 0) {
    record.place |= kLongKey;
    text_.append(reinterpret_cast<const char*>(key.data() + kHeadSize), kTailSize);
  }
  return record;
}
