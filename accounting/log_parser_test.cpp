#include "accounting/log_parser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "accounting/log_line_for_tests.h"
#include "accounting/log_pieces.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/fault_injection.h"
#include "testkit/testkit.h"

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

// `log` written to `path` and read by ParseLog, to the end.
void ParseLogFile(const std::string& path, const std::string& log, RunState* state) {
  testkit::WriteFile(path, log);
  std::unique_ptr<DosTextReader> reader;
  ASSERT_TRUE(DosTextReader::Open(path, &reader).ok());
  ASSERT_EQ(ParseLog(reader.get(), kToday, state).outcome, ParseOutcome::kDone);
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
      {"$ Telvo (1x) 13-Mar-92 12:00:00", 5},    {"$ Telvo (12x) 13-Mar-92 12:00:00", 5},
      {"$ Telvo (x1) 13-Mar-92 12:00:00", 5},    {"$ Telvo (1234) 13-Mar-92 12:00:00", 1234},
      {"$ Telvo (01234) 13-Mar-92 12:00:00", 1234},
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

// The totals as one comparable value, with every field that a line can change.
std::string Totals(const RunState& state) {
  std::string text = "host " + std::to_string(state.current_host) + (state.prime ? " prime" : " non-prime") +
                     " manual " + std::to_string(state.non_auto_seconds) + "\n";
  for (const HostUsage& usage : state.host_usage.records()) {
    text += "host " + std::to_string(usage.host_number) + " " + std::to_string(usage.prime_seconds) + " " +
            std::to_string(usage.non_prime_seconds) + " " + std::to_string(usage.prime_rate) + "\n";
  }
  for (const ForumUsage& forum : state.forum_usage.records()) {
    text += "forum " + testkit::Printable(forum.name.str()) + " " + std::to_string(forum.seconds) + "\n";
  }
  return text;
}

// Lines as the reader writes them, and near misses of every kind: a
// changed, inserted or removed character anywhere.
class LineMaker {
 public:
  explicit LineMaker(unsigned seed) : random_(seed) {}

  std::string Next() {
    std::string line;
    switch (Below(6)) {
      case 0: line = "!" + Pick({" ", " ", " ", ":", "\t", "x", "\r"}) + Clock(); break;
      case 1:
        line = "$ Auto session: " + Pick({"Telvo", "x", "", " (1)"}) + " (" +
               Pick({"1", "2", "07", "40", "0", "-3", "+7", "32767", "32768", "x", "", " 12 ", "12345", "1x", "3 "}) + ") " +
               Date() + " " + Clock();
        break;
      case 2: line = Pick({"%", " "}) + Name() + " " + Clock(); break;
      case 3: line = "@ Terminal session " + Clock(); break;
      case 4: line = Pick({"; comment", "", "x 00:00:01", "\t%TAB 00:00:01"}); break;
      default: line = Pick({"!", "$", "%", " ", "@"}) + Name() + " " + Date() + " " + Clock(); break;
    }
    for (int changes = static_cast<int>(Below(4)) - 1; changes > 0; --changes) Mutate(&line);
    return line;
  }

  std::size_t Below(std::size_t n) { return random_() % n; }
  std::string Pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + Below(choices.size()));
  }

 private:
  std::string Digits(std::size_t count, int limit) {
    std::string text = std::to_string(Below(static_cast<std::size_t>(limit)));
    while (text.size() < count) text.insert(0, "0");
    return text;
  }
  std::string Clock() { return Digits(2, 30) + ":" + Digits(2, 63) + ":" + Digits(2, 63); }
  std::string Date() {
    return Digits(2, 33) + "-" + Pick({"Jan", "FEB", "mar", "Apr", "Sep", "Dec", "Xyz", "Ja", "M\x83r"}) + "-" +
           Digits(2, 100);
  }
  std::string Name() {
    std::string name = Pick({"FORUM", "abc", "A", "SAMEHEAD", "SAMEHEAD_LONGER", "TWENTY_CHARACTERS_XY",
                             "TWENTY_CHARACTERS_XYZW", "N\x81ME"});
    return name + std::to_string(Below(30));
  }
  void Mutate(std::string* line) {
    static const std::string kAlphabet = "  ::()-09xM\t\r\x01\xFF\x1A!$%@;";
    char c = kAlphabet[Below(kAlphabet.size())];
    std::size_t at = line->empty() ? 0 : Below(line->size());
    switch (Below(3)) {
      case 0: if (!line->empty()) (*line)[at] = c; break;
      case 1: line->insert(at, 1, c); break;
      default: if (!line->empty()) line->erase(at, 1); break;
    }
  }

  std::mt19937 random_;
};

