#include "common/dos_line_scan.h"

#include "common/dos_text_file.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define DOS_LINE_SCAN_X86 1
#endif

namespace {

// The one mask body, in the widths the processor has: `line_end` and Ctrl-Z
// among 64 bytes, before the cut to the valid ones.
#if DOS_LINE_SCAN_X86
[[gnu::always_inline]] inline std::uint64_t Mask16(const char* p, char line_end) {
  const __m128i end_byte = _mm_set1_epi8(line_end);
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  auto part = [&](int n) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * n));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(block, end_byte), _mm_cmpeq_epi8(block, ctrl_z));
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hits))) << (16 * n);
  };
  return part(0) | part(1) | part(2) | part(3);
}

__attribute__((target("avx2"))) inline std::uint64_t Mask32(const char* p, char line_end) {
  const __m256i end_byte = _mm256_set1_epi8(line_end);
  const __m256i ctrl_z = _mm256_set1_epi8(kCtrlZ);
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i low_hits = _mm256_or_si256(_mm256_cmpeq_epi8(low, end_byte), _mm256_cmpeq_epi8(low, ctrl_z));
  const __m256i high_hits = _mm256_or_si256(_mm256_cmpeq_epi8(high, end_byte), _mm256_cmpeq_epi8(high, ctrl_z));
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(low_hits))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high_hits))) << 32;
}
#else
inline std::uint64_t MaskPlain(const char* p, char line_end) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= std::uint64_t{p[i] == line_end || p[i] == kCtrlZ} << i;
  return bits;
}
#endif

[[gnu::always_inline]] inline std::uint64_t Valid(std::uint64_t bits, std::size_t valid) {
  return valid >= 64 ? bits : bits & ((std::uint64_t{1} << valid) - 1);
}

// 64 bytes at a time: a chunk's line ends are a mask, and only the first line
// a chunk ends can be longer than 255 characters (every later one starts in
// the chunk).
template <bool kLf, std::uint64_t (*Mask)(const char*, char)>
[[gnu::always_inline]] inline void FillBatch(const char* text, std::size_t size, std::size_t start,
                                             LineBatch* batch) {
  std::size_t count = 0;
  batch->full = false;
  for (std::size_t chunk = start; chunk < size; chunk += 64) {
    if (count >= LineBatch::kLines) {
      batch->full = true;
      break;
    }
    // With CR line ends, not the last byte either: its LF would lie past the text.
    for (std::uint64_t ends = Valid(Mask(text + chunk, kLf ? '\n' : '\r'), size - chunk - (kLf ? 0 : 1));
         ends != 0; ends &= ends - 1) {
      const std::size_t end = chunk + static_cast<unsigned>(__builtin_ctzll(ends));
      std::size_t length = end - start;
      bool whole = false;
      if constexpr (kLf) {
        whole = text[end] == '\n';
        if (length > 0 && text[end - 1] == '\r') --length;  // the CR of a CR LF
      } else {
        whole = IsCrLf(text + end);
      }
      if (!whole || length > kMaxTextLine) {
        batch->count = count;
        batch->end = start;
        return;
      }
      const std::size_t next = end + (kLf ? 1 : 2);
      batch->lines[count++] = BatchLine{static_cast<std::uint32_t>(start), static_cast<std::uint16_t>(length),
                                        static_cast<std::uint16_t>(next - start)};
      start = next;
    }
  }
  batch->count = count;
  batch->end = start;
}


#if DOS_LINE_SCAN_X86
template <bool kLf>
__attribute__((target("avx2"))) void FillBatchAvx2(const char* text, std::size_t size, std::size_t start,
                                                   LineBatch* batch) {
  FillBatch<kLf, Mask32>(text, size, start, batch);
}
template <bool kLf>
void FillBatchSse2(const char* text, std::size_t size, std::size_t start, LineBatch* batch) {
  FillBatch<kLf, Mask16>(text, size, start, batch);
}
#endif

}  // namespace

std::uint64_t LineEndsIn64(const char* p, std::size_t valid, char line_end) {
#if DOS_LINE_SCAN_X86
  return Valid(Mask16(p, line_end), valid);
#else
  return Valid(MaskPlain(p, line_end), valid);
#endif
}

