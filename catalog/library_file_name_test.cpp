#include "catalog/library_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
  std::string catalog;
  // A std::string, not a char pointer, so that a case can hold a NUL.
  std::string library;
  std::string file;
};

TEST(LibraryFileNameTest, ExtensionIsLAndTheFirstThreeCharacters) {
  const NameCase cases[] = {
      {"FORUM.CAT", "3", "FORUM.L3"},
      {"forum.CAT", "12", "forum.L12"},
      {"FORUM.CAT", "123", "FORUM.L123"},
      {"FORUM.CAT", "1234", "FORUM.L123"},
      {"FORUM.CAT", "ABC", "FORUM.LABC"},
      {"FORUM.CAT", "Graphics", "FORUM.LGra"},
      {"FORUM.CAT", "", "FORUM.L"},
      {"FORUM.", "7", "FORUM.L7"},
      {"..\\CATS\\FORUM.CAT", "2", "..\\CATS\\FORUM.L2"},
      {"dir.x/forum.cat", "2", "dir.x/forum.L2"},
      {"dir.x/forum", "2", "dir.x/forum.L2"},
      // A UTF-8 name gives whole characters only; a DOS name its bytes.
      {"u.CAT", "\xC3\x91\xC3\x83x", "u.L\xC3\x91"},     // Ñ fits, Ã would not
      {"u.CAT", "a\xC3\x91x", "u.La\xC3\x91"},            // Ñ ends at the third byte
      {"u.CAT", "ab\xE2\x82\xAC", "u.Lab"},               // € would not fit
      {"u.CAT", "\xF0\x9F\x93\x9A" "Books", "u.L"},      // a four-byte character
      {"u.CAT", "\xE2\x82\xAC", "u.L\xE2\x82\xAC"},     // € alone fits whole
      {"u.CAT", "\xC3\x91\xC3\x83\xFF", "u.L\xC3\x91\xC3"},  // not UTF-8: three bytes
      {"u.CAT", "\xA5\xC7\x80x", "u.L\xA5\xC7\x80"},     // PC code page
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.catalog + " / " + c.library);
    EXPECT_EQ(LibraryFileName(c.catalog, c.library), c.file);
  }
}

TEST(LibraryFileNameTest, CharactersThatLeadElsewhereAreReplaced) {
  // Separators are replaced before runs of dots: "..\" gives "L..\", then "L.._", then "L___".
  const NameCase cases[] = {
      {"FORUM.CAT", "..\\..\\etc", "FORUM.L___"},
      {"FORUM.CAT", "../x", "FORUM.L___"},
      {"FORUM.CAT", "/et", "FORUM.L_et"},
      {"FORUM.CAT", "a\\b", "FORUM.La_b"},
      {"FORUM.CAT", "C:\\", "FORUM.LC__"},
      {"FORUM.CAT", "..", "FORUM.L__"},
      {"FORUM.CAT", "x..", "FORUM.Lx__"},
      {"FORUM.CAT", "...", "FORUM.L___"},
      {"FORUM.CAT", std::string("a\0b", 3), "FORUM.La_b"},
      {"sub/FORUM.CAT", "/..", "sub/FORUM.L___"},
      // A single dot cannot leave the directory: it stays.
      {"FORUM.CAT", ".5", "FORUM.L.5"},
      {"FORUM.CAT", "1.2", "FORUM.L1.2"},
      // Only the first three characters reach the name at all.
      {"FORUM.CAT", "abc/../../x", "FORUM.Labc"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.catalog + " / " + c.library);
    EXPECT_EQ(LibraryFileName(c.catalog, c.library), c.file);
  }
}

// The remembered names are the names made afresh, also for libraries that
// share their first characters or differ only after them.
TEST(LibraryFileNameTest, RememberedNamesAreTheNamesMadeAfresh) {
  LibraryFileNames names("DIR/FORUM.CAT");
  const std::string libraries[] = {"1", "12", "123", "1234", "12", "1", "", "A", "a", "..\\X",
                                   std::string("\0b", 2), std::string("b\0", 2), "b", "1", "1239",
                                   "\xC3\x91\xC3\x83x", "\xC3\x91", "\xC3\x91\xC3\x83\xFF", "\xC3\x91\xC3"};
  for (int round = 0; round < 2; ++round) {
    for (const std::string& library : libraries) {
      EXPECT_EQ(names.Of(library), LibraryFileName("DIR/FORUM.CAT", library)) << library;
    }
  }
}

}  // namespace