// The quick way through the common line shapes agrees with the general rules.
TEST(LogParser, QuickShapesAgreeWithTheRules) {
  LineMaker maker(1992);
  RunState quick = NewState(), rules = NewState();
  std::vector<std::string> recent;  // the lines since the last full comparison
  for (int i = 0; i < 100000; ++i) {
    const std::string line = maker.Next();
    ParseLogLine(line, kToday, &quick);
    ParseLogLineByRules(line, kToday, &rules);
    recent.push_back(testkit::Printable(line));
    if (i % 50 == 49) {
      ASSERT_EQ(Totals(quick), Totals(rules)) << "after " << testing::PrintToString(recent);
      recent.clear();
      // Fresh lists now and then keep the comparison short.
      if (quick.forum_usage.size() > 200) quick = rules = NewState();
    }
  }
}

// The rules over whole lines, each ended by CR LF or, with `lf_line_ends`,
// by LF (a CR before it belonging to the line end).
RunState ByRules(const std::string& text, bool lf_line_ends) {
  RunState state = NewState();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find(lf_line_ends ? '\n' : '\r', at);
    std::string line = text.substr(at, end - at);
    if (lf_line_ends && !line.empty() && line.back() == '\r') line.pop_back();
    ParseLogLineByRules(line, kToday, &state);
    at = end + (lf_line_ends ? 1 : 2);
  }
  return state;
}

// The fast reader takes every whole line, those of other shapes by the
// rules, and stops before a line that does not end within the text, one
// longer than 255 characters, a CR without its LF and a Ctrl-Z. Its totals
// are those of the rules over the lines it took.
TEST(LogParser, TheFastReaderTakesWholeLines) {
  const std::string known =
      "$ Auto session: Telvo Information Service (2) 13-Mar-92 18:59:30\r\n! 00:47:12\r\n"
      "%IBMPRO 00:12:34\r\n FORUM_NUMBER_15 00:00:05\r\n@ Terminal session 00:05:10\r\n"
      "; a comment\r\n\r\n$ Auto session: Harbor Valley BBS (1234) 14-Mar-92 07:00:00\r\n! 01:00:00\r\n";
  struct Case {
    std::string after;  // what follows the known lines
    std::size_t extra;  // the bytes of it that are taken too
  };
  const Case cases[] = {
      {"", 0},
      {"! 00:00:01 and more\r\n", 21},                   // another shape, by the rules
      {"%FORUM_NAME_OF_16 00:00:01\r\n", 28},             // a name longer than 15
      {"\t%TAB 00:00:01\r\n! 00:00:01\r\n", 28},           // a tab: marked with the line ends
      {"! 00:00:01\r! 00:00:02\r\n", 0},                  // a CR without LF
      {"! 00:00:01", 0},                                   // no line end yet
      {"! 00:00:01\r", 0},                                // its LF not yet read
      {"; " + std::string(300, 'x') + "\r\n", 0},          // longer than 255
      {"\x1A! 00:00:01\r\n", 0},                          // the end of the text
      {"; " + std::string(253, 'x') + "\r\n! 00:00:01\r\n", 269},
      {"%" + std::string(254, 'x') + " 00:00:01\r\n", 0},  // 264 characters
  };
  for (const Case& c : cases) {
    std::string text = known + c.after;
    const std::size_t size = text.size();
    text.append(kReadAhead, 'x');
    RunState state = NewState();
    const std::size_t taken = ReadKnownLines(std::string_view(text.data(), size), false, kToday, &state);
    ASSERT_EQ(taken, known.size() + c.extra) << testkit::Printable(c.after);
    EXPECT_EQ(Totals(state), Totals(ByRules(text.substr(0, taken), false))) << testkit::Printable(c.after);
    EXPECT_EQ(state.current_host, 1234);
  }
  // A file with LF line ends: LF ends a line, a CR before it belongs to the
  // line end, a CR elsewhere is a character of its line.
  std::string lf_known;
  for (std::size_t at = 0; at < known.size(); at += 2) {
    const std::size_t cr = known.find('\r', at);
    lf_known += known.substr(at, cr - at) + (lf_known.size() % 3 == 0 ? "\r\n" : "\n");
    at = cr;
  }
  const Case lf_cases[] = {
      {"", 0},
      {"! 00:00:01\r! 00:00:02\n", 22},
      {"\n", 1},
      {"! 00:00:01\r", 0},
      {"\x1A\n", 0},
  };
  for (const Case& c : lf_cases) {
    std::string text = lf_known + c.after;
    const std::size_t size = text.size();
    text.append(kReadAhead, 'x');
    RunState state = NewState();
    const std::size_t taken = ReadKnownLines(std::string_view(text.data(), size), true, kToday, &state);
    ASSERT_EQ(taken, lf_known.size() + c.extra) << testkit::Printable(c.after);
    EXPECT_EQ(Totals(state), Totals(ByRules(text.substr(0, taken), true))) << testkit::Printable(c.after);
    EXPECT_EQ(state.non_auto_seconds, 310);
    EXPECT_EQ(state.current_host, 1234);
  }
}

