#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Where the lines of a library go: a file beside the catalog, named after it,
// with "L" and the first three bytes of the library as its extension; of a
// name that is UTF-8 throughout, only the characters that fit whole in those
// three bytes.
//
// The library comes from the catalog, so its characters must not move the file
// elsewhere: in the extension, `\`, `/`, `:` (a drive), NUL (which would cut
// the name short) and every dot of a run of two or more dots (`..`) become
// kReplacementCharacter. So library "..\X" of FORUM.CAT writes FORUM.L___.

constexpr char kReplacementCharacter = '_';

// "L" and the first three bytes of `library` (whole characters of a UTF-8
// name), made safe as above.
std::string LibraryExtension(std::string_view library);

// The library file of `library` for the catalog at `catalog_path`.
std::string LibraryFileName(std::string_view catalog_path, std::string_view library);

// The library file names of one catalog, each made once: a catalog that
// mixes its libraries names the same few over and over, and a name depends
// only on the first three characters of the library.
class LibraryFileNames {
 public:
  explicit LibraryFileNames(std::string catalog_path) : catalog_path_(std::move(catalog_path)) {}

  // The number of the file name of `library` (counted from 0 in the order
  // the names were first asked for), the same for every library that gets
  // the same name this way.
  std::size_t Number(std::string_view library);
  // LibraryFileName(catalog path, library) for the library Number was given.
  const std::string& Name(std::size_t number) const { return names_[number]; }
  const std::string& Of(std::string_view library) { return Name(Number(library)); }

 private:
  std::string catalog_path_;
  std::vector<std::string> names_;
  // Open addressing by the library's first characters (a catalog asks at
  // every section): per slot the key, 0 for none, and the number.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> numbers_ =
      std::vector<std::pair<std::uint32_t, std::uint32_t>>(64);
  void Grow();  // doubles the table
};
