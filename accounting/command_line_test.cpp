#include "accounting/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(DefaultLogName, NamesTheMonthsLog) {
  EXPECT_EQ(DefaultLogName({1992, 3, 14}), "Mar-92.LOG");
  EXPECT_EQ(DefaultLogName({2005, 1, 31}), "Jan-05.LOG");
  EXPECT_EQ(DefaultLogName({2026, 12, 1}), "Dec-26.LOG");
}

TEST(ReadCommandLine, SwitchesAndNames) {
  struct Case {
    std::vector<std::string_view> words;
    Command command;
    const char* log_name;
  };
  const Case cases[] = {
      {{}, Command::kReport, "Mar-92.LOG"},
      {{"feb-92"}, Command::kReport, "FEB-92.LOG"},
      {{"..\\old\\feb-92"}, Command::kReport, "..\\OLD\\FEB-92.LOG"},
      {{"-r"}, Command::kEditRates, ""},
      {{"feb-92", "/Rates", "?"}, Command::kEditRates, ""},
      {{"?x", "/R"}, Command::kSyntaxHelp, ""},
      {{"/x", "", "-"}, Command::kReport, "Mar-92.LOG"},
      {{"\x84x"}, Command::kReport, "\x8EX.LOG"},  // the country case map
  };
  for (const Case& c : cases) {
    CommandLine line = ReadCommandLine(c.words, "Mar-92.LOG");
    EXPECT_EQ(line.command, c.command);
    if (c.command == Command::kReport) {
      EXPECT_EQ(line.log_name, c.log_name);
    }
  }
}

}  // namespace
