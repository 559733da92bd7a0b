#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The line engine behind the readers' fast paths (DosTextReader::TakeLines
// and ReadRun): one scan of 64 bytes at a time, and batches of the whole
// lines it finds, where they lie in the reader's buffer. A reader's fast
// path then only decides what each line is. The scans may read up to 64
// bytes past the end of the text (their values do not matter).

// A mask of the bytes `line_end` and Ctrl-Z among the 64 at `p`, of which the
// first `valid` are text (none reported past them).
std::uint64_t LineEndsIn64(const char* p, std::size_t valid, char line_end);

// A line of a batch: where it starts in the text, its length without its
// line end, and the bytes it takes with it.
struct BatchLine {
  std::uint32_t start;
  std::uint16_t length;
  std::uint16_t size;
};

struct LineBatch {
  // A batch is full from this many lines on; the 64 bytes that fill it may
  // add up to 64 more.
  static constexpr std::size_t kLines = 256;
  BatchLine lines[kLines + 64];
  std::size_t count = 0;
  std::size_t end = 0;  // where the lines end: the start of the next batch
  bool full = false;    // it stopped because it is full: more may follow
};

// Fills `batch` with the whole lines of `text` from `start` on: lines that
// end within `text`, of at most 255 characters, without a Ctrl-Z, each ended
// by CR LF with no other CR (with `lf_line_ends`: by LF, a CR right before
// it belonging to the line end). Stops when the batch is full, or before the
// first line that is not whole (which the caller reads the general way).
// `text` is at most 4 GiB less 64 KiB long.
void NextWholeLines(std::string_view text, std::size_t start, bool lf_line_ends, LineBatch* batch);

// For a reader that only needs to know where a run of whole CR LF lines
// ends (a message body): the length of the whole lines at the start of
// `text` that come before the first line equal to `stop_line` (at most 4
// characters; empty: none stops), each ended by CR LF with no other CR, at
// most 255 characters, without a Ctrl-Z. Stops before the first line that is
// not whole or not wholly in `text`. Nothing is done per line: the run is
// found 64 bytes at a time.
std::size_t WholeLinesBefore(std::string_view text, std::string_view stop_line);

// The length of the first line of `text` without its CR LF when it is a whole
// line as above and wholly in `text`; npos otherwise.
std::size_t WholeLineLength(std::string_view text);

// Whether a CR LF pair is at `p`.
inline bool IsCrLf(const char* p) {
  static constexpr char kCrLf[2] = {'\r', '\n'};
  std::uint16_t pair, cr_lf;
  std::memcpy(&pair, p, sizeof pair);
  std::memcpy(&cr_lf, kCrLf, sizeof cr_lf);
  return pair == cr_lf;
}
