#include "common/dos_line_scan.h"

#include "common/dos_text_file.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define DOS_LINE_SCAN_X86 1
#endif

namespace {

// What 64 bytes hold for the line rules. With kPairs (CR LF line ends):
// `ends` has the CRs followed by a LF, `stops` the Ctrl-Zs and the CRs that
// are not. Without: `ends` has the bytes `line_end`, `stops` the Ctrl-Zs.
// Either way ends | stops are the bytes at which a line ends. The byte after
// the 64 is read too (with kPairs).
struct Marks {
  std::uint64_t ends;
  std::uint64_t stops;
};

// The one mask body, in the widths the processor has.
#if DOS_LINE_SCAN_X86
template <bool kPairs>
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
    if constexpr (kPairs) {
      const __m128i lf_next = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * n + 1)), lf);
      stops[n] = _mm_or_si128(stops[n], _mm_andnot_si128(lf_next, ends));
      ends = _mm_and_si128(ends, lf_next);
    }
    marks.ends |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(ends))} << (16 * n);
    any_stop = _mm_or_si128(any_stop, stops[n]);
  }
  // Stops are rare: their mask is put together only where there are some.
  if (_mm_movemask_epi8(any_stop) != 0) {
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

template <bool kPairs>
__attribute__((target("avx2"))) inline Marks Marks32(const char* p, char line_end) {
  const __m256i end_byte = _mm256_set1_epi8(line_end);
  const __m256i ctrl_z = _mm256_set1_epi8(kCtrlZ);
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  __m256i low_ends = _mm256_cmpeq_epi8(low, end_byte);
  __m256i high_ends = _mm256_cmpeq_epi8(high, end_byte);
  __m256i low_stops = _mm256_cmpeq_epi8(low, ctrl_z);
  __m256i high_stops = _mm256_cmpeq_epi8(high, ctrl_z);
  if constexpr (kPairs) {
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
#else
template <bool kPairs>
inline Marks MarksPlain(const char* p, char line_end) {
  Marks marks{0, 0};
  for (int i = 0; i < 64; ++i) {
    const bool end = p[i] == line_end;
    const bool pair = !kPairs || p[i + 1] == '\n';
    marks.ends |= std::uint64_t{end && pair} << i;
    marks.stops |= std::uint64_t{p[i] == kCtrlZ || (end && !pair)} << i;
  }
  return marks;
}
#endif

[[gnu::always_inline]] inline std::uint64_t Valid(std::uint64_t bits, std::size_t valid) {
  return valid >= 64 ? bits : bits & ((std::uint64_t{1} << valid) - 1);
}

// 64 bytes at a time: a chunk's line ends are a mask, cut before its first
// stop; only the first line a chunk ends can be longer than 255 characters
// (every later one starts in the chunk). `Scan` finds the CR LF pairs where
// kPairs: for the form kEnds with CR LF line ends, which takes no step per
// line. The form kLines takes one anyway, where a look at the byte after a
// CR costs less than a scan for the pairs.
template <bool kLf, LineBatch::Form kForm, Marks (*Scan)(const char*, char)>
[[gnu::always_inline]] inline void FillBatch(const char* text, std::size_t size, std::size_t start,
                                             LineBatch* batch) {
  constexpr std::size_t kEndSize = kLf ? 1 : 2;
  constexpr bool kLines = kForm == LineBatch::Form::kLines;
  constexpr bool kPairs = !kLf && !kLines;
  std::size_t count = 0;
  batch->begin = start;
  batch->full = false;
  for (std::size_t chunk = start; chunk < size; chunk += 64) {
    if (count >= (kLines ? LineBatch::kLines : LineBatch::kChunks)) {
      batch->full = true;
      break;
    }
    // With CR LF line ends, not the last byte either: its LF would lie past the text.
    const std::size_t valid = size - chunk - (kLf ? 0 : 1);
    const Marks marks = Scan(text + chunk, kLf ? '\n' : '\r');
    std::uint64_t ends = Valid(marks.ends, valid);
    bool stop = false;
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
    if constexpr (kLines) {
      for (; ends != 0; ends &= ends - 1) {
        const std::size_t end = chunk + static_cast<unsigned>(__builtin_ctzll(ends));
        std::size_t length = end - start;
        if (kLf && length > 0 && text[end - 1] == '\r') --length;
        if (!kLf && !kPairs && text[end + 1] != '\n') {  // a CR alone
          stop = true;
          break;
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

template <bool kLf, Marks (*Scan)(const char*, char), Marks (*ScanPairs)(const char*, char)>
[[gnu::always_inline]] inline void FillBatchOfForm(const char* text, std::size_t size, std::size_t start,
                                                   LineBatch* batch) {
  if (batch->form == LineBatch::Form::kLines) {
    FillBatch<kLf, LineBatch::Form::kLines, Scan>(text, size, start, batch);
  } else {
    FillBatch<kLf, LineBatch::Form::kEnds, ScanPairs>(text, size, start, batch);
  }
}

#if DOS_LINE_SCAN_X86
template <bool kLf>
__attribute__((target("avx2"))) void FillBatchAvx2(const char* text, std::size_t size, std::size_t start,
                                                   LineBatch* batch) {
  FillBatchOfForm<kLf, Marks32<false>, Marks32<!kLf>>(text, size, start, batch);
}
template <bool kLf>
void FillBatchSse2(const char* text, std::size_t size, std::size_t start, LineBatch* batch) {
  FillBatchOfForm<kLf, Marks16<false>, Marks16<!kLf>>(text, size, start, batch);
}
#endif

}  // namespace

std::uint64_t LineEndsIn64(const char* p, std::size_t valid, char line_end) {
#if DOS_LINE_SCAN_X86
  const Marks marks = Marks16<false>(p, line_end);
#else
  const Marks marks = MarksPlain<false>(p, line_end);
#endif
  return Valid(marks.ends | marks.stops, valid);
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
  lf_line_ends ? FillBatchOfForm<true, MarksPlain<false>, MarksPlain<false>>(text.data(), text.size(), start, batch)
               : FillBatchOfForm<false, MarksPlain<false>, MarksPlain<true>>(text.data(), text.size(), start, batch);
#endif
}
