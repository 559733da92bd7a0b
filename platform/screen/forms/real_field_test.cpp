/*
 * Checks the conversions through tables of cases, then the range check of a bound variable. Each
 * table row is one expectation, and the failure message names the row's input. The last test works
 * on one variable in sequence, so its order matters.
 */
#include "platform/screen/forms/real_field.h"

#include <gtest/gtest.h>

#include <optional>

namespace forms {
namespace {

struct ShowCase {
  const char* picture;
  double value;
  const char* text;
};

// Two rows depend on rounding: -0.001 becomes zero and loses its sign, and 999.996 overflows only
// once rounded.
TEST(RealField, ShowsValuesInThePicture) {
  const ShowCase cases[] = {
      {"###.##", 6.0, "  6.00"},     {"###.##", 0.3, "  0.30"},      {"###.##", 12.5, " 12.50"},
      {"###.##", 22.5, " 22.50"},    {"###.##", 999.99, "999.99"},   {"###.##", 0.005, "  0.01"},
      {"###.##", 2.675, "  2.67"},   // the nearest double lies below 2.675
      {"###.##", -5, " -5.00"},      {"###.##", -99.99, "-99.99"},   {"###.##", -0.001, "  0.00"},
      {"###.##", 999.996, "***.**"}, {"###.##", 1000, "***.**"},     {"###.##", -100, "***.**"},
      {"###.##", 1.5e38, "***.**"},  {"##", 7.6, " 8"},              {"#.###", 0.1234, "0.123"},
  };
  for (const ShowCase& c : cases) EXPECT_EQ(ShowReal(c.value, Picture(c.picture)), c.text) << c.value;
}

struct ParseCase {
  const char* text;
  std::optional<double> value;
};

// Blanks may follow the whole digits, so "12 .5 " is 12.5, but may not split them, so "1 2.00" is
// refused.
TEST(RealField, ReadsWhatTheUserTyped) {
  const ParseCase cases[] = {
      {"  6.00", 6.0},    {" 12.50", 12.5},   {"12 .5 ", 12.5},   {"   .5 ", 0.5},     {"   .  ", 0.0},
      {"-5 .  ", -5.0},   {" -5.25", -5.25},  {"  -.5 ", -0.5},   {"123.45", 123.45}, {"  0.30", 0.3},
      {"  -.  ", std::nullopt},  // a sign alone
      {"1 2.00", std::nullopt},  {"- 1.00", std::nullopt}, {" 1-.00", std::nullopt},
      {"--1.00", std::nullopt},  {"  1. 5", std::nullopt}, {"  1.5", std::nullopt},  // too short
  };
  Picture picture("###.##");
  for (const ParseCase& c : cases) EXPECT_EQ(ParseReal(c.text, picture), c.value) << '"' << c.text << '"';
}

TEST(RealField, TakesOnlyValuesInItsRange) {
  double variable = 6.0;
  RealBinding binding(&variable, Picture("###.##"), 0, 100);
  EXPECT_EQ(binding.Show(), "  6.00");
  // Three ways to be refused: above the maximum, below the minimum, and not a number.
  EXPECT_FALSE(binding.Take("123.45"));
  EXPECT_FALSE(binding.Take(" -1.00"));
  EXPECT_FALSE(binding.Take("  x.00"));
  // Still the starting value, so none of the refusals wrote to it.
  EXPECT_EQ(variable, 6.0);
  EXPECT_TRUE(binding.Take(" 50.25"));
  EXPECT_EQ(variable, 50.25);
}

}  // namespace
}  // namespace forms
