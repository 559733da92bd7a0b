#include "accounting/log_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr dos::Date kToday{1992, 3, 20};  // the 1st of March 1992 is a Sunday

RunState NewState() {
  RunState state;
  state.rates = DefaultRates();
  return state;
}

void Parse(RunState* state, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) ParseLogLine(line, kToday, state);
}

TEST(ConnectionLine, DecidesPrimeTimeByStartAndWeekday) {
  struct Case {
    const char* line;
    bool prime;
  };
  const Case cases[] = {
      {"$ any text (2) 13-Mar-92 12:00:00", true},   // Friday
      {"$ any text (2) 14-Mar-92 12:00:00", false},  // Saturday
      {"$ any text (2) 15-Mar-92 12:00:00", false},  // Sunday
      {"$ x (2) 13-Mar-92 08:00:00", true},
      {"$ x (2) 13-Mar-92 19:00:00", true},
      {"$ x (2) 13-Mar-92 07:59:59", false},
      {"$ x (2) 13-Mar-92 19:00:01", false},
      {"$ x (2) 13-Mar-92 1x:00:00", false},         // -1 lies before the window
      {"$ x (2) 1x-Mar-92 12:00:00", true},          // no weekday test
      {"$ x (2) 13-Mar-92 12:00:00x", false},        // 9 characters read as 0
      {"$ x (2) 13-Mar-92 12:00:00   \t", true},     // trimmed first
      {"$ x (2) 13-Mar-92", false},                  // the date word taken as the time
      {"$ x (2) 5-Mar-92 12:00:00", false},          // the 1st of this month: a Sunday
      {"$", false},
  };
  for (const Case& c : cases) {
    RunState state = NewState();
    state.prime = !c.prime;
    ParseLogLine(c.line, kToday, &state);
    EXPECT_EQ(state.prime, c.prime) << c.line;
  }
}

TEST(ConnectionLine, TakesTheHostNumberBetweenTheFirstParentheses) {
  struct Case {
    const char* line;
    int host;  // starting from host 5
  };
  const Case cases[] = {
      {"$ Telvo (2) 13-Mar-92 12:00:00", 2},     {"$ Telvo ( 12 ) 13-Mar-92 12:00:00", 12},
      {"$ Telvo (0) 13-Mar-92 12:00:00", 0},     {"$ Telvo (-3) 13-Mar-92 12:00:00", -3},
      {"$ Telvo (+7) 13-Mar-92 12:00:00", 7},    {"$ Telvo (32767) 13-Mar-92 12:00:00", 32767},
      {"$ Telvo (32768) 13-Mar-92 12:00:00", 5}, {"$ Telvo (x) 13-Mar-92 12:00:00", 5},
      {"$ Telvo () 13-Mar-92 12:00:00", 5},      {"$ Telvo (2 13-Mar-92 12:00:00", 5},
      {"$ Telvo 13-Mar-92 12:00:00", 5},         {"$ Telvo (1)(2) 13-Mar-92 12:00:00", 1},
      {"$ Telvo (+) 13-Mar-92 12:00:00", 5},     {"$ Telvo (1 2) 13-Mar-92 12:00:00", 5},
      {"$ (3)13-Mar-92 12:00:00", 3},  // the date word is searched too
      {"$ (3) 12:00:00", 3},           // "(3)" does not read as a date, but names the host
      {"$ (3) 13-Mar-92 12:00:00", 3},
  };
  for (const Case& c : cases) {
    RunState state = NewState();
    state.current_host = 5;
    ParseLogLine(c.line, kToday, &state);
    EXPECT_EQ(state.current_host, c.host) << c.line;
  }
}

TEST(ConnectTimeLine, CountsForTheCurrentHostAndClass) {
  RunState state = NewState();
  Parse(&state, {
                    "! 00:47:12",  // no host yet
                    "$ a (2) 13-Mar-92 18:59:30",
                    "! 02:00:00",
                    "!00:00:05",           // the colon in position 4: nothing cut
                    "!  Connected 00:00:07",
                    "! 00:0x:00",          // unreadable: nothing added
                    "$ b 13-Mar-92 19:00:01",  // same host, non-prime
                    "! 00:00:11",
                    "!  0:00:13",          // "0:00:13 " trimmed to 7 characters: 0
                    "$ c (0) 13-Mar-92 12:00:00",
                    "! 01:00:00",
                });
  ASSERT_EQ(state.host_usage.size(), 1u);
  const HostUsage& usage = state.host_usage.records()[0];
  EXPECT_EQ(usage.host_number, 2);
  EXPECT_EQ(usage.prime_seconds, 7200 + 5 + 7);
  EXPECT_EQ(usage.non_prime_seconds, 11);
  EXPECT_EQ(usage.prime_rate, 22.5);  // no host table: the 9600 tier
}

TEST(ForumAndNonAutoLines, AddTimeAndKeepEveryForum) {
  RunState state = NewState();
  Parse(&state, {
                    "%ABCFORUM 00:12:34",
                    " abcforum 00:00:01",
                    "%ABCFORUM",               // no time: ignored
                    "%  XYZ 0:12:34",          // 7 characters: 0, but listed
                    "%BAD 00:1x:00",           // unreadable: listed, nothing added
                    "%ABCFORUM extra 00:00:10",  // a second word: 0
                    "%TWENTY_CHARACTERS_XYZ 00:00:02",
                    "%TWENTY_CHARACTERS_XY 00:00:03",
                    "@ manual 00:05:10",
                    "@00:00:20",               // 9 characters from the start: 0
                    "@ x 24:00:00",            // unreadable: nothing added
                    "; %COMMENT 00:00:01",
                    "\t%TAB 00:00:01",
                });
  std::vector<std::pair<std::string, Seconds>> forums;
  for (const ForumUsage& forum : state.forum_usage.records()) forums.emplace_back(forum.name.str(), forum.seconds);
  EXPECT_EQ(forums, (std::vector<std::pair<std::string, Seconds>>{
                        {"ABCFORUM", 754}, {"abcforum", 1}, {"XYZ", 0}, {"BAD", 0}, {"TWENTY_CHARACTERS_XY", 5}}));
  EXPECT_EQ(state.non_auto_seconds, 310);
}

// Random lines of every kind never take time off and never fail.
TEST(LogParser, RandomLinesOnlyAddTime) {
  std::mt19937 random(1992);
  const std::string alphabet = "$!% @;()0123456789:-xMarFeb \t\x01\xFF";
  RunState state = NewState();
  for (int i = 0; i < 20000; ++i) {
    std::string line(random() % 40, ' ');
    for (char& c : line) c = alphabet[random() % alphabet.size()];
    ParseLogLine(line, kToday, &state);
  }
  EXPECT_GE(state.non_auto_seconds, 0);
  for (const HostUsage& usage : state.host_usage.records()) {
    EXPECT_GE(usage.prime_seconds, 0);
    EXPECT_GE(usage.non_prime_seconds, 0);
  }
  for (const ForumUsage& forum : state.forum_usage.records()) EXPECT_GE(forum.seconds, 0);
}

}  // namespace
