#include "outbox/line_scan.h"

#include <cstdint>
#include <cstring>

#include "common/dos_text_file.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define OUTBOX_SCAN_X86 1
#endif

namespace {

constexpr std::size_t kChunk = 64;

// Bit i set where byte i of 64 is a CR, a LF, or a byte that is seldom in
// text but matters: a Ctrl-Z, or the "/" that may start an end line.
struct ChunkMasks {
  std::uint64_t cr = 0;
  std::uint64_t lf = 0;
  std::uint64_t rare = 0;
};

#if OUTBOX_SCAN_X86
inline ChunkMasks ScanSse2(const char* p) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  const __m128i slash = _mm_set1_epi8('/');
  ChunkMasks masks;
  for (int n = 0; n < 4; ++n) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * n));
    const int shift = 16 * n;
    masks.cr |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)))} << shift;
    masks.lf |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)))} << shift;
    const __m128i rare = _mm_or_si128(_mm_cmpeq_epi8(block, ctrl_z), _mm_cmpeq_epi8(block, slash));
    masks.rare |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(rare))} << shift;
  }
  return masks;
}

__attribute__((target("avx2"))) inline ChunkMasks ScanAvx2(const char* p) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i ctrl_z = _mm256_set1_epi8(kCtrlZ);
  const __m256i slash = _mm256_set1_epi8('/');
  ChunkMasks masks;
  for (int n = 0; n < 2; ++n) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * n));
    const int shift = 32 * n;
    masks.cr |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, cr)))} << shift;
    masks.lf |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, lf)))} << shift;
    const __m256i rare = _mm256_or_si256(_mm256_cmpeq_epi8(block, ctrl_z), _mm256_cmpeq_epi8(block, slash));
    masks.rare |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(rare))} << shift;
  }
  return masks;
}
#else
inline ChunkMasks ScanPlain(const char* p) {
  ChunkMasks masks;
  for (std::size_t i = 0; i < kChunk; ++i) {
    masks.cr |= std::uint64_t{p[i] == '\r'} << i;
    masks.lf |= std::uint64_t{p[i] == '\n'} << i;
    masks.rare |= std::uint64_t{p[i] == kCtrlZ || p[i] == '/'} << i;
  }
  return masks;
}
#endif

int Lowest(std::uint64_t bits) { return __builtin_ctzll(bits); }
int Highest(std::uint64_t bits) { return 63 - __builtin_clzll(bits); }

// Of the rare bytes of the 64 at `p`: the Ctrl-Zs, and the "/" starting an
// end line ("/ex" and its CR at one of the line starts `starts`).
[[gnu::noinline]] std::uint64_t RareStops(const char* p, std::uint64_t rare, std::uint64_t starts) {
  std::uint64_t stops = 0;
  for (; rare != 0; rare &= rare - 1) {
    const int at = Lowest(rare);
    const char* c = p + at;
    if (*c == kCtrlZ || ((starts >> at & 1) != 0 && c[1] == 'e' && c[2] == 'x' && c[3] == '\r')) {
      stops |= std::uint64_t{1} << at;
    }
  }
  return stops;
}

// A chunk of 64 bytes at a time, not a line at a time: a chunk's line ends
// (CR LF pairs), lone CRs and rare bytes are masks; only the first line a
// chunk ends can be longer than 255 characters, every later one starts in
// the chunk.
template <ChunkMasks (*Scan)(const char*)>
[[gnu::always_inline]] inline std::size_t BodyLines(const char* p, std::size_t size) {
  std::size_t line_start = 0;      // of the first line not yet known whole
  std::uint64_t starts_carry = 1;  // line starts in this chunk from pairs ending the one before
  for (std::size_t chunk = 0; chunk < size; chunk += kChunk) {
    ChunkMasks masks = Scan(p + chunk);
    const std::size_t valid = size - chunk;
    if (valid < kChunk) {
      const std::uint64_t in_text = (std::uint64_t{1} << valid) - 1;
      masks.cr &= in_text;
      masks.lf &= in_text;
      masks.rare &= in_text;
    }
    const bool lf_next = valid > kChunk && p[chunk + kChunk] == '\n';
    const std::uint64_t lf_after = (masks.lf >> 1) | (std::uint64_t{lf_next} << 63);
    const std::uint64_t pairs = masks.cr & lf_after;
    std::uint64_t stops = masks.cr & ~lf_after;
    if (masks.rare != 0) stops |= RareStops(p + chunk, masks.rare, (pairs << 2) | starts_carry);
    starts_carry = pairs >> 62;
    const std::uint64_t before_stop = stops != 0 ? pairs & ((stops & -stops) - 1) : pairs;
    if (before_stop != 0) {
      if (chunk + Lowest(before_stop) - line_start > kMaxTextLine) return line_start;
      line_start = chunk + Highest(before_stop) + 2;
    }
    if (stops != 0) return line_start;
  }
  return line_start;
}

#if OUTBOX_SCAN_X86
__attribute__((target("avx2"))) std::size_t BodyLinesAvx2(const char* p, std::size_t size) {
  return BodyLines<ScanAvx2>(p, size);
}
#endif

}  // namespace

std::size_t PlainBodyLines(std::string_view text) {
#if OUTBOX_SCAN_X86
  if (__builtin_cpu_supports("avx2")) return BodyLinesAvx2(text.data(), text.size());
  return BodyLines<ScanSse2>(text.data(), text.size());
#else
  return BodyLines<ScanPlain>(text.data(), text.size());
#endif
}

std::size_t PlainLineLength(std::string_view text) {
  const std::size_t reach = text.size() < kMaxTextLine + 1 ? text.size() : kMaxTextLine + 1;
  const void* cr = std::memchr(text.data(), '\r', reach);
  if (cr == nullptr) return std::string_view::npos;
  const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
  if (length + 1 >= text.size() || text[length + 1] != '\n') return std::string_view::npos;
  if (std::memchr(text.data(), kCtrlZ, length) != nullptr) return std::string_view::npos;
  return length;
}
