#include "outbox/plain_body.h"

#include <bit>
#include <cstdint>

#include "common/dos_text_file.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Advances over the line that ends at the CR at `cr`; false when that line
// is not plain (too long, no LF after its CR, or the end line).
bool TakeLine(std::string_view text, std::size_t cr, std::size_t* line_start) {
  std::size_t length = cr - *line_start;
  if (length > kMaxTextLine) return false;
  if (cr + 1 >= text.size() || text[cr + 1] != '\n') return false;
  if (text.substr(*line_start, length) == "/ex") return false;
  *line_start = cr + 2;
  return true;
}

// Line by line from `line_start` up to `limit`, for the tail and for blocks
// that need a closer look. False when a line that is not plain was met.
bool TakeLinesUpTo(std::string_view text, std::size_t limit, std::size_t* line_start) {
  std::size_t from = *line_start;
  while (from < limit) {
    std::size_t cr = text.find('\r', from);
    if (cr == std::string_view::npos || cr >= limit) return true;
    if (!TakeLine(text, cr, line_start)) return false;
    from = *line_start;
  }
  return true;
}

#if defined(__SSE2__)

constexpr std::size_t kBlock = 128;

struct BlockScan {
  bool has_cr = false;
  bool needs_close_look = false;  // a CR without a LF after it, or "x" and CR
};

// Looks at the block at `p`; p[-1] and p[kBlock] must be readable. Every
// line end of the block is a CR; an end line "/ex" has an "x" before its CR.
BlockScan ScanBlock(const char* p) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i x = _mm_set1_epi8('x');
  auto load = [](const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  __m128i any_cr = _mm_setzero_si128();
  __m128i close = _mm_setzero_si128();
  for (std::size_t part = 0; part < kBlock; part += 16) {
    const char* at = p + part;
    __m128i is_cr = _mm_cmpeq_epi8(load(at), cr);
    // A CR is looked at closely unless a LF follows it and no "x" precedes it.
    __m128i fine = _mm_andnot_si128(_mm_cmpeq_epi8(load(at - 1), x), _mm_cmpeq_epi8(load(at + 1), lf));
    any_cr = _mm_or_si128(any_cr, is_cr);
    close = _mm_or_si128(close, _mm_andnot_si128(fine, is_cr));
  }
  return {_mm_movemask_epi8(any_cr) != 0, _mm_movemask_epi8(close) != 0};
}

// Where the line after the last CR before `end` starts, when every CR since
// `line_start` ends a plain line.
std::size_t LineStartBefore(std::string_view text, std::size_t end, std::size_t line_start) {
  std::size_t cr = text.rfind('\r', end - 1);
  return cr != std::string_view::npos && cr + 2 > line_start ? cr + 2 : line_start;
}

#endif

}  // namespace

std::size_t PlainBodyLength(std::string_view text) {
  std::size_t line_start = 0;
#if defined(__SSE2__)
  // Blocks in which every CR is followed by a LF and none follows an "x" hold
  // only plain line ends, unless a line runs over more than 255 characters;
  // such a line spans a whole block without a CR. Only the other blocks are
  // taken line by line. The first byte and the last block are left to the
  // line-by-line tail, so that the bytes around each block can be read.
  if (!text.empty() && text[0] == '\r' && !TakeLine(text, 0, &line_start)) return line_start;
  std::size_t block = 1;
  bool check_line_length = false;
  bool line_start_known = true;
  for (; block + kBlock < text.size(); block += kBlock) {
    BlockScan scan = ScanBlock(text.data() + block);
    if (!scan.has_cr) {
      check_line_length = true;
      continue;
    }
    if (!scan.needs_close_look && !check_line_length) {
      line_start_known = false;
      continue;
    }
    if (!line_start_known) line_start = LineStartBefore(text, block, line_start);
    if (!TakeLinesUpTo(text, block + kBlock, &line_start)) return line_start;
    line_start_known = true;
    check_line_length = false;
  }
  if (!line_start_known) line_start = LineStartBefore(text, block, line_start);
#endif
  TakeLinesUpTo(text, text.size(), &line_start);
  return line_start;
}
