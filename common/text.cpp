/*
 * Trims, upper-cases, measures and cuts text byte by byte, and turns PC code page bytes into
 * UTF-8. Utf8CharacterAt is the decoder that IsUtf8 steps through a text with. CutToBytes and
 * TextAsUtf8 take that answer for the whole text, so a single malformed byte makes them treat all
 * of it as one-byte characters. Trim and CutToBytes return views into their argument, which must
 * outlive the result.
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

// Without the cast, bytes from 80h up would be negative where char is signed, and accented letters
// would be trimmed as controls.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::string_view Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  // For a text of blanks only, begin has already reached end, so this is an empty view.
  return text.substr(begin, end - begin);
}

char UpperCase(char c) {
  auto code = static_cast<unsigned char>(c);
  if (code >= 'a' && code <= 'z') return static_cast<char>(code - 32);
  // 81h takes entry 1 of the map, 9Ah. Some letters lose their accent, as 82h becomes 45h (E), so
  // the mapping cannot be undone.
  if (code >= 0x80 && code <= 0xA5) return static_cast<char>(kCaseMap[code - 0x80]);
  return c;
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperCase(c);
  return upper;
}

// `*code` is written only on success; when the result is 0 it keeps the caller's value.
std::size_t Utf8CharacterAt(std::string_view text, char32_t* code) {
  if (text.empty()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  // This check comes before any later byte is read, so byte(1) to byte(length - 1) are in range
  // below.
  if (length == 0 || text.size() < length) return 0;
  // The second byte's range rules out overlong forms, surrogates and code
  // points above U+10FFFF.
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(1) < low || byte(1) > high) return 0;
  // The mask drops the length bits of the lead byte. For C3h BCh it is 1Fh, leaving 3; the loop
  // then makes (3 << 6) | 3Ch = FCh.
  char32_t value = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  *code = value;
  return length;
}

bool IsUtf8(std::string_view text) {
  char32_t code = 0;
  for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
    length = Utf8CharacterAt(text.substr(at), &code);
    // Leaving here also keeps the loop from standing still, since a length of 0 would never
    // advance `at`.
    if (length == 0) return false;
  }
  return true;
}

std::string_view CutToBytes(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  if (!IsUtf8(text)) return text.substr(0, limit);
  // text[cut] is the first byte dropped, and it exists because the text is longer than limit.
  // While it is a continuation byte, the cut splits a character and moves back. With "ab", E2h 82h
  // ACh, "cd" and limit 4, it goes from 4 to 2, leaving "ab".
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

namespace {

// The PC's characters for the bytes 80h-FFh (code page 437), in UTF-8.
constexpr const char* kPcCharacters[128] = {
    "\u00C7", "\u00FC", "\u00E9", "\u00E2", "\u00E4", "\u00E0", "\u00E5", "\u00E7",
    "\u00EA", "\u00EB", "\u00E8", "\u00EF", "\u00EE", "\u00EC", "\u00C4", "\u00C5",
    "\u00C9", "\u00E6", "\u00C6", "\u00F4", "\u00F6", "\u00F2", "\u00FB", "\u00F9",
    "\u00FF", "\u00D6", "\u00DC", "\u00A2", "\u00A3", "\u00A5", "\u20A7", "\u0192",
    "\u00E1", "\u00ED", "\u00F3", "\u00FA", "\u00F1", "\u00D1", "\u00AA", "\u00BA",
    "\u00BF", "\u2310", "\u00AC", "\u00BD", "\u00BC", "\u00A1", "\u00AB", "\u00BB",
    "\u2591", "\u2592", "\u2593", "\u2502", "\u2524", "\u2561", "\u2562", "\u2556",
    "\u2555", "\u2563", "\u2551", "\u2557", "\u255D", "\u255C", "\u255B", "\u2510",
    "\u2514", "\u2534", "\u252C", "\u251C", "\u2500", "\u253C", "\u255E", "\u255F",
    "\u255A", "\u2554", "\u2569", "\u2566", "\u2560", "\u2550", "\u256C", "\u2567",
    "\u2568", "\u2564", "\u2565", "\u2559", "\u2558", "\u2552", "\u2553", "\u256B",
    "\u256A", "\u2518", "\u250C", "\u2588", "\u2584", "\u258C", "\u2590", "\u2580",
    "\u03B1", "\u00DF", "\u0393", "\u03C0", "\u03A3", "\u03C3", "\u00B5", "\u03C4",
    "\u03A6", "\u0398", "\u03A9", "\u03B4", "\u221E", "\u03C6", "\u03B5", "\u2229",
    "\u2261", "\u00B1", "\u2265", "\u2264", "\u2320", "\u2321", "\u00F7", "\u2248",
    "\u00B0", "\u2219", "\u00B7", "\u221A", "\u207F", "\u00B2", "\u25A0", "\u00A0"};

}  // namespace

// Bytes below 80h give an empty view, so a caller must copy those itself, as TextAsUtf8 does.
std::string_view PcCharacter(unsigned char byte) { return byte >= 0x80 ? kPcCharacters[byte - 0x80] : ""; }

bool IsSteeringCharacter(char32_t code) {
  return (code >= 0x80 && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

std::string TextAsUtf8(std::string_view text) {
  if (IsUtf8(text)) return std::string(text);
  std::string utf8;
  // Only a first estimate: some characters take three bytes, such as 9Eh, and the string then
  // grows as needed.
  utf8.reserve(text.size() * 2);
  for (char c : text) {
    auto code = static_cast<unsigned char>(c);
    if (code < 0x80) utf8 += c;
    else utf8 += PcCharacter(code);
  }
  return utf8;
}