// More lines than one batch holds, of every kind in turn: each connection's
// time goes to its own host and class, across the batches.
TEST(LogParser, ConnectTimeFollowsItsConnectionAcrossBatches) {
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    text += "$ Host (" + std::to_string(1 + i % 7) + ") 1" + std::to_string(i % 2 + 3) + "-Mar-92 12:00:00\r\n";
    for (int j = 0; j < i % 3; ++j) text += "! 00:00:0" + std::to_string(1 + j) + "\r\n%F" + std::to_string(i % 5) + " 00:00:01\r\n";
  }
  const std::size_t size = text.size();
  text.append(kReadAhead, 'x');
  RunState state = NewState();
  ASSERT_EQ(ReadKnownLines(std::string_view(text.data(), size), false, kToday, &state), size);
  EXPECT_EQ(Totals(state), Totals(ByRules(text.substr(0, size), false)));
  EXPECT_EQ(state.host_usage.size(), 7u);
}

// A log of more dates than the reader remembers weekdays for, each named
// twice, far apart: every connection is priced by its own date's weekday.
TEST(LogParser, ManyDatesEachKeepTheirWeekday) {
  static const char* const kMonths[] = {"Jan", "feb", "MAR", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string log;
  for (int round = 0; round < 2; ++round) {
    for (int year = 90; year < 96; ++year) {
      for (int month = 0; month < 12; ++month) {
        for (int day = 1; day <= 31; ++day) {
          char line[64];
          std::snprintf(line, sizeof line, "$ Host (%d) %02d-%s-%02d 12:00:00\r\n! 00:00:%02d\r\n", 1 + day % 3, day,
                        kMonths[month], year, 1 + month);
          log += line;
        }
      }
    }
  }
  testkit::TempDir dir;
  const std::string path = dir / "LOG";
  RunState state = NewState();
  ASSERT_NO_FATAL_FAILURE(ParseLogFile(path, log, &state));
  EXPECT_EQ(Totals(state), Totals(ByRules(log, false)));
  ASSERT_EQ(state.host_usage.size(), 3u);
  for (const HostUsage& usage : state.host_usage.records()) {  // weekdays and weekends
    EXPECT_GT(usage.prime_seconds, 0);
    EXPECT_GT(usage.non_prime_seconds, 0);
  }
}

// Many more forums than the quick way remembers, alike in their first eight
// bytes and their length, in names of 1 to 20 characters: each keeps its own
// total.
TEST(LogParser, ManyForumsAlikeInTheirFirstBytes) {
  RunState quick = NewState(), rules = NewState();
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 3000; ++i) {
      std::string number = std::to_string(i);
      std::string name = i % 3 == 0 ? "SAMEHEAD" + std::string(4 - number.size(), '0') + number
                         : i % 3 == 1 ? number
                                      : "TWENTY_CHARS_" + std::string(7 - number.size(), '0') + number;
      std::string line = "%" + name + " 00:00:0" + std::to_string(1 + round);
      ParseLogLine(line, kToday, &quick);
      ParseLogLineByRules(line, kToday, &rules);
    }
  }
  ASSERT_EQ(quick.forum_usage.size(), 3000u);
  EXPECT_EQ(Totals(quick), Totals(rules));
}

