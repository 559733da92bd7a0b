#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// Where the lines of a library go: a file beside the catalog, named after it,
// with "L" and the first three characters of the library as its extension.
//
// The library comes from the catalog, so its characters must not move the file
// elsewhere: in the extension, `\`, `/`, `:` (a drive), NUL (which would cut
// the name short) and every dot of a run of two or more dots (`..`) become
// kReplacementCharacter. So library "..\X" of FORUM.CAT writes FORUM.L___.

constexpr char kReplacementCharacter = '_';

// "L" and the first three characters of `library`, made safe as above.
std::string LibraryExtension(std::string_view library);

// The library file of `library` for the catalog at `catalog_path`.
std::string LibraryFileName(std::string_view catalog_path, std::string_view library);

// The library file names of one catalog, each made once: a catalog that
// mixes its libraries names the same few over and over, and a name depends
// only on the first three characters of the library.
class LibraryFileNames {
 public:
  explicit LibraryFileNames(std::string catalog_path) : catalog_path_(std::move(catalog_path)) {}

  // LibraryFileName(catalog path, library); valid until the next call.
  const std::string& Of(std::string_view library);

 private:
  std::string catalog_path_;
  std::unordered_map<std::uint32_t, std::string> names_;  // by the library's first characters
};
