/*
 * Runs tables of lines through both header functions: one for the name found, one for the decision
 * to stop. The expected name is an optional, which keeps a header with an empty name apart from a
 * line that is no header.
 */
#include "catalog/library_header.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct HeaderCase {
  std::string line;
  std::optional<std::string> library;
};

TEST(LibraryOfHeaderTest, RecognisesHeadersAndTheirLibrary) {
  const HeaderCase cases[] = {
      {"[70001,101] Lib: 3", "3"},
      {"[7] Lib:  12  ", "12"},
      {"[0]Lib:ABC", "ABC"},
      {"[1] Lib:\t Graphics and sound \r\x1f", "Graphics and sound"},
      {"[1] Lib: 2 Lib: 5", "2 Lib: 5"},  // the first "Lib:" counts
      {"[1] Lib:", ""},
      {"[1] Lib:    ", ""},
      {"[9 no brackets closed Lib: x", "x"},
      {"[A] Lib: 2", std::nullopt},
      {" [1] Lib: 2", std::nullopt},
      {"[1] lib: 2", std::nullopt},  // letter case matters
      {"[1] LIB: 2", std::nullopt},
      {"[1] Lib 2", std::nullopt},
      {"[", std::nullopt},
      {"[5", std::nullopt},
      {"", std::nullopt},
      {"Lib: 4", std::nullopt},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<std::string_view> library = LibraryOfHeader(c.line);
    // Ends the test when just one side has a value, so the comparison below never reads an empty
    // optional.
    ASSERT_EQ(library.has_value(), c.library.has_value());
    if (library) {
      EXPECT_EQ(*library, *c.library);
    }
  }
}

TEST(LibraryOfHeaderTest, CutsTheLibraryTo79Characters) {
  std::string name(100, 'n');
  // Index 78 is the 79th character, the last one kept, so a cut one character short loses the 'e'.
  name[78] = 'e';
  const std::string line = "[2] Lib: " + name;
  std::optional<std::string_view> library = LibraryOfHeader(line);
  ASSERT_TRUE(library.has_value());
  EXPECT_EQ(*library, name.substr(0, 79));
}

TEST(IsHeaderOfAnotherLibraryTest, StopsOnlyAtHeadersOfOtherLibraries) {
  const struct {
    std::string line;
    bool stops;
  } cases[] = {
      {"[1] Lib: 2", true},    {"[1] Lib:", true},          {"[1] Lib:  7 ", false},
      {"[2] Lib: 77", true},   {"[9] no marker", false},    {"[A] Lib: 2", false},
      {" [1] Lib: 2", false},  {"", false},                 {"plain Lib: 2", false},
  };
  // With "7" as the current library, "77" shows that whole names are compared, not their
  // beginnings.
  for (const auto& c : cases) EXPECT_EQ(IsHeaderOfAnotherLibrary(c.line, "7"), c.stops) << c.line;
}

}  // namespace