// A whole log read from its buffer gives the totals of its lines read one
// by one and parsed by the rules, whatever the line ends, Ctrl-Z, line
// lengths and buffer sizes.
TEST(LogParser, WholeLogAgreesWithLineByLine) {
  LineMaker maker(14);
  testkit::TempDir dir;
  for (int round = 0; round < 150; ++round) {
    std::string log;
    const std::size_t lines = 1 + maker.Below(400);
    for (std::size_t i = 0; i < lines; ++i) {
      if (maker.Below(50) == 0) {
        // Around the 255 characters that a line keeps.
        log += maker.Pick({"$ ", "%", "@ ", "! "}) + std::string(225 + maker.Below(40), 'x') +
               maker.Pick({" (3) 13-Mar-92 12:00:00", " 00:00:01"});
      } else {
        log += maker.Next();
      }
      switch (maker.Below(40)) {
        case 0: log += "\r"; break;
        case 1: log += "\n"; break;
        case 2: if (i + 1 < lines) log += "\x1A"; break;
        default: log += "\r\n"; break;
      }
    }
    const std::string path = dir / "LOG";
    testkit::WriteFile(path, log);

    RunState expected = NewState();
    {
      dos::File file;
      ASSERT_TRUE(dos::File::Open(path, dos::Access::kRead, &file).ok());
      DosTextReader reader(std::move(file));
      std::string line;
      bool end = false;
      while (reader.ReadLine(&line, &end).ok() && !end) ParseLogLineByRules(line, kToday, &expected);
    }
    for (std::size_t buffer : {1u, 13u, 64u, 1000u, 1u << 18}) {
      dos::File file;
      ASSERT_TRUE(dos::File::Open(path, dos::Access::kRead, &file).ok());
      DosTextReader reader(std::move(file), buffer);
      RunState state = NewState();
      ASSERT_EQ(ParseLog(&reader, kToday, &state).outcome, ParseOutcome::kDone);
      ASSERT_EQ(Totals(state), Totals(expected)) << "round " << round << ", buffer " << buffer;
    }
  }
}

}  // namespace

