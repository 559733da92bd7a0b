#include "outbox/plain_conversion.h"

#include "common/dos_line_scan.h"

std::size_t ConvertPlainLines(std::string_view text, std::uint64_t offset, MessageRules* rules,
                              MessageWriter* writer, dos::Status* status) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (rules->in_body()) {
      // The line after the run is the end line, or one that is not plain,
      // or not yet wholly read: it goes the one-line way.
      const std::size_t run = WholeLinesBefore(text.substr(at), "/ex");
      if (run > 0) {
        at += run;
        *status = writer->AddLinesInPlace(text.substr(at - run, run), offset + at);
        if (!status->ok() || at == text.size()) return at;
      }
    }
    const std::size_t length = WholeLineLength(text.substr(at));
    if (length == std::string_view::npos) break;
    const std::string_view line = text.substr(at, length);
    at += length + 2;
    switch (rules->TakeLine(line)) {
      case MessageRules::Outcome::kNothing: break;
      case MessageRules::Outcome::kOpened: writer->StartBody(offset + at); break;
      case MessageRules::Outcome::kBodyLine:
        *status = writer->AddLinesInPlace(text.substr(at - length - 2, length + 2), offset + at);
        break;
      case MessageRules::Outcome::kMessage: *status = writer->FinishMessage(rules->header()); break;
    }
    if (!status->ok()) return at;
  }
  return at;
}
