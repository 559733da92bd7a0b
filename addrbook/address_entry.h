#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/counted_string.h"

// The address book ADDRBOOK.DB: a DOS text file with one entry per line, five
// fields separated by `;` and no quoting. Both bookimp and bookord read and
// write it through the two conversions below.

constexpr char kFieldSeparator = ';';
constexpr std::size_t kEntryFieldCount = 5;
constexpr std::size_t kNameCapacity = 40;
constexpr std::size_t kAddressCapacity = 132;
constexpr std::size_t kCommentCapacity = 40;
constexpr std::size_t kMaxEntryLine = 255;

// One entry as held in memory. A fresh entry has every field empty.
struct AddressEntry {
  CountedString<kNameCapacity> name;        // the surname is its last word
  CountedString<kAddressCapacity> address;  // a user ID such as 123,456, or >GATEWAY:...
  CountedString<kCommentCapacity> comment1;
  CountedString<kCommentCapacity> comment2;
  CountedString<kCommentCapacity> comment3;

  bool operator==(const AddressEntry& other) const = default;
};

// Splits a line (already trimmed, not empty) into the five fields, each cut
// to its capacity. Blanks next to the separators stay; text after a fifth
// separator is ignored.
AddressEntry ParseEntry(std::string_view line);

// The line for an entry, without its CR LF: the trimmed fields joined by `;`,
// cut to 255 characters.
std::string FormatEntry(const AddressEntry& entry);

// Room that NormaliseEntryLine needs: every field full and four separators.
constexpr std::size_t kNormaliseRoom =
    kNameCapacity + kAddressCapacity + 3 * kCommentCapacity + kEntryFieldCount - 1;

// Writes FormatEntry(ParseEntry(line)) to `out` (kNormaliseRoom bytes) in one
// pass over the line, without building the entry, and returns its size: for
// rewriting a large book quickly.
std::size_t NormaliseEntryLine(std::string_view line, char* out);

// True when `line` is already FormatEntry(ParseEntry(line)): five fields,
// none longer than its capacity or with blanks at its ends, at most 255
// characters. `*name_size` (when given) is then the size of the name.
bool IsPlainEntryLine(std::string_view line, std::size_t* name_size = nullptr);
