#pragma once

#include <cstddef>
#include <string_view>

// Finds, in the outbox text as it lies in the reader's buffer, the lines that
// stand exactly as the reply file takes them: ended by CR LF, at most 255
// characters, without any other CR or a Ctrl-Z. Both may read up to 64 bytes
// past the end of `text` (their values do not matter).

// The length of the plain body lines at the start of `text`: each of them a
// line as above that is not the end line "/ex". Stops before the first line
// that is not one, or is not wholly in `text`.
std::size_t PlainBodyLines(std::string_view text);

// The length of the first line of `text` without its CR LF when it is a line
// as above and wholly in `text`; npos otherwise.
std::size_t PlainLineLength(std::string_view text);