namespace {

// The log at `path` read in one piece, as ParseLog does for a small log.
RunState ReadInOne(const std::string& path) {
  dos::File file;
  EXPECT_TRUE(dos::File::Open(path, dos::Access::kRead, &file).ok());
  DosTextReader reader(std::move(file));
  RunState state = NewState();
  EXPECT_EQ(ParseLines(&reader, kToday, &state).outcome, ParseOutcome::kDone);
  return state;
}

// The same log read in pieces cut at `cuts`, on threads of their own.
RunState ReadInPieces(const std::string& path, const std::string& log, const std::vector<std::uint64_t>& cuts,
                      const PieceReading& how = {}) {
  dos::File file;
  EXPECT_TRUE(dos::File::Open(path, dos::Access::kRead, &file).ok());
  RunState state = NewState();
  EXPECT_EQ(ParseLogInPieces(file, log.size(), HasUnixLineEnds(log), cuts, kToday, &state, how).outcome,
            ParseOutcome::kDone);
  return state;
}

// Logs whose lines depend on a connection that a cut may separate them
// from: time before any connection line, connection lines that name no host
// (or host 0, or one that does not read) and change only the class, a host
// that is first met through such time, and a Ctrl-Z with lines after it.
const std::string kConnectionsAcrossCuts =
    "! 00:00:05\r\n"
    "$ A (1) 03-Feb-92 09:00:00\r\n"
    "! 00:01:00\r\n"
    "$ B 08-Feb-92 12:00:00\r\n"  // Saturday: host 1 at non-prime rates
    "! 00:02:00\r\n"
    "%F 00:00:07\r\n"
    "$ C (2) 03-Feb-92 09:00:00\r\n"
    "! 00:03:00\r\n"
    "$ D (0) 03-Feb-92 09:00:00\r\n"
    "! 00:04:00\r\n"
    "$ E (5) 03-Feb-92 20:00:00\r\n"
    "! 00:05:00\r\n"
    "@ x 00:00:09\r\n"
    "$ F (x) 04-Feb-92 10:00:00\r\n"
    "!00:06:00\r\n"
    "$ G (3) 04-Feb-92 10:00:00\r\n"
    " F 00:00:01\r\n"
    "$ H (5) 04-Feb-92 10:00:00\r\n"
    "! 00:07:00";

TEST(LogPieces, AgreeWithOneReadingWhereverTheCutsFall) {
  std::string lf_log;
  for (char c : kConnectionsAcrossCuts) {
    if (c != '\r') lf_log += c;
  }
  const std::string logs[] = {
      kConnectionsAcrossCuts,
      lf_log,
      "",
      // Lone CRs end lines, a lone LF is a character, a long line is cut
      // before its host number, and a Ctrl-Z ends the text.
      "$ A (4) 03-Feb-92 09:00:00\r! 00:01:00\r\n\n! 00:02:00\r$ " + std::string(250, 'x') +
          " (6) 03-Feb-92 09:00:00\r\n! 00:03:00\r\n$ B (7) 03-Feb-92 09:00:00\r\n! 00:04:\x1A" "00\r\n$ C (8) "
          "03-Feb-92 09:00:00\r\n! 00:05:00\r\n",
  };
  testkit::TempDir dir;
  const std::string path = dir / "LOG";
  for (const std::string& log : logs) {
    testkit::WriteFile(path, log);
    const std::string expected = Totals(ReadInOne(path));
    for (std::uint64_t first = 0; first <= log.size(); ++first) {
      ASSERT_EQ(Totals(ReadInPieces(path, log, {first})), expected) << testkit::Printable(log) << " cut at " << first;
      for (std::uint64_t second = first; first % 5 == 0 && second <= log.size(); second += 11) {
        ASSERT_EQ(Totals(ReadInPieces(path, log, {second, first, second + 1})), expected)
            << testkit::Printable(log) << " cut at " << first << ", " << second << ", " << second + 1;
      }
    }
  }
}

TEST(LogPieces, AgreeWithOneReadingOnRandomLogs) {
  LineMaker maker(27);
  testkit::TempDir dir;
  const std::string path = dir / "LOG";
  for (int round = 0; round < 200; ++round) {
    const bool lf_line_ends = round % 4 == 3;
    std::string log;
    const std::size_t lines = 1 + maker.Below(300);
    for (std::size_t i = 0; i < lines; ++i) {
      log += maker.Next();
      switch (maker.Below(lf_line_ends ? 1 : 40)) {
        case 1: log += "\r"; break;
        case 2: log += "\n"; break;
        case 3: if (maker.Below(4) == 0) log += "\x1A"; break;
        default: log += lf_line_ends ? "\n" : "\r\n"; break;
      }
    }
    if (lf_line_ends) {
      for (std::size_t at = 0; (at = log.find("\r\n", at)) != std::string::npos;) log.insert(at + 1, 1, ' ');
    }
    testkit::WriteFile(path, log);
    std::vector<std::uint64_t> cuts(maker.Below(24));
    for (std::uint64_t& cut : cuts) cut = maker.Below(log.size() + 1);
    // A thread a piece; fewer threads than pieces, each taking the next
    // piece; and every piece read again as soon as a thread is free, so
    // that either reading may count.
    const PieceReading ways[] = {{}, {1, std::nullopt}, {3, std::nullopt}, {~0u, std::chrono::nanoseconds(0)}};
    const std::string expected = Totals(ReadInOne(path));
    for (const PieceReading& how : ways) {
      EXPECT_EQ(Totals(ReadInPieces(path, log, cuts, how)), expected)
          << "round " << round << ", cuts " << testing::PrintToString(cuts) << ", " << how.threads << " threads"
          << (how.read_again_after ? ", read again at once" : "");
    }
  }
}

// ParseLog reads a log of several megabytes in pieces, to the totals of
// one reading.
TEST(LogPieces, ParseLogReadsALargeLogInPieces) {
  LineMaker maker(3);
  std::string log;
  while (log.size() < (std::size_t{9} << 20)) log += maker.Next() + "\r\n";
  if (PlanFor(log.size()).threads == 1) GTEST_SKIP() << "this process may run on one processor only";
  testkit::TempDir dir;
  const std::string path = dir / "LOG";
  RunState state = NewState();
  ASSERT_NO_FATAL_FAILURE(ParseLogFile(path, log, &state));
  EXPECT_EQ(Totals(state), Totals(ReadInOne(path)));
}

}  // namespace

