#include "catalog/plain_lines.h"

#include <cstdint>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalog/library_header.h"
#include "common/dos_text_file.h"

namespace {

constexpr std::size_t kChunk = 64;

// One bit for each CR among the 64 bytes at `p`. Catalog lines are short:
// taking their ends from a bit mask costs a few instructions a line, where a
// search per line costs a call.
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

// Whether the line from `start` to the CR at `cr` goes unchanged to the file
// of `current_library`.
inline bool IsPlainLine(std::string_view text, std::size_t start, std::size_t cr,
                        std::string_view current_library) {
  // The CR must come within 255 characters; a longer line is cut when read.
  if (cr - start > kMaxTextLine) return false;
  // A CR alone ends a line too, but is written back as CR LF.
  if (cr + 1 == text.size() || text[cr + 1] != '\n') return false;
  if (text[start] == '[') {
    std::optional<std::string_view> library = LibraryOfHeader(text.substr(start, cr - start));
    if (library && *library != current_library) return false;
  }
  return true;
}

}  // namespace

std::size_t PlainLinesLength(std::string_view text, std::string_view current_library) {
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t start = 0;
  std::size_t chunk = 0;
  for (; chunk + kChunk <= size; chunk += kChunk) {
    for (std::uint64_t crs = CrBits(data + chunk); crs != 0; crs &= crs - 1) {
      std::size_t cr = chunk + static_cast<std::size_t>(__builtin_ctzll(crs));
      if (!IsPlainLine(text, start, cr, current_library)) return start;
      start = cr + 2;
    }
    // No CR can come soon enough for the open line any more.
    if (chunk + kChunk > start + kMaxTextLine) return start;
  }
  for (std::size_t at = chunk; at < size; ++at) {
    if (data[at] != '\r') continue;
    if (!IsPlainLine(text, start, at, current_library)) return start;
    start = at + 2;
  }
  return start;
}