void NextWholeLines(std::string_view text, std::size_t start, bool lf_line_ends, LineBatch* batch) {
#if DOS_LINE_SCAN_X86
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    lf_line_ends ? FillBatchAvx2<true>(text.data(), text.size(), start, batch)
                 : FillBatchAvx2<false>(text.data(), text.size(), start, batch);
  } else {
    lf_line_ends ? FillBatchSse2<true>(text.data(), text.size(), start, batch)
                 : FillBatchSse2<false>(text.data(), text.size(), start, batch);
  }
#else
  lf_line_ends ? FillBatch<true, MaskPlain>(text.data(), text.size(), start, batch)
               : FillBatch<false, MaskPlain>(text.data(), text.size(), start, batch);
#endif
}

// The run scan behind WholeLinesBefore and WholeLineLength: a chunk's CR LF
// pairs as a mask, so that a run of whole lines costs nothing per line.
namespace {

constexpr std::size_t kChunk = 64;

int Lowest(std::uint64_t bits) { return __builtin_ctzll(bits); }
int Highest(std::uint64_t bits) { return 63 - __builtin_clzll(bits); }

// What a chunk of 64 bytes holds: bit i of `pairs` is set where byte i is a
// CR and byte i + 1 a LF; in `rare` where byte i is seldom in text but
// matters: a Ctrl-Z, a CR without its LF, or the first byte of the stop
// line.
struct Chunk {
  std::uint64_t pairs = 0;
  std::uint64_t rare = 0;
};

// The stops among the rare bytes `rare` of the chunk at `p`, of which the
// first `valid` bytes are text: a Ctrl-Z, a CR not followed by a LF in the
// text, or the stop line and its CR at one of the line starts `starts`.
[[gnu::noinline]] std::uint64_t Stops(const char* p, std::size_t valid, std::uint64_t rare, std::uint64_t starts,
                                      std::string_view stop_line) {
  std::uint64_t stops = 0;
  if (valid < kChunk) rare &= (std::uint64_t{1} << valid) - 1;
  for (; rare != 0; rare &= rare - 1) {
    const std::size_t i = static_cast<std::size_t>(Lowest(rare));
    const char* c = p + i;
    const bool stop = *c == kCtrlZ || (*c == '\r' && (i + 1 >= valid || c[1] != '\n')) ||
                      ((starts >> i & 1) != 0 && !stop_line.empty() &&
                       std::memcmp(c, stop_line.data(), stop_line.size()) == 0 && c[stop_line.size()] == '\r');
    stops |= std::uint64_t{stop} << i;
  }
  return stops;
}

#if DOS_LINE_SCAN_X86
// 16 bytes at a time, for any x86-64.
inline Chunk ScanSse2(const char* p, char stop_byte) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  const __m128i slash = _mm_set1_epi8(stop_byte);
  Chunk chunk;
  __m128i any_rare = _mm_setzero_si128();
  __m128i rare[4];
  for (int n = 0; n < 4; ++n) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * n));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * n + 1));
    const __m128i is_cr = _mm_cmpeq_epi8(block, cr);
    const __m128i lf_next = _mm_cmpeq_epi8(next, lf);
    chunk.pairs |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_and_si128(is_cr, lf_next)))}
                   << (16 * n);
    rare[n] = _mm_or_si128(_mm_andnot_si128(lf_next, is_cr),
                           _mm_or_si128(_mm_cmpeq_epi8(block, ctrl_z), _mm_cmpeq_epi8(block, slash)));
    any_rare = _mm_or_si128(any_rare, rare[n]);
  }
  if (_mm_movemask_epi8(any_rare) != 0) {
    for (int n = 0; n < 4; ++n) {
      chunk.rare |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(rare[n]))} << (16 * n);
    }
  }
  return chunk;
}

// 32 bytes at a time, where the processor has AVX2.
__attribute__((target("avx2"))) inline std::uint64_t Mask32(__m256i hits) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
}

__attribute__((target("avx2"))) inline __m256i Rare32(__m256i block, __m256i is_cr, __m256i lf_next, __m256i stop) {
  return _mm256_or_si256(_mm256_andnot_si256(lf_next, is_cr),
                         _mm256_or_si256(_mm256_cmpeq_epi8(block, _mm256_set1_epi8(kCtrlZ)),
                                         _mm256_cmpeq_epi8(block, stop)));
}

