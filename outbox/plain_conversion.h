#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "outbox/message_rules.h"
#include "outbox/message_writer.h"
#include "platform/dos/dos_file.h"

// The conversion of the whole lines of the outbox (common/dos_line_scan.h),
// which the reply file takes as they stand, in the reader's buffer: body
// lines are found in bulk and given to the writer where they lie; every other
// line goes through the rules.
//
// Converts such lines at the start of `text`, which starts at `offset` in the
// outbox and may be read up to 64 bytes past its end. Returns how many bytes
// it took: whole lines, stopping before the first line that is not such a
// line, or after a failed write (`*status`). The caller settles the writer
// before the buffer changes.
std::size_t ConvertPlainLines(std::string_view text, std::uint64_t offset, MessageRules* rules,
                              MessageWriter* writer, dos::Status* status);
