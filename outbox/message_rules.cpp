/*
 * Runs a three-state machine over the lines, one per TakeLine call: a head line fills header_,
 * body lines are only reported, and the options line completes the header. TakeEnd settles the
 * state left when the text ends. Beside the state, the last line is remembered as a possible reply
 * number for OpenMessage. Since header_ is reused, a finished message has to be taken from it
 * before the next one opens.
 */
#include "outbox/message_rules.h"

#include "common/text.h"

namespace {

constexpr std::string_view kHeadPrefix = "L;";
constexpr std::string_view kReplyPrefix = "REP ";
constexpr std::string_view kEndLine = "/ex";

// Adds a flag word: the flags are kept trimmed, so the first word has no
// leading blank.
void AddFlag(std::string_view word, ReplyHeader* header) {
  // The 4 covers the blank and three letters; with full flags, a word longer than "UNF" or "PRI"
  // would overrun the array.
  char flags[decltype(header->flags)::kCapacity + 4];  // the flags, a blank, a word
  std::size_t size = header->flags.size();
  header->flags.view().copy(flags, size);
  flags[size] = ' ';
  word.copy(flags + size + 1, word.size());
  header->flags = Trim(std::string_view(flags, size + 1 + word.size()));
}

}  // namespace

void SplitHeadLine(std::string_view text, ReplyHeader* header) {
  std::size_t separator = text.find(';');
  if (separator == std::string_view::npos) {
    header->text1 = std::string_view{};
    header->text2 = Trim(text);
    return;
  }
  header->text1 = text.substr(0, separator);
  header->text2 = Trim(text.substr(separator + 1));
}

void ApplyOptions(std::string_view options_line, ReplyHeader* header) {
  for (std::size_t i = 0; i < options_line.size(); ++i) {
    char option = UpperCase(options_line[i]);
    // Letters after the first digit are no longer options: "MUP5" gives MAIL, "UNF PRI" and 5, but
    // "5M" gives just the number "5M".
    if (option >= '0' && option <= '9') {
      header->number = options_line.substr(i);
      return;
    }
    switch (option) {
      case 'S':
        // S yields to a kind already set while M replaces it, so "SM" and "MS" both end as MAIL.
        if (header->kind.empty()) header->kind = "COMP";
        break;
      case 'M': header->kind = "MAIL"; break;
      case 'U': AddFlag("UNF", header); break;
      case 'P': AddFlag("PRI", header); break;
      default: break;
    }
  }
}

void MessageRules::OpenMessage(std::string_view head_line) {
  // Every field starts afresh; a reply takes its kind from the line before.
  header_.kind = preceding_is_reply_ ? preceding_kind_.view() : std::string_view{};
  header_.flags = std::string_view{};
  header_.number = std::string_view{};
  SplitHeadLine(head_line.substr(kHeadPrefix.size()), &header_);
  state_ = State::kBody;
}

MessageRules::Outcome MessageRules::FinishMessage(std::string_view options_line) {
  ApplyOptions(options_line, &header_);
  if (header_.number.empty()) header_.number = "1";
  state_ = State::kNoMessage;
  return Outcome::kMessage;
}

MessageRules::Outcome MessageRules::TakeLine(std::string_view line) {
  Outcome outcome = Outcome::kNothing;
  switch (state_) {
    case State::kNoMessage:
      if (line.starts_with(kHeadPrefix)) {
        OpenMessage(line);
        outcome = Outcome::kOpened;
      }
      break;
    case State::kBody:
      if (line == kEndLine) {
        state_ = State::kOptionsNext;
      } else {
        outcome = Outcome::kBodyLine;
      }
      break;
    case State::kOptionsNext:
      outcome = FinishMessage(line);
      break;
  }
  // Updated only after the switch, so that OpenMessage still sees the line before the head line.
  // Lines in every state count, even an options line such as "REP 77".
  preceding_is_reply_ = line.starts_with(kReplyPrefix);
  if (preceding_is_reply_) preceding_kind_ = Trim(line);
  return outcome;
}

MessageRules::Outcome MessageRules::TakeEnd() {
  // With no options the kind stays as opened and the number becomes "1".
  if (state_ == State::kOptionsNext) return FinishMessage({});
  state_ = State::kNoMessage;
  return Outcome::kNothing;
}
