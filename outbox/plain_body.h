#pragma once

#include <cstddef>
#include <string_view>

// Most of an outbox is body text whose lines are copied exactly as they
// stand. Finding where such a run of lines ends, in one pass over the bytes,
// spares the converter a step per line.

// The length of the longest start of `text`, which begins at a line start
// inside a message and holds no Ctrl-Z, made of whole lines that each hold at
// most 255 characters, end in CR LF and are not the end line "/ex". Those
// bytes are the message text just as the line rules would build it.
std::size_t PlainBodyLength(std::string_view text);
