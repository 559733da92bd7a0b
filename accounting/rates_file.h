#pragma once

// TELVO.RAT: the connect charges and the daily prime-time window, one record
// of 104 bytes. For each modem speed, four 6-byte reals (prime hourly rate,
// prime network surcharge per hour, non-prime hourly rate, non-prime network
// surcharge per hour); then the prime window as two little-endian signed
// 32-bit seconds since midnight.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "accounting/date_time.h"
#include "platform/dos/dos_file.h"

constexpr std::string_view kRatesFileName = "TELVO.RAT";
constexpr std::size_t kRatesRecordSize = 104;

// The charges for one modem speed, per hour.
struct RateTier {
  double prime_rate = 0;
  double prime_surcharge = 0;
  double non_prime_rate = 0;
  double non_prime_surcharge = 0;
};

struct RatesRecord {
  RateTier bps300;
  RateTier bps1200;
  RateTier bps2400;
  RateTier bps9600;
  SecondsOfDay prime_starts = 0;  // inclusive
  SecondsOfDay prime_ends = 0;    // inclusive
};

// The record of a new rates file: 6.00/0.30 at 300 bps, 12.50/0.30 at 1200
// and 2400 bps, 22.50/0.30 at 9600 bps, prime time 08:00:00 to 19:00:00.
RatesRecord DefaultRates();

// The file form, and back. Reals are rounded to the nearest 6-byte real.
void EncodeRates(const RatesRecord& rates, std::uint8_t (&bytes)[kRatesRecordSize]);
RatesRecord DecodeRates(const std::uint8_t (&bytes)[kRatesRecordSize]);

// Reads the first 104 bytes of the rates file. False when it is missing,
// shorter than 104 bytes or cannot be read; later bytes are ignored. `*why`,
// when given, says what failed.
bool LoadRates(RatesRecord* rates, std::string_view dos_path = kRatesFileName, std::string* why = nullptr);

// Writes the rates file as a new version put in place only once all 104 bytes
// are on disk (dos::ReplacementFile): a failure or a kill leaves the old file
// whole and no temporary file; a link stays a link and its target gets the
// rates; mode and owner are kept. The result is 0 or the DOS error code of
// the failure.
dos::Status SaveRates(const RatesRecord& rates, std::string_view dos_path = kRatesFileName);

// The rates file's record when it loads, else the defaults.
RatesRecord RatesForEditing(std::string_view dos_path = kRatesFileName);
