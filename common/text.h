#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Trimming and upper-casing as every program does them.

// Removes the characters 0 to 32 (controls and the blank) from both ends.
std::string_view Trim(std::string_view text);

// a to z become A to Z; 80h to A5h go through the built-in country case map;
// everything else stays.
char UpperCase(char c);
std::string UpperCase(std::string_view text);

// The length of the UTF-8 character at the start of `text` (its shortest
// form, no surrogate, at most U+10FFFF), with its code point in `*code`; 0
// when the bytes there do not make one (or `text` is empty).
std::size_t Utf8CharacterAt(std::string_view text, char32_t* code);

// True when all of `text` is UTF-8 characters.
bool IsUtf8(std::string_view text);

// The PC's character (code page 437) for a byte from 80h up, in UTF-8: 82h
// is U+00E9, E1h is U+00DF.
std::string_view PcCharacter(unsigned char byte);

// Characters that would steer a terminal or the direction of the text rather
// than show: the C1 controls and the bidirectional embeddings, overrides and
// isolates.
bool IsSteeringCharacter(char32_t code);

// A text from a DOS file as UTF-8: as it is when it is UTF-8 throughout,
// else each byte from 80h up read as its PC character; bytes below 80h stay.
std::string TextAsUtf8(std::string_view text);

// `text` cut to at most `limit` bytes. A text that is UTF-8 throughout is cut
// before the character that would not fit whole; any other text (a DOS text
// of the PC code page) at `limit` bytes.
std::string_view CutToBytes(std::string_view text, std::size_t limit);
