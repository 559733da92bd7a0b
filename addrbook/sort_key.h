#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The key bookord sorts an entry by: the surname, that is the last word of the
// name, upper-cased, with a bracketed tail such as "(home)" left out, padded
// with blanks to 40 characters. Keys compare byte by byte as unsigned values.

constexpr std::size_t kSortKeySize = 40;
using SortKeyBytes = std::array<unsigned char, kSortKeySize>;

SortKeyBytes SortKey(std::string_view name);
