#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/counted_string.h"

// A Telvo reply file is messages one after another, with no file header and
// nothing between them: a header line, the body lines (each with CR LF), and
// the end marker.

struct ReplyHeader {
  CountedString<20> kind;    // "REP 123" for a reply, else "COMP" or "MAIL"
  CountedString<10> flags;   // "UNF" and "PRI", separated by blanks
  CountedString<60> text1;   // the head line up to its first ';', untrimmed
  CountedString<40> text2;   // the head line after that ';', trimmed
  CountedString<3> number;   // from the first digit of the options line on
};

// Closes every message: CCh "EOM" B9h, then two line ends.
inline constexpr std::string_view kEndMarker{"\xCC" "EOM" "\xB9\r\n\r\n", 9};

// The header line has at most 140 bytes: five fields, their separators and CR LF.
inline constexpr std::size_t kLongestHeaderLine = 1 + 20 + 1 + 10 + 1 + 60 + 1 + 40 + 1 + 3 + 2;

// ";kind;flags;text1;text2;number" followed by CR LF.
std::string FormatHeaderLine(const ReplyHeader& header);
// The same into `out`, which has room for kLongestHeaderLine bytes; returns
// its size.
std::size_t WriteHeaderLine(const ReplyHeader& header, char* out);
