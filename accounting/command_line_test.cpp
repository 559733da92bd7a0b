/*
 * Checks how the default log name is formed and how command lines are read, the latter through two
 * tables of cases run against the fixed default Mar-92.LOG. Each row lists the words and the
 * expected outcome, and the loops compare the log fields only when a report is expected. A failed
 * comparison prints the words, which identify the row.
 */
#include "accounting/command_line.h"

#include <gtest/gtest.h>

namespace {

// The day never shows, and the two-digit picture keeps the end of the year: 2005 gives 05.
TEST(DefaultLogName, NamesTheMonthsLog) {
  EXPECT_EQ(DefaultLogName({1992, 3, 14}), "Mar-92.LOG");
  EXPECT_EQ(DefaultLogName({2005, 1, 31}), "Jan-05.LOG");
  EXPECT_EQ(DefaultLogName({2026, 12, 1}), "Dec-26.LOG");
}

TEST(ReadCommandLine, SwitchesAndNames) {
  struct Case {
    std::vector<std::string_view> words;
    Command command;
    std::string log_name;
    std::string log_path = "";  // as opened, when not log_name
  };
  // Order matters in rows with several words: /Rates ends the reading before ? is seen. The last
  // row needs no file of that name plus .LOG at the root, or the word would count as a path
  // instead of an ignored switch.
  const Case cases[] = {
      {{}, Command::kReport, "Mar-92.LOG"},
      {{"feb-92"}, Command::kReport, "FEB-92.LOG", "feb-92.LOG"},
      {{"..\\old\\feb-92"}, Command::kReport, "..\\OLD\\FEB-92.LOG", "..\\old\\feb-92.LOG"},
      {{"-r"}, Command::kEditRates, ""},
      {{"feb-92", "/Rates", "?"}, Command::kEditRates, ""},
      {{"?x", "/R"}, Command::kSyntaxHelp, ""},
      {{"/x", "", "-"}, Command::kReport, "Mar-92.LOG"},
      {{"\x84x"}, Command::kReport, "\x84X.LOG", "\x84x.LOG"},  // bytes from 80h up stay
      {{"feb-92.log"}, Command::kReport, "FEB-92.LOG", "feb-92.log"},
      {{"feb-92.Txt"}, Command::kReport, "FEB-92.LOG", "feb-92.LOG"},
      {{"a.b"}, Command::kReport, "A.LOG", "a.LOG"},
      {{"x."}, Command::kReport, "X.LOG", "x.LOG"},
      {{"/R"}, Command::kEditRates, ""},
      {{"/r/x.log"}, Command::kReport, "/R/X.LOG", "/r/x.log"},  // a second slash: a path
      {{"/r\\x"}, Command::kReport, "/R\\X.LOG", "/r\\x.LOG"},
      {{"/srv/feb-92", "/X"}, Command::kReport, "/SRV/FEB-92.LOG", "/srv/feb-92.LOG"},
      {{"/srv/feb-92", "/?"}, Command::kSyntaxHelp, ""},
      {{std::string_view("/nonexistent-telacct-test")}, Command::kReport, "Mar-92.LOG"},
  };
  for (const Case& c : cases) {
    CommandLine line = ReadCommandLine(c.words, "Mar-92.LOG");
    EXPECT_EQ(line.command, c.command) << testing::PrintToString(c.words);
    // Other commands return a record without a log, so their rows leave the name empty and it is
    // not compared.
    if (c.command == Command::kReport) {
      EXPECT_EQ(line.log_name, c.log_name) << testing::PrintToString(c.words);
      EXPECT_EQ(line.log_path, c.log_path.empty() ? c.log_name : c.log_path) << testing::PrintToString(c.words);
    }
  }
}

TEST(ReadCommandLine, LinuxOptions) {
  struct Case {
    std::vector<std::string_view> words;
    Command command;
    // These defaults are what a run without words yields, so a row spells out only what its words
    // change.
    ReportForm form = ReportForm::kReport;
    LogSource source = LogSource::kDosName;
    std::string log_name = "Mar-92.LOG";
    std::string log_path = "";  // as opened, when not log_name
  };
  // Rows with two formats or two logs check that the last one wins. In --log=x=y only the first =
  // splits, so the path is x=y. Format values match in lower case only, which makes CSV a bad
  // option.
  const Case cases[] = {
      {{"--format=csv"}, Command::kReport, ReportForm::kCsv},
      {{"--format=json", "feb-92"}, Command::kReport, ReportForm::kJson, LogSource::kDosName, "FEB-92.LOG",
       "feb-92.LOG"},
      {{"--format=csv", "--format=report"}, Command::kReport},
      {{"--log=feb-92"}, Command::kReport, ReportForm::kReport, LogSource::kPathAsGiven, "feb-92"},
      {{"--log=..\\old\\x.txt"}, Command::kReport, ReportForm::kReport, LogSource::kPathAsGiven, "..\\old\\x.txt"},
      {{"--log=-"}, Command::kReport, ReportForm::kReport, LogSource::kStandardInput, "-"},
      {{"--log=-", "feb-92"}, Command::kReport, ReportForm::kReport, LogSource::kDosName, "FEB-92.LOG", "feb-92.LOG"},
      {{"feb-92", "--log=x=y"}, Command::kReport, ReportForm::kReport, LogSource::kPathAsGiven, "x=y"},
      {{"--log=-", "/R"}, Command::kEditRates},
      {{"--formats=csv", "--logs"}, Command::kReport},  // other words with dashes stay ignored switches
      {{"--format=CSV"}, Command::kBadOption},
      {{"--format="}, Command::kBadOption},
      {{"--format"}, Command::kBadOption},
      {{"--log="}, Command::kBadOption},
      {{"--log"}, Command::kBadOption},
  };
  for (const Case& c : cases) {
    CommandLine line = ReadCommandLine(c.words, "Mar-92.LOG");
    EXPECT_EQ(line.command, c.command) << testing::PrintToString(c.words);
    if (c.command == Command::kReport) {
      EXPECT_EQ(line.form, c.form) << testing::PrintToString(c.words);
      EXPECT_EQ(line.log_source, c.source) << testing::PrintToString(c.words);
      EXPECT_EQ(line.log_name, c.log_name) << testing::PrintToString(c.words);
      EXPECT_EQ(line.log_path, c.log_path.empty() ? c.log_name : c.log_path) << testing::PrintToString(c.words);
    }
    if (c.command == Command::kBadOption) {
      // Every bad-option row has a single word, so words[0] is the whole word expected back, with
      // any value it carries.
      EXPECT_EQ(line.bad_option, c.words[0]);
    }
  }
}

}  // namespace
