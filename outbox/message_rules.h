#pragma once

#include <string_view>

#include "common/counted_string.h"
#include "outbox/message_buffer.h"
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
    kNothing,   // no message finished
    kMessage,   // header() and body() hold a finished message, for
                // MessageBuffer::FinishMessage
    kNoMemory,  // the body could not grow
  };

  // Builds each body at the end of `messages`, which must be allocated and
  // is borrowed for the whole conversion.
  explicit MessageRules(MessageBuffer* messages) : messages_(messages) {}

  Outcome TakeLine(std::string_view line);
  // True while a message is open and its body lines are being read.
  bool in_body() const { return state_ == State::kBody; }
  // Takes whole body lines at once, as they stand, each with its CR LF:
  // text that PlainBodyLength accepts. Only kNothing or kNoMemory.
  Outcome TakeBodyLines(std::string_view lines);
  // The text has ended. A message still waiting for its options line is
  // finished without options; one without its "/ex" is dropped.
  Outcome TakeEnd();

  const ReplyHeader& header() const { return header_; }
  std::string_view body() const { return messages_->body(); }

 private:
  enum class State { kNoMessage, kBody, kOptionsNext };

  Outcome OpenMessage(std::string_view head_line);
  Outcome FinishMessage(std::string_view options_line);

  MessageBuffer* messages_;
  ReplyHeader header_;
  State state_ = State::kNoMessage;
  // Whether the line read last starts "REP ", and then its trimmed text.
  bool preceding_is_reply_ = false;
  CountedString<20> preceding_kind_;
};
