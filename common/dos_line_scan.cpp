#include "common/dos_line_scan.h"

#include <cstring>

#include "common/dos_text_file.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define DOS_LINE_SCAN_X86 1
#endif

namespace {

// What the one mask body finds in 64 bytes: `ends` and `stops`, of a kind.
enum class Kind {
  kLineEnds,  // ends: the bytes `line_end` and the Ctrl-Zs, in one mask
  kApart,     // ends: the bytes `line_end`; stops: the Ctrl-Zs
  kPairs,     // ends: the CRs followed by a LF; stops: the Ctrl-Zs and the other CRs
};
// With kPairs the byte after the 64 is read too.
struct Marks {
  std::uint64_t ends;
  std::uint64_t stops;
};

// The one mask body, in the widths the processor has.
#if DOS_LINE_SCAN_X86
template <Kind kKind>
[[gnu::always_inline]] inline Marks Marks16(const char* p, char line_end) {
  const __m128i end_byte = _mm_set1_epi8(line_end);
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  const __m128i lf = _mm_set1_epi8('\n');
  Marks marks{0, 0};
  __m128i stops[4];
  __m128i any_stop = _mm_setzero_si128();
  for (int n = 0; n < 4; ++n) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * n));
    __m128i ends = _mm_cmpeq_epi8(block, end_byte);
    stops[n] = _mm_cmpeq_epi8(block, ctrl_z);
    if constexpr (kKind == Kind::kLineEnds) {
      ends = _mm_or_si128(ends, stops[n]);
    } else if constexpr (kKind == Kind::kPairs) {
      const __m128i lf_next = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * n + 1)), lf);
      stops[n] = _mm_or_si128(stops[n], _mm_andnot_si128(lf_next, ends));
      ends = _mm_and_si128(ends, lf_next);
    }
    marks.ends |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(ends))} << (16 * n);
    any_stop = _mm_or_si128(any_stop, stops[n]);
  }
  // Stops are rare: their mask is put together only where there are some.
  if (kKind != Kind::kLineEnds && _mm_movemask_epi8(any_stop) != 0) {
    for (int n = 0; n < 4; ++n) {
      marks.stops |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(stops[n]))} << (16 * n);
    }
  }
  return marks;
}

__attribute__((target("avx2"))) inline std::uint64_t Bits32(__m256i low, __m256i high) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(low))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

template <Kind kKind>
__attribute__((target("avx2"))) inline Marks Marks32(const char* p, char line_end) {
  const __m256i end_byte = _mm256_set1_epi8(line_end);
  const __m256i ctrl_z = _mm256_set1_epi8(kCtrlZ);
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  __m256i low_ends = _mm256_cmpeq_epi8(low, end_byte);
  __m256i high_ends = _mm256_cmpeq_epi8(high, end_byte);
  __m256i low_stops = _mm256_cmpeq_epi8(low, ctrl_z);
  __m256i high_stops = _mm256_cmpeq_epi8(high, ctrl_z);
  if constexpr (kKind == Kind::kLineEnds) {
    return Marks{Bits32(_mm256_or_si256(low_ends, low_stops), _mm256_or_si256(high_ends, high_stops)), 0};
  } else if constexpr (kKind == Kind::kPairs) {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i low_lf_next = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)), lf);
    const __m256i high_lf_next = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33)), lf);
    low_stops = _mm256_or_si256(low_stops, _mm256_andnot_si256(low_lf_next, low_ends));
    high_stops = _mm256_or_si256(high_stops, _mm256_andnot_si256(high_lf_next, high_ends));
    low_ends = _mm256_and_si256(low_ends, low_lf_next);
    high_ends = _mm256_and_si256(high_ends, high_lf_next);
  }
  const __m256i any_stop = _mm256_or_si256(low_stops, high_stops);
  return Marks{Bits32(low_ends, high_ends),
               _mm256_testz_si256(any_stop, any_stop) ? 0 : Bits32(low_stops, high_stops)};
}

