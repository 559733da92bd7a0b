#pragma once

#include <optional>
#include <string_view>

// Library headers of a forum library catalog: a line that starts with `[` and
// a digit and holds "Lib:" somewhere names the library of the lines after it.

constexpr std::size_t kMaxLibraryName = 79;

// The library a header names: the text after its first "Lib:", trimmed and
// cut to 79 characters (it may be empty). Nothing for any other line.
std::optional<std::string_view> LibraryOfHeader(std::string_view line);

// Whether `line` is a header naming another library than `current`: where
// the lines of a section stop going to its file. Most lines are told by
// their first character.
inline bool IsHeaderOfAnotherLibrary(std::string_view line, std::string_view current) {
  if (line.empty() || line[0] != '[') return false;
  std::optional<std::string_view> library = LibraryOfHeader(line);
  return library && *library != current;
}
