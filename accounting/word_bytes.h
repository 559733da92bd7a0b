#pragma once

// Unaligned loads of a few bytes as one number, for reading short texts a
// word at a time.

#include <cstdint>
#include <cstring>

inline std::uint64_t Load8(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

inline std::uint32_t Load4(const char* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}
