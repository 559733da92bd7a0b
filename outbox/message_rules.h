#pragma once

#include <string_view>

#include "common/counted_string.h"
#include "outbox/reply_header.h"

// The rules that turn the lines of a KORVA outbox into Telvo reply messages.
//
// Outside a message, a line starting "L;" (the head line) opens one; every
// other line is skipped. Inside, each line is body text until a line that is
// exactly "/ex"; the line after it is the options line, which closes the
// message. A message whose head line follows a line starting "REP " is a
// reply to that message number.

// Splits a head line without its "L;" into `text1` and `text2`.
void SplitHeadLine(std::string_view text, ReplyHeader* header);

// Sets `kind`, `flags` and `number` from an options line: S (COMP unless
// already a reply), M (MAIL), U and P (the UNF and PRI flags), in any case;
// the first digit starts the number, which takes the rest of the line.
void ApplyOptions(std::string_view options_line, ReplyHeader* header);

class MessageRules {
 public:
  enum class Outcome {
    kNothing,    // the line was skipped, or was an end line
    kOpened,     // a head line opened a message
    kBodyLine,   // the line belongs to the body of the open message
    kMessage,    // header() holds a finished message
  };

  Outcome TakeLine(std::string_view line);
  // True while a message is open and its body lines are being read. The
  // caller may then take lines that are neither the end line nor anything
  // else but body text (a bulk run) without passing them here: the preceding
  // line only matters for a head line, which never follows a body line.
  bool in_body() const { return state_ == State::kBody; }
  // The text has ended. A message still waiting for its options line is
  // finished without options; one without its "/ex" is dropped.
  Outcome TakeEnd();

  const ReplyHeader& header() const { return header_; }

 private:
  enum class State { kNoMessage, kBody, kOptionsNext };

  void OpenMessage(std::string_view head_line);
  Outcome FinishMessage(std::string_view options_line);

  ReplyHeader header_;
  State state_ = State::kNoMessage;
  // Whether the line read last starts "REP ", and then its trimmed text.
  bool preceding_is_reply_ = false;
  CountedString<20> preceding_kind_;
};
