/*
 * Builds a header line in the caller's buffer with a ';' before each field, even an empty one:
 * five empty fields give ";;;;;" and CR LF, 7 bytes.
 */
#include "outbox/reply_header.h"

std::size_t WriteHeaderLine(const ReplyHeader& header, char* out) {
  char* end = out;
  for (std::string_view field :
       {header.kind.view(), header.flags.view(), header.text1.view(), header.text2.view(), header.number.view()}) {
    *end++ = ';';
    end += field.copy(end, field.size());
  }
  *end++ = '\r';
  *end++ = '\n';
  return static_cast<std::size_t>(end - out);
}

std::string FormatHeaderLine(const ReplyHeader& header) {
  char line[kLongestHeaderLine];
  return std::string(line, WriteHeaderLine(header, line));
}
