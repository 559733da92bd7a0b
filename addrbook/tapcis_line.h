#pragma once

#include <cstddef>
#include <string_view>

#include "addrbook/address_entry.h"

// A line of a TAPCIS address book (USERID.CIS): a name, blanks, an address,
// and optionally `|` and a comment. The address is a numeric user ID at the
// end of the line, such as 123,456 or [123,456], or a gateway address from a
// `>` on, such as >MAILHUB:555-123.

constexpr std::size_t kWrapMargin = 40;

struct WrappedText {
  std::string_view line;  // at most 40 characters, broken at a blank where there is one
  std::string_view rest;  // what follows, from its first non-blank; may be empty
};

// Breaks a text longer than the margin at the last blank before the word that
// runs past it; a single word longer than the margin is cut at the margin.
WrappedText WordWrap(std::string_view text);

// Spreads a comment over comment1 to comment3 of the entry; what does not fit
// in three lines is lost.
void SplitComment(std::string_view comment, AddressEntry* entry);

// The entry for a TAPCIS line that is already trimmed and not empty.
AddressEntry ConvertTapcisLine(std::string_view line);