struct Sse2 {
  template <Kind kKind>
  [[gnu::always_inline]] static Marks Scan(const char* p, char line_end) {
    return Marks16<kKind>(p, line_end);
  }
};
struct Avx2 {
  template <Kind kKind>
  // Not forced inline: the compiler inlines it once its caller is compiled for AVX2.
  __attribute__((target("avx2"))) static Marks Scan(const char* p, char line_end) {
    return Marks32<kKind>(p, line_end);
  }
};
#else
struct Plain {
  template <Kind kKind>
  static Marks Scan(const char* p, char line_end) {
    Marks marks{0, 0};
    for (int i = 0; i < 64; ++i) {
      const bool end = p[i] == line_end;
      const bool pair = kKind != Kind::kPairs || p[i + 1] == '\n';
      const bool stop = p[i] == kCtrlZ || (end && !pair);
      marks.ends |= std::uint64_t{(end && pair) || (kKind == Kind::kLineEnds && stop)} << i;
      marks.stops |= std::uint64_t{kKind != Kind::kLineEnds && stop} << i;
    }
    return marks;
  }
};
#endif

// Whether a CR LF pair is at `p`.
[[gnu::always_inline]] inline bool IsCrLf(const char* p) {
  static constexpr char kCrLf[2] = {'\r', '\n'};
  std::uint16_t pair, cr_lf;
  std::memcpy(&pair, p, sizeof pair);
  std::memcpy(&cr_lf, kCrLf, sizeof cr_lf);
  return pair == cr_lf;
}

[[gnu::always_inline]] inline std::uint64_t Valid(std::uint64_t bits, std::size_t valid) {
  return valid >= 64 ? bits : bits & ((std::uint64_t{1} << valid) - 1);
}

// 64 bytes at a time: a chunk's line ends are a mask. How whole each line is
// was measured fastest in two ways:
// - the form kLines, which takes a step per line anyway: line ends and
//   Ctrl-Zs in one mask, and each line's end and length looked at as it is
//   handed out;
// - the form kEnds: the mask has the line ends only (with CR LF line ends the
//   CR LF pairs), cut before the chunk's first stop, so that nothing is done
//   per line; only the first line a chunk ends can be longer than 255
//   characters (every later one starts in the chunk).
template <bool kLf, LineBatch::Form kForm, typename Width>
[[gnu::always_inline]] inline void FillBatch(const char* text, std::size_t size, std::size_t start,
                                             LineBatch* batch) {
  constexpr std::size_t kEndSize = kLf ? 1 : 2;
  constexpr bool kLines = kForm == LineBatch::Form::kLines;
  constexpr Kind kKind = kLines ? Kind::kLineEnds : kLf ? Kind::kApart : Kind::kPairs;
  std::size_t count = 0;
  batch->begin = static_cast<std::uint32_t>(start);
  batch->full = false;
  for (std::size_t chunk = start; chunk < size; chunk += 64) {
    if (count >= (kLines ? LineBatch::kLines : LineBatch::kChunks)) {
      batch->full = true;
      break;
    }
    // With CR LF line ends, not the last byte either: its LF would lie past the text.
    const std::size_t valid = size - chunk - (kLf ? 0 : 1);
    const Marks marks = Width::template Scan<kKind>(text + chunk, kLf ? '\n' : '\r');
    std::uint64_t ends = Valid(marks.ends, valid);
    bool stop = false;
    if constexpr (!kLines) {
      if (const std::uint64_t stops = Valid(marks.stops, valid); stops != 0) {
        ends &= (stops & -stops) - 1;
        stop = true;
      }
      if (ends != 0) {
        const std::size_t first = chunk + static_cast<unsigned>(__builtin_ctzll(ends));
        std::size_t length = first - start;
        if (kLf && length > kMaxTextLine && text[first - 1] == '\r') --length;  // the CR of a CR LF
        if (length > kMaxTextLine) {
          ends = 0;
          stop = true;
        }
      }
    }
    if constexpr (kLines) {
      for (; ends != 0; ends &= ends - 1) {
        const std::size_t end = chunk + static_cast<unsigned>(__builtin_ctzll(ends));
        std::size_t length = end - start;
        if (kLf && length > 0 && text[end - 1] == '\r') --length;  // the CR of a CR LF
        // A Ctrl-Z or a line too long (LF line ends), a CR alone (CR LF).
        if (!(kLf ? text[end] == '\n' : IsCrLf(text + end)) || length > kMaxTextLine) {
          batch->count = count;
          batch->end = start;
          return;
        }
        batch->lines[count++] = BatchLine{static_cast<std::uint32_t>(start), static_cast<std::uint16_t>(length),
                                          static_cast<std::uint16_t>(end + kEndSize - start)};
        start = end + kEndSize;
      }
    } else {
      batch->ends[count++] = ends;
      if (ends != 0) start = chunk + 63 - static_cast<unsigned>(__builtin_clzll(ends)) + kEndSize;
    }
    if (stop) break;
  }
  batch->count = count;
  batch->end = start;
}

