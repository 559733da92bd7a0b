#include "outbox/plain_body.h"

#include <cstdint>
#include <cstring>

#include "common/dos_text_file.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Whether the line from `line_start` to the CR at `cr` is plain: at most 255
// characters, a LF right after its CR, and not the end line.
inline bool IsPlainLine(std::string_view text, std::size_t line_start, std::size_t cr) {
  std::size_t length = cr - line_start;
  if (length > kMaxTextLine) return false;
  if (cr + 1 >= text.size() || text[cr + 1] != '\n') return false;
  return !(length == 3 && std::memcmp(text.data() + line_start, "/ex", 3) == 0);
}

constexpr std::size_t kChunk = 64;

// One bit for each CR among the 64 bytes at `p`.
inline std::uint64_t CrBits(const char* p) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  auto part = [&](int n) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * n));
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr))))
           << (16 * n);
  };
  return part(0) | part(1) | part(2) | part(3);
#else
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < kChunk; ++i) bits |= static_cast<std::uint64_t>(p[i] == '\r') << i;
  return bits;
#endif
}

}  // namespace

std::size_t PlainBodyLength(std::string_view text) {
  // The CRs are found 64 bytes at a time as a bit mask, so that the lines,
  // short as most are, cost a few instructions each.
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t line_start = 0;
  std::size_t chunk = 0;
  for (; chunk + kChunk <= size; chunk += kChunk) {
    for (std::uint64_t crs = CrBits(data + chunk); crs != 0; crs &= crs - 1) {
      std::size_t cr = chunk + static_cast<std::size_t>(__builtin_ctzll(crs));
      if (!IsPlainLine(text, line_start, cr)) return line_start;
      line_start = cr + 2;
    }
    // No CR can come soon enough for the open line any more.
    if (chunk + kChunk > line_start + kMaxTextLine) return line_start;
  }
  for (std::size_t at = chunk; at < size; ++at) {
    if (data[at] != '\r') continue;
    if (!IsPlainLine(text, line_start, at)) return line_start;
    line_start = at + 2;
  }
  return line_start;
}
