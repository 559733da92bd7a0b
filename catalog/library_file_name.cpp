#include "catalog/library_file_name.h"

#include "common/file_names.h"

namespace {

bool LeadsElsewhere(char c) { return c == '\\' || c == '/' || c == ':' || c == '\0'; }

}  // namespace

std::string LibraryExtension(std::string_view library) {
  std::string extension = "L" + std::string(library.substr(0, 3));
  for (char& c : extension) {
    if (LeadsElsewhere(c)) c = kReplacementCharacter;
  }
  for (std::size_t i = 0; i + 1 < extension.size(); ++i) {
    if (extension[i] != '.' || extension[i + 1] != '.') continue;
    std::size_t end = i;
    while (end < extension.size() && extension[end] == '.') extension[end++] = kReplacementCharacter;
    i = end;
  }
  return extension;
}

std::string LibraryFileName(std::string_view catalog_path, std::string_view library) {
  return ReplaceExtension(catalog_path, LibraryExtension(library));
}

const std::string& LibraryFileNames::Of(std::string_view library) {
  // The length and up to three characters, NUL included, tell names apart.
  std::string_view start = library.substr(0, 3);
  std::uint32_t key = static_cast<std::uint32_t>(start.size()) << 24;
  for (std::size_t i = 0; i < start.size(); ++i) {
    key |= static_cast<std::uint32_t>(static_cast<unsigned char>(start[i])) << (16 - 8 * i);
  }
  auto [name, added] = names_.try_emplace(key);
  if (added) name->second = LibraryFileName(catalog_path_, start);
  return name->second;
}
