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
