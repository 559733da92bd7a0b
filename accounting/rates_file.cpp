/*
 * Converts the rates record between memory and its fixed 104-byte file form, and loads and saves
 * that form. One list of pointers to the sixteen reals drives both encoding and decoding, so the
 * two directions cannot disagree on the order. Loading fills a byte buffer completely before
 * decoding it; saving encodes first, then writes a replacement file and commits it last.
 */
#include "accounting/rates_file.h"

#include <array>
#include <cstring>

#include "accounting/six_byte_real.h"
#include "common/diagnostic.h"

namespace {

// The sixteen reals take 16 * 6 = 96 bytes, so the first time starts at 96, the second at 100, and
// the record ends at 104.
constexpr std::size_t kRealSize = 6;
constexpr std::size_t kPrimeStartsOffset = 96;
constexpr std::size_t kPrimeEndsOffset = 100;

// The sixteen reals in file order.
template <typename Rates>
auto RealsOf(Rates& rates) {
  // Rates may be const or not: encoding gets pointers to read through, decoding pointers to write
  // through. They point into the caller's record and hold only while it lives. Changing their
  // order changes the file format.
  auto& r = rates;
  return std::array{&r.bps300.prime_rate,  &r.bps300.prime_surcharge,  &r.bps300.non_prime_rate,
                    &r.bps300.non_prime_surcharge,  &r.bps1200.prime_rate, &r.bps1200.prime_surcharge,
                    &r.bps1200.non_prime_rate, &r.bps1200.non_prime_surcharge, &r.bps2400.prime_rate,
                    &r.bps2400.prime_surcharge, &r.bps2400.non_prime_rate, &r.bps2400.non_prime_surcharge,
                    &r.bps9600.prime_rate,  &r.bps9600.prime_surcharge, &r.bps9600.non_prime_rate,
                    &r.bps9600.non_prime_surcharge};
}

// Low byte first whatever the machine's own order: 28800 (08:00:00) is 0x7080 and is stored as 80
// 70 00 00.
void PutInt32(std::uint8_t* bytes, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// Starts at the highest byte and shifts each lower one in behind it, so 80 70 00 00 gives 28800
// again.
std::int32_t GetInt32(const std::uint8_t* bytes) {
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | bytes[i];
  return static_cast<std::int32_t>(bits);
}

}  // namespace

// The braces fill each tier by member position: prime rate, prime surcharge, non-prime rate,
// non-prime surcharge. Reordering RateTier would move these prices without a compile error.
RatesRecord DefaultRates() {
  RatesRecord rates;
  rates.bps300 = {6.00, 0.30, 6.00, 0.30};
  rates.bps1200 = {12.50, 0.30, 12.50, 0.30};
  rates.bps2400 = {12.50, 0.30, 12.50, 0.30};
  rates.bps9600 = {22.50, 0.30, 22.50, 0.30};
  rates.prime_starts = TimeFromText(kTimePicture, "08:00:00");
  rates.prime_ends = TimeFromText(kTimePicture, "19:00:00");
  return rates;
}

void EncodeRates(const RatesRecord& rates, std::uint8_t (&bytes)[kRatesRecordSize]) {
  std::size_t offset = 0;
  for (const double* value : RealsOf(rates)) {
    SixByteReal real = SixByteRealFromDouble(*value);
    std::memcpy(bytes + offset, real.data(), kRealSize);
    offset += kRealSize;
  }
  PutInt32(bytes + kPrimeStartsOffset, rates.prime_starts);
  PutInt32(bytes + kPrimeEndsOffset, rates.prime_ends);
}

RatesRecord DecodeRates(const std::uint8_t (&bytes)[kRatesRecordSize]) {
  RatesRecord rates;
  std::size_t offset = 0;
  for (double* value : RealsOf(rates)) {
    SixByteReal real;
    std::memcpy(real.data(), bytes + offset, kRealSize);
    *value = DoubleFromSixByteReal(real);
    offset += kRealSize;
  }
  rates.prime_starts = GetInt32(bytes + kPrimeStartsOffset);
  rates.prime_ends = GetInt32(bytes + kPrimeEndsOffset);
  return rates;
}

// `*rates` is assigned only after a whole record has been read, so on failure the caller's values
// stay as they were.
bool LoadRates(RatesRecord* rates, std::string_view dos_path, std::string* why) {
  auto fail = [why](std::string_view reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  dos::File file;
  if (dos::Status status = dos::File::Open(dos_path, dos::Access::kRead, &file); !status.ok()) {
    return fail(ReasonText(status));
  }
  std::uint8_t bytes[kRatesRecordSize];
  std::size_t have = 0;
  // A read may return fewer bytes than asked for, so reading goes on until the record is full;
  // zero bytes means the file ended early.
  while (have < kRatesRecordSize) {
    std::size_t got = 0;
    if (dos::Status status = file.Read(bytes + have, kRatesRecordSize - have, &got); !status.ok()) {
      return fail(ReasonText(status));
    }
    if (got == 0) return fail("shorter than 104 bytes");
    have += got;
  }
  *rates = DecodeRates(bytes);
  return true;
}

dos::Status SaveRates(const RatesRecord& rates, std::string_view dos_path) {
  std::uint8_t bytes[kRatesRecordSize];
  EncodeRates(rates, bytes);
  dos::ReplacementFile replacement;
  if (dos::Status status = dos::ReplacementFile::Begin(dos_path, &replacement); !status.ok()) return status;
  // The explicit length matters, as the encoded bytes can include zeros: 28800 alone ends in two.
  std::string_view data(reinterpret_cast<const char*>(bytes), kRatesRecordSize);
  // Returning here skips Commit, so the new version is not put in place.
  if (dos::Status status = replacement.file().WriteAll(data); !status.ok()) return status;
  return replacement.Commit();
}

// A missing, short or unreadable file leads to the defaults alike, and the reason is dropped; a
// caller that must tell these apart needs LoadRates with `why`.
RatesRecord RatesForEditing(std::string_view dos_path) {
  RatesRecord rates;
  if (LoadRates(&rates, dos_path)) return rates;
  return DefaultRates();
}
