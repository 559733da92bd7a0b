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
  // How the batch hands out its lines: each one in `lines`, for a reader
  // that looks at every line; or only where they end, as bits in `ends`, for
  // a reader that takes long runs of lines as they stand, without a step per
  // line.
  enum class Form : std::uint8_t { kLines, kEnds };

  // A batch is full from this many lines on (kLines; the 64 bytes that fill
  // it may add up to 64 more), or chunks of 64 bytes (kEnds).
  static constexpr std::size_t kLines = 256;
  static constexpr std::size_t kChunks = 256;

  explicit LineBatch(Form form = Form::kLines) : form(form) {}

  union {
    BatchLine lines[kLines + 64];
    // Bit i of ends[k] is set where byte begin + 64 k + i is the line end
    // of one of the batch's lines: its CR (of the CR LF), or its LF in a
    // file read with LF line ends.
    std::uint64_t ends[kChunks];
  };
  std::size_t count = 0;    // lines in `lines`, or words in `ends`
  std::size_t end = 0;      // where the lines end: the start of the next batch
  std::uint32_t begin = 0;  // where the lines start
  bool full = false;        // it stopped because it is full: more may follow
  Form form;

  // With Form::kEnds: the line end of the batch's line that starts at `at`.
  std::size_t LineEndAfter(std::size_t at) const {
    std::size_t word = (at - begin) / 64;
    std::uint64_t bits = ends[word] & (~std::uint64_t{0} << ((at - begin) % 64));
    while (bits == 0) bits = ends[++word];
    return begin + 64 * word + static_cast<std::size_t>(__builtin_ctzll(bits));
  }
};

// Fills `batch` with the whole lines of `text` from `start` on: lines that
// end within `text`, of at most 255 characters, without a Ctrl-Z, each ended
// by CR LF with no other CR (with `lf_line_ends`: by LF, a CR right before
// it belonging to the line end). Stops when the batch is full, or before the
// first line that is not whole (which the caller reads the general way).
// `text` is at most 4 GiB less 64 KiB long.
void NextWholeLines(std::string_view text, std::size_t start, bool lf_line_ends, LineBatch* batch);
