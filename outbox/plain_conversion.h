#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/dos_line_scan.h"
#include "outbox/message_rules.h"
#include "outbox/message_writer.h"
#include "platform/dos/dos_file.h"

// The conversion of the whole lines of the outbox (common/dos_line_scan.h),
// which the reply file takes as they stand, in the reader's buffer: the line
// engine hands them out in batches of line ends; a message body is taken in
// runs up to its end line and given to the writer where it lies; every other
// line goes through the rules.
//
// Converts such lines at the start of `text`, which starts at `offset` in the
// outbox, has CR LF line ends and may be read up to 64 bytes past its end.
// Returns how many bytes it took: whole lines, stopping before the first line
// that is not such a line, or after a failed write (`*status`). The caller
// settles the writer before the buffer changes.
std::size_t ConvertPlainLines(std::string_view text, std::uint64_t offset, MessageRules* rules,
                              MessageWriter* writer, dos::Status* status);

// Where the body lines of a message end among the lines of `batch` (in
// LineBatch::Form::kEnds, of `text`) from the line start `at` on: at the
// start of the first end line, else at the end of the batch.
std::size_t BodyRunEnd(std::string_view text, const LineBatch& batch, std::size_t at);
