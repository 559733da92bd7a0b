#pragma once

#include <cstddef>
#include <string_view>

// Most catalog lines reach their library file exactly as they stand in the
// catalog. Runs of such lines are found here so that they can be copied in
// bulk instead of line by line.

// The length of the longest start of `text` made of whole lines that read as
// DOS text and are written back unchanged to the file of `current_library`:
// each at most 255 characters and ended by CR LF, and none a library header
// naming another library. `text` must hold no Ctrl-Z.
std::size_t PlainLinesLength(std::string_view text, std::string_view current_library);
