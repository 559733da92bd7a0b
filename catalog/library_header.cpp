/*
 * Checks the two leading characters before searching for the marker; trimming comes before the
 * cut, so leading blanks take none of the 79 characters.
 */
#include "catalog/library_header.h"

#include "common/text.h"

std::optional<std::string_view> LibraryOfHeader(std::string_view line) {
  if (line.size() < 2 || line[0] != '[' || line[1] < '0' || line[1] > '9') return std::nullopt;
  constexpr std::string_view kMarker = "Lib:";
  std::size_t marker = line.find(kMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(marker + kMarker.size())).substr(0, kMaxLibraryName);
}
