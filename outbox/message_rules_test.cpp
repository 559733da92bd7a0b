#include "outbox/message_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Converted {
  std::string header_line;
  std::string body;
  bool operator==(const Converted&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Converted& message) {
  return out << "{" << message.header_line << " | " << message.body << "}";
}

// Feeds the lines through the rules and collects what comes out.
std::vector<Converted> Convert(const std::vector<std::string>& lines) {
  MessageRules rules;
  std::vector<Converted> messages;
  std::string body;
  auto collect = [&](MessageRules::Outcome outcome, const std::string& line) {
    if (outcome == MessageRules::Outcome::kOpened) body.clear();
    if (outcome == MessageRules::Outcome::kBodyLine) body += line + "\r\n";
    if (outcome == MessageRules::Outcome::kMessage) {
      std::string header_line = FormatHeaderLine(rules.header());
      messages.push_back({header_line.substr(0, header_line.size() - 2), body});
    }
  };
  for (const std::string& line : lines) collect(rules.TakeLine(line), line);
  collect(rules.TakeEnd(), "");
  return messages;
}

TEST(SplitHeadLineTest, OnlyTheFirstSemicolonSeparates) {
  struct Row { std::string text, text1, text2; } rows[] = {
      {"abc", "", "abc"},
      {"  abc  ", "", "abc"},
      {" Bob ;  Hi;x", " Bob ", "Hi;x"},
      {";", "", ""},
      {"", "", ""},
      {std::string(70, 'a') + ";x", std::string(60, 'a'), "x"},
      {"to;  " + std::string(39, 'b') + " c  ", "to", std::string(39, 'b') + " "},
  };
  for (const Row& row : rows) {
    ReplyHeader header;
    header.text1 = "old";
    SplitHeadLine(row.text, &header);
    EXPECT_EQ(header.text1.str(), row.text1) << row.text;
    EXPECT_EQ(header.text2.str(), row.text2) << row.text;
  }
}

TEST(MessageRulesTest, ReplyIsTheLineJustBeforeTheHeadLine) {
  EXPECT_EQ(Convert({"REP 123   ", "L;Ann;Re: x", "body", "/ex", "S"}),
            (std::vector<Converted>{{";REP 123;;Ann;Re: x;1", "body\r\n"}}));
  // Only the line right before counts, and it must start with "REP " in capitals.
  EXPECT_EQ(Convert({"REP 9", "", "L;a;b", "/ex", "", "rep 5", "L;c;d", "/ex", "", "REP5", "L;e;f", "/ex", ""}),
            (std::vector<Converted>{{";;;a;b;1", ""}, {";;;c;d;1", ""}, {";;;e;f;1", ""}}));
  // The options line of one message may be the preceding line of the next.
  EXPECT_EQ(Convert({"L;a;b", "/ex", "REP 77", "L;c;d", "/ex", "m"}),
            (std::vector<Converted>{{";;PRI;a;b;77", ""}, {";MAIL;;c;d;1", ""}}));
  // A reply number is cut to 20 characters.
  EXPECT_EQ(Convert({"REP 12345678901234567890", "L;x", "/ex", ""}),
            (std::vector<Converted>{{";REP 1234567890123456;;;x;1", ""}}));
}

TEST(MessageRulesTest, FieldsStartEmptyForEachMessage) {
  EXPECT_EQ(Convert({"REP 1", "L;a;b", "x", "/ex", "MUP5", "L;c", "/ex", ""}),
            (std::vector<Converted>{{";MAIL;UNF PRI;a;b;5", "x\r\n"}, {";;;;c;1", ""}}));
}

TEST(MessageRulesTest, OnlyWholeMessagesComeOut) {
  // No "/ex" before the end: the open message is dropped.
  EXPECT_EQ(Convert({"L;a;b", "x", "/ex", "", "L;c;d", "y"}), (std::vector<Converted>{{";;;a;b;1", "x\r\n"}}));
  // The end right after "/ex" finishes the message without options.
  EXPECT_EQ(Convert({"L;a;b", "/ex"}), (std::vector<Converted>{{";;;a;b;1", ""}}));
  // An options line that looks like a head line is still the options line.
  EXPECT_EQ(Convert({"L;a;b", "/ex", "L;c;d", "/ex", "x"}), (std::vector<Converted>{{";;;a;b;1", ""}}));
}

TEST(MessageRulesTest, LongBodyIsKeptWhole) {
  std::vector<std::string> lines = {"L;a;b"};
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    std::string line = std::to_string(i) + std::string(60, '.');
    lines.push_back(line);
    expected += line + "\r\n";
  }
  lines.push_back("/ex");
  lines.push_back("");
  EXPECT_EQ(Convert(lines), (std::vector<Converted>{{";;;a;b;1", expected}}));
}

}  // namespace
