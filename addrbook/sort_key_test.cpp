#include "addrbook/sort_key.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Key(std::string_view name) {
  SortKeyBytes key = SortKey(name);
  return std::string(key.begin(), key.end());
}

std::string Padded(std::string word) { return word + std::string(40 - word.size(), ' '); }

TEST(SortKeyTest, LastWordUpperCasedWithoutBracketedTail) {
  struct Row {
    std::string name, key;
  } rows[] = {
      {"Zed Abel", "ABEL"},
      {"Ann Zed", "ZED"},
      {"mary smith (home)", "SMITH"},
      {"John Smith", "SMITH"},
      {"van Dyke", "DYKE"},
      {"  Ann   Lee \t", "LEE"},
      {"Smith", "SMITH"},
      {"Jo Smith [work)", "SMITH"},  // brackets are not matched by kind
      {"Jo Smith {x}", "SMITH"},
      {"Jo Smith ((x))", "SMITH"},
      {"Jo Smith (a) (b)", "(A)"},   // only the last tail goes
      {"Jo (Smith)", "JO"},
      {"(Smith)", ""},  // nothing is left before the bracket
      {"Bob)", ""},                  // no opening bracket at all
      {"", ""},
      {"Jo M\x81ller", "M\x9ALLER"},  // the country case map
      {"Jo Smith-Jones", "SMITH-JONES"},
      {"Jo\tSmith", "JO\tSMITH"},  // only a blank separates words
      {"X " + std::string(40, 'w'), std::string(40, 'W')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Key(row.name), Padded(row.key));
  }
}

TEST(SortKeyTest, AnEmptyKeyComesBeforeEveryLetter) {
  EXPECT_LT(SortKey("Bob)"), SortKey("Al A"));
  EXPECT_LT(SortKey("Zed Abel"), SortKey("Ann Zed"));
}

}  // namespace