#if DOS_LINE_SCAN_X86
template <bool kLf, LineBatch::Form kForm>
__attribute__((target("avx2"))) void FillBatchAvx2(const char* text, std::size_t size, std::size_t start,
                                                   LineBatch* batch) {
  FillBatch<kLf, kForm, Avx2>(text, size, start, batch);
}
template <bool kLf, LineBatch::Form kForm>
void FillBatchSse2(const char* text, std::size_t size, std::size_t start, LineBatch* batch) {
  FillBatch<kLf, kForm, Sse2>(text, size, start, batch);
}
#else
template <bool kLf, LineBatch::Form kForm>
void FillBatchPlain(const char* text, std::size_t size, std::size_t start, LineBatch* batch) {
  FillBatch<kLf, kForm, Plain>(text, size, start, batch);
}
#endif

// A fill of its own for each width, line-end rule and form.
using FillFunction = void (*)(const char*, std::size_t, std::size_t, LineBatch*);
#if DOS_LINE_SCAN_X86
constexpr FillFunction kAvx2Fills[2][2] = {
    {FillBatchAvx2<false, LineBatch::Form::kLines>, FillBatchAvx2<false, LineBatch::Form::kEnds>},
    {FillBatchAvx2<true, LineBatch::Form::kLines>, FillBatchAvx2<true, LineBatch::Form::kEnds>}};
constexpr FillFunction kSse2Fills[2][2] = {
    {FillBatchSse2<false, LineBatch::Form::kLines>, FillBatchSse2<false, LineBatch::Form::kEnds>},
    {FillBatchSse2<true, LineBatch::Form::kLines>, FillBatchSse2<true, LineBatch::Form::kEnds>}};
#else
constexpr FillFunction kPlainFills[2][2] = {
    {FillBatchPlain<false, LineBatch::Form::kLines>, FillBatchPlain<false, LineBatch::Form::kEnds>},
    {FillBatchPlain<true, LineBatch::Form::kLines>, FillBatchPlain<true, LineBatch::Form::kEnds>}};
#endif

}  // namespace

std::uint64_t LineEndsIn64(const char* p, std::size_t valid, char line_end) {
#if DOS_LINE_SCAN_X86
  return Valid(Sse2::Scan<Kind::kLineEnds>(p, line_end).ends, valid);
#else
  return Valid(Plain::Scan<Kind::kLineEnds>(p, line_end).ends, valid);
#endif
}

void NextWholeLines(std::string_view text, std::size_t start, bool lf_line_ends, LineBatch* batch) {
  const bool ends = batch->form == LineBatch::Form::kEnds;
#if DOS_LINE_SCAN_X86
  static const bool avx2 = __builtin_cpu_supports("avx2");
  (avx2 ? kAvx2Fills : kSse2Fills)[lf_line_ends][ends](text.data(), text.size(), start, batch);
#else
  kPlainFills[lf_line_ends][ends](text.data(), text.size(), start, batch);
#endif
}
