/*
 * Trims and upper-cases text byte by byte, without regard to the C locale.
 */
#include "common/text.h"

#include <array>
#include <cstdint>

namespace {

// Upper case of the characters 80h to A5h of the PC code page.
constexpr std::array<std::uint8_t, 0xA6 - 0x80> kCaseMap = {
    0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49,
    0x49, 0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99,
    0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5};

// Without the cast, a signed char of 80h or more would be negative and count as a blank.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::string_view Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  // For text of blanks alone begin has reached end, and the view is empty.
  return text.substr(begin, end - begin);
}

char UpperCase(char c) {
  auto code = static_cast<unsigned char>(c);
  if (code >= 'a' && code <= 'z') return static_cast<char>(code - 32);
  // 81h reads entry 1, giving 9Ah; the range check keeps the index within the 38 entries.
  if (code >= 0x80 && code <= 0xA5) return static_cast<char>(kCaseMap[code - 0x80]);
  return c;
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperCase(c);
  return upper;
}