namespace {

// A read that fails in any piece fails the whole reading, with its error.
TEST(LogPieces, AFailedReadIsTheResult) {
  LineMaker maker(5);
  std::string log;
  while (log.size() < 200000) log += maker.Next() + "\r\n";
  testkit::TempDir dir;
  const std::string path = dir / "LOG";
  testkit::WriteFile(path, log);
  dos::File file;
  ASSERT_TRUE(dos::File::Open(path, dos::Access::kRead, &file).ok());
  // Every read fails, whichever thread makes it first.
  ASSERT_TRUE(dos::fault::Configure("read:1+:eio"));
  RunState state = NewState();
  const ParseResult result = ParseLogInPieces(file, log.size(), false, EvenCuts(log.size(), 3), kToday, &state);
  ASSERT_TRUE(dos::fault::Configure(""));
  EXPECT_EQ(result.outcome, ParseOutcome::kReadError);
  EXPECT_EQ(result.status.code, dos::kDiskReadError);
}

// With no descriptor left for a file of the reading's own, this thread
// reads every piece with the caller's, to the same totals.
TEST(LogPieces, ReadsOnThisThreadWhenNoDescriptorIsLeft) {
  LineMaker maker(9);
  std::string log;
  while (log.size() < 100000) log += maker.Next() + "\r\n";
  testkit::TempDir dir;
  const std::string path = dir / "LOG";
  testkit::WriteFile(path, log);
  const std::string expected = Totals(ReadInOne(path));
  // Read in pieces once with descriptors to spare: the undefined-behaviour
  // checker then knows the reading's types, and need not open a pipe of its
  // own to look at them while none is left.
  ASSERT_EQ(Totals(ReadInPieces(path, log, EvenCuts(log.size(), 5))), expected);
  dos::File file;
  ASSERT_TRUE(dos::File::Open(path, dos::Access::kRead, &file).ok());

  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  rlimit lowered = limit;
  lowered.rlim_cur = static_cast<rlim_t>(file.descriptor()) + 1;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> fillers;  // every free descriptor below the limit
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
  RunState state = NewState();
  const ParseResult result = ParseLogInPieces(file, log.size(), false, EvenCuts(log.size(), 5), kToday, &state);
  for (int fd : fillers) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  ASSERT_EQ(result.outcome, ParseOutcome::kDone);
  EXPECT_EQ(Totals(state), expected);
}

}  // namespace
