/*
 * Turns one address book line into an entry. The comment is split off at the first bar and
 * wrapped, then the rest is divided into name and address, by the gateway form if it applies and
 * otherwise by the user ID characters at the end. The pieces are handed on as views into the line.
 */
#include "addrbook/tapcis_line.h"

#include "common/text.h"

namespace {

constexpr char kCommentMark = '|';
constexpr char kGatewayMark = '>';

bool IsUserIdCharacter(char c) { return (c >= '0' && c <= '9') || c == ',' || c == '[' || c == ']'; }

}  // namespace

WrappedText WordWrap(std::string_view s) {
  // Positions count from 1, as s[at(e)] below.
  auto at = [&](std::size_t position) { return s[position - 1]; };
  const std::size_t length = s.size();
  // Finds the end of the word at the margin, then steps back if it lies beyond. For 30 letters, 2
  // blanks and 20 letters, e goes to 52, back to the blank at 32 and on to 30.
  std::size_t e = kWrapMargin;
  while (e <= length && at(e) != ' ') ++e;
  if (e > length) e = length;
  while (e > 0 && at(e) == ' ') --e;
  if (e > kWrapMargin) {  // the word at the margin runs past it
    while (e > 0 && at(e) != ' ') --e;
    if (e == 0) {
      e = CutToBytes(s, kWrapMargin).size();  // one word longer than the margin, cut between characters
    } else {
      while (e > 0 && at(e) == ' ') --e;
    }
  }
  std::size_t rest = e;
  while (rest < length && s[rest] == ' ') ++rest;
  return {s.substr(0, e), s.substr(rest)};
}

void SplitComment(std::string_view comment, AddressEntry* entry) {
  std::string_view c = Trim(comment);
  if (c.size() <= kWrapMargin) {
    entry->comment1 = c;
    return;
  }
  WrappedText first = WordWrap(c);
  entry->comment1 = first.line;
  c = first.rest;
  if (c.size() <= kWrapMargin) {
    entry->comment2 = c;
    return;
  }
  WrappedText second = WordWrap(c);
  entry->comment2 = second.line;
  entry->comment3 = CutToBytes(second.rest, kCommentCapacity);  // its first 40 characters
}

AddressEntry ConvertTapcisLine(std::string_view t) {
  AddressEntry entry;
  std::size_t bar = t.find(kCommentMark);
  if (bar != std::string_view::npos) {
    // Taken off first, so that a colon or `>` in the comment cannot pass for a gateway address.
    SplitComment(t.substr(bar + 1), &entry);
    t = t.substr(0, bar);
  }

  std::size_t gateway = t.find(kGatewayMark);
  std::size_t colon = t.find(':');
  if (gateway != std::string_view::npos && colon != std::string_view::npos && colon > gateway) {
    entry.name = CutToBytes(Trim(t.substr(0, gateway)), kNameCapacity);
    entry.address = Trim(t.substr(gateway));
    return entry;
  }

  // A blank left in front of the bar would end the backward scan at once.
  t = Trim(t);
  // The run needs no blank before it: "Bob7" gives the name "Bob" and the address "7".
  std::size_t run = t.size();
  while (run > 0 && IsUserIdCharacter(t[run - 1])) --run;
  entry.name = CutToBytes(Trim(t.substr(0, run)), kNameCapacity);
  entry.address = Trim(t.substr(run));
  return entry;
}
