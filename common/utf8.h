#pragma once

// UTF-8 as Linux programs expect it, and the PC's code page for bytes that
// are not.

#include <cstddef>
#include <string>
#include <string_view>

// The length of the well-formed UTF-8 character at the start of `text` (1 to
// 4), or 0 when `text` is empty or does not start with one (a stray
// continuation byte, an overlong form, a surrogate, a code point above
// U+10FFFF, a character cut short).
std::size_t Utf8CharacterLength(std::string_view text);

bool IsValidUtf8(std::string_view text);

// A text from a DOS file as UTF-8: as it is when its bytes are valid UTF-8,
// else each byte from 80h up read as its character in code page 437 (82h is
// U+00E9, E1h is U+00DF); bytes below 80h stay.
std::string TextAsUtf8(std::string_view text);
