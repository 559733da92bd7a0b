#pragma once

#include <string>
#include <string_view>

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
