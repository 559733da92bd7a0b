#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The scans behind DosTextReader, for readers that take lines where they lie
// in its buffer (DosTextReader::TakeLines): whole lines, ended by CR LF, of
// at most 255 characters, without any other CR or a Ctrl-Z. The scans may
// read up to 64 bytes past the end of `text` (their values do not matter).

// The length of the whole lines at the start of `text` that come before the
// first line equal to `stop_line` (at most 4 characters; empty: none stops).
// Stops before the first line that is not whole or not wholly in `text`.
std::size_t WholeLinesBefore(std::string_view text, std::string_view stop_line);

// The length of the first line of `text` without its CR LF when it is a whole
// line as above and wholly in `text`; npos otherwise.
std::size_t WholeLineLength(std::string_view text);

// A mask of the bytes `line_end` and Ctrl-Z among the 64 at `p`, of which the
// first `valid` are text (none reported past them).
inline std::uint64_t LineEndsIn64(const char* p, std::size_t valid, char line_end) {
  std::uint64_t bits = 0;
#if defined(__SSE2__)
  const __m128i end_byte = _mm_set1_epi8(line_end);
  const __m128i ctrl_z = _mm_set1_epi8('\x1A');
  auto part = [&](int n) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * n));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(block, end_byte), _mm_cmpeq_epi8(block, ctrl_z));
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hits))) << (16 * n);
  };
  bits = part(0) | part(1) | part(2) | part(3);
#else
  for (int i = 0; i < 64; ++i) bits |= std::uint64_t{p[i] == line_end || p[i] == '\x1A'} << i;
#endif
  return valid >= 64 ? bits : bits & ((std::uint64_t{1} << valid) - 1);
}

// Whether a CR LF pair is at `p`.
inline bool IsCrLf(const char* p) {
  static constexpr char kCrLf[2] = {'\r', '\n'};
  std::uint16_t pair, cr_lf;
  std::memcpy(&pair, p, sizeof pair);
  std::memcpy(&cr_lf, kCrLf, sizeof cr_lf);
  return pair == cr_lf;
}
