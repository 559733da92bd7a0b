#pragma once

// For outxlat's tests and fuzzer: what the rules alone make of an outbox, read
// line by line by the general reader, against which the converter's fast
// path is checked.

#include <memory>
#include <string>

#include "common/dos_text_file.h"
#include "outbox/message_rules.h"
#include "outbox/reply_header.h"

// The reply file's bytes for the outbox at `path`, and the number of
// messages; false when the outbox cannot be read.
inline bool ConvertByTheRules(const std::string& path, std::string* replies, int* messages) {
  std::unique_ptr<DosTextReader> reader;
  if (!DosTextReader::Open(path, &reader).ok()) return false;
  MessageRules rules;
  std::string body, line;
  replies->clear();
  *messages = 0;
  for (bool end = false; !end;) {
    if (!reader->ReadLine(&line, &end).ok()) return false;
    switch (end ? rules.TakeEnd() : rules.TakeLine(line)) {
      case MessageRules::Outcome::kNothing: break;
      case MessageRules::Outcome::kOpened: body.clear(); break;
      case MessageRules::Outcome::kBodyLine: body += line + "\r\n"; break;
      case MessageRules::Outcome::kMessage:
        *replies += FormatHeaderLine(rules.header()) + body + std::string(kEndMarker);
        ++*messages;
        break;
    }
  }
  return true;
}
