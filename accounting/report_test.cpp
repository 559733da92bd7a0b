/*
 * Pins the exact text that the report functions return, blanks included. The first two tests run
 * tables of values through DurationText and MoneyText. The other two fill a RunState by hand and
 * check single lines of ReportLines by their position, so a line added to or taken from the report
 * can move the indexes used here.
 */
#include "accounting/report.h"

#include <gtest/gtest.h>

namespace {

TEST(DurationText, DropsLeadingZerosAndShowsEveryHourDigit) {
  struct Case {
    Seconds seconds;
    const char* text;
  };
  // 99:59:59 is the last value below the 100-hour switch in ClockText, and 100:00:00 the first one
  // past it.
  const Case cases[] = {
      {0, "       0"},         {5, "       5"},         {65, "    1:05"},
      {600, "   10:00"},       {3600, " 1:00:00"},      {36000, "10:00:00"},
      {30 * 3600, "30:00:00"}, {99 * 3600 + 3599, "99:59:59"},
      {100 * 3600, "100:00:00"}, {256 * 3600 + 1, "256:00:01"}, {-1, "  :  :  "},
  };
  for (const Case& c : cases) EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
}

TEST(MoneyText, TwoDecimalsInSevenCharacters) {
  struct Case {
    double amount;
    const char* text;
  };
  const Case cases[] = {
      {12.8, "  12.80"},      {0, "   0.00"},       {1234.5, "1234.50"}, {12345.678, "12345.68"},
      {12.80 / 60, "   0.21"}, {0.125, "   0.13"},   {0.005, "   0.01"},  // 0.005 lies just above
      {2.675, "   2.67"},     // just below a half cent
      {-1.5, "  -1.50"},      {1e20, "100000000000000000000.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(MoneyText(c.amount), c.text) << c.amount;
}

TEST(ReportLines, ListsForumsTwoToALine) {
  RunState state;
  for (const char* name : {"ONE", "TWO", "THREE"}) {
    state.forum_usage.FindOrAdd(std::string_view(name), [&] { return ForumUsage{std::string_view(name), 65}; });
  }
  std::vector<std::string> lines = ReportLines(state);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 3], "Time by forum:");
  EXPECT_EQ(lines[lines.size() - 2], "  ONE                       1:05       TWO                       1:05");
  EXPECT_EQ(lines[lines.size() - 1], "  THREE                     1:05     ");
}

TEST(ReportLines, ALongHostNameShiftsItsLine) {
  RunState state;
  // 45 characters are three more than the name column holds, so the figures start three places
  // further right.
  state.hosts.entries.push_back({9600, std::string(45, 'N')});
  state.host_usage.FindOrAdd(std::int16_t{1}, [] {
    HostUsage usage;
    usage.host_number = 1;
    usage.prime_seconds = 60;
    usage.prime_rate = 60;
    return usage;
  });
  std::vector<std::string> lines = ReportLines(state);
  // Index 4 is the first host line, after two overall times, a blank and the heading; 5 is the
  // rule, 6 the totals and 7 the total cost.
  EXPECT_EQ(lines[4], "  " + std::string(45, 'N') + "    1:00    1.00         0    0.00");
  EXPECT_EQ(lines[7], "Total cost this log: $1.00");
}

}  // namespace