__attribute__((target("avx2"))) inline Chunk ScanAvx2(const char* p, char stop_byte) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i low_cr = _mm256_cmpeq_epi8(low, cr);
  const __m256i high_cr = _mm256_cmpeq_epi8(high, cr);
  const __m256i low_lf_next = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)), lf);
  const __m256i high_lf_next = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33)), lf);
  Chunk chunk;
  chunk.pairs = Mask32(_mm256_and_si256(low_cr, low_lf_next)) | Mask32(_mm256_and_si256(high_cr, high_lf_next)) << 32;
  const __m256i stop = _mm256_set1_epi8(stop_byte);
  const __m256i low_rare = Rare32(low, low_cr, low_lf_next, stop);
  const __m256i high_rare = Rare32(high, high_cr, high_lf_next, stop);
  const __m256i any_rare = _mm256_or_si256(low_rare, high_rare);
  if (!_mm256_testz_si256(any_rare, any_rare)) chunk.rare = Mask32(low_rare) | Mask32(high_rare) << 32;
  return chunk;
}
#else
inline Chunk ScanPlain(const char* p, char stop_byte) {
  Chunk chunk;
  for (std::size_t i = 0; i < kChunk; ++i) {
    const bool cr = p[i] == '\r';
    const bool lf_next = p[i + 1] == '\n';
    chunk.pairs |= std::uint64_t{cr && lf_next} << i;
    chunk.rare |= std::uint64_t{(cr && !lf_next) || p[i] == kCtrlZ || p[i] == stop_byte} << i;
  }
  return chunk;
}
#endif

// A chunk of 64 bytes at a time, not a line at a time: a chunk's line ends
// are a mask, and only the first line a chunk ends can be longer than 255
// characters (every later one starts in the chunk). A chunk that holds a
// rare byte is looked at byte by byte.
template <Chunk (*Scan)(const char*, char)>
[[gnu::always_inline]] inline std::size_t LinesBefore(const char* p, std::size_t size, std::string_view stop_line) {
  // Without a stop line a Ctrl-Z stands in for its first byte: it stops anyway.
  const char stop_byte = stop_line.empty() ? kCtrlZ : stop_line[0];
  std::size_t line_start = 0;      // of the first line not yet known whole
  std::uint64_t starts_carry = 1;  // line starts in this chunk from pairs ending the one before
  for (std::size_t chunk = 0; chunk < size; chunk += kChunk) {
    Chunk scanned = Scan(p + chunk, stop_byte);
    const std::size_t valid = size - chunk;
    // A pair needs its LF in the text.
    if (valid <= kChunk) scanned.pairs &= (std::uint64_t{1} << (valid - 1)) - 1;
    const std::uint64_t stops =
        scanned.rare != 0 ? Stops(p + chunk, valid, scanned.rare, (scanned.pairs << 2) | starts_carry, stop_line) : 0;
    starts_carry = scanned.pairs >> 62;
    const std::uint64_t before_stop = stops != 0 ? scanned.pairs & ((stops & -stops) - 1) : scanned.pairs;
    if (before_stop != 0) {
      if (chunk + Lowest(before_stop) - line_start > kMaxTextLine) return line_start;
      line_start = chunk + Highest(before_stop) + 2;
    }
    if (stops != 0) return line_start;
  }
  return line_start;
}

#if DOS_LINE_SCAN_X86
__attribute__((target("avx2"))) std::size_t LinesBeforeAvx2(const char* p, std::size_t size,
                                                             std::string_view stop_line) {
  return LinesBefore<ScanAvx2>(p, size, stop_line);
}
#endif

}  // namespace

std::size_t WholeLinesBefore(std::string_view text, std::string_view stop_line) {
#if DOS_LINE_SCAN_X86
  if (__builtin_cpu_supports("avx2")) return LinesBeforeAvx2(text.data(), text.size(), stop_line);
  return LinesBefore<ScanSse2>(text.data(), text.size(), stop_line);
#else
  return LinesBefore<ScanPlain>(text.data(), text.size(), stop_line);
#endif
}

std::size_t WholeLineLength(std::string_view text) {
  // The first CR or Ctrl-Z, 64 bytes at a time: most lines take one step.
  const std::size_t reach = text.size() < kMaxTextLine + 1 ? text.size() : kMaxTextLine + 1;
  std::size_t length = reach;
  for (std::size_t at = 0; at < reach; at += kChunk) {
    const std::uint64_t hits = LineEndsIn64(text.data() + at, kChunk, '\r');
    if (hits != 0) {
      length = at + static_cast<std::size_t>(Lowest(hits));
      break;
    }
  }
  if (length >= reach || length + 1 >= text.size() || text[length] != '\r' || text[length + 1] != '\n') {
    return std::string_view::npos;
  }
  return length;
}
