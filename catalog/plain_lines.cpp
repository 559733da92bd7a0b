#include "catalog/plain_lines.h"

#include <algorithm>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalog/library_header.h"
#include "common/dos_text_file.h"

namespace {

// The offset of the first CR in data[from, limit), or `limit`. Catalog lines
// are short: on x86-64 a loop over 16-byte blocks, inlined here, beats a
// library call per line.
inline std::size_t FindCr(const char* data, std::size_t from, std::size_t limit) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  for (; from + 16 <= limit; from += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
    if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  while (from < limit && data[from] != '\r') ++from;
  return from;
#else
  const void* found = std::memchr(data + from, '\r', limit - from);
  return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : limit;
#endif
}

}  // namespace

std::size_t PlainLinesLength(std::string_view text, std::string_view current_library) {
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t start = 0;
  while (start < size) {
    // The CR must come within 255 characters; a longer line is cut when read.
    std::size_t limit = std::min(size, start + kMaxTextLine + 1);
    std::size_t line_end = FindCr(data, start, limit);
    if (line_end == limit) break;
    // A CR alone ends a line too, but is written back as CR LF.
    if (line_end + 1 == size || data[line_end + 1] != '\n') break;
    if (data[start] == '[') {
      std::optional<std::string_view> library = LibraryOfHeader(text.substr(start, line_end - start));
      if (library && *library != current_library) break;
    }
    start = line_end + 2;
  }
  return start;
}
