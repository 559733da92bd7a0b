/*
 * Converts between double and the 6-byte real through one 40-bit number that holds the sign above
 * 39 fraction bits. Reading rebuilds that number from the bytes and scales it; writing splits the
 * double, rounds the fraction and leaves the byte order to Pack. For example, 6.0 is 1.5 * 2^2, so
 * its exponent byte is 2 + 129 = 131 and its last byte 0x40.
 */
#include "accounting/six_byte_real.h"

#include <cmath>

namespace {

constexpr int kExponentBias = 129;
constexpr int kFractionBits = 39;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;
constexpr std::uint64_t kSignBit = std::uint64_t{1} << kFractionBits;

// The fraction must not exceed kFractionMask, or it would run into the sign bit.
SixByteReal Pack(int exponent_byte, std::uint64_t fraction, bool negative) {
  std::uint64_t bits = fraction | (negative ? kSignBit : 0);
  SixByteReal real{};
  real[0] = static_cast<std::uint8_t>(exponent_byte);
  for (int i = 1; i <= 5; ++i) {
    real[i] = static_cast<std::uint8_t>(bits & 0xFF);
    bits >>= 8;
  }
  return real;
}

}  // namespace

double DoubleFromSixByteReal(const SixByteReal& real) {
  if (real[0] == 0) return 0.0;
  std::uint64_t bits = 0;
  for (int i = 5; i >= 1; --i) bits = (bits << 8) | real[i];
  double mantissa = 1.0 + std::ldexp(static_cast<double>(bits & kFractionMask), -kFractionBits);
  double value = std::ldexp(mantissa, real[0] - kExponentBias);
  return (bits & kSignBit) != 0 ? -value : value;
}

SixByteReal SixByteRealFromDouble(double value) {
  if (std::isnan(value) || value == 0.0) return SixByteReal{};
  bool negative = std::signbit(value);
  double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) return Pack(255, kFractionMask, negative);
  int exponent = 0;
  double mantissa = std::frexp(magnitude, &exponent);  // magnitude = mantissa * 2^exponent, 0.5 <= mantissa < 1
  // As 1.f * 2^(exponent - 1); the 39 fraction bits, rounded to nearest.
  double scaled = std::ldexp(mantissa * 2.0 - 1.0, kFractionBits);
  auto fraction = static_cast<std::uint64_t>(std::nearbyint(scaled));
  int exponent_byte = exponent - 1 + kExponentBias;
  if (fraction > kFractionMask) {  // rounded up to the next power of two
    fraction = 0;
    ++exponent_byte;
  }
  // Tested after the carry, so a value just under 2^-128 can still round up to the smallest real
  // instead of becoming 0.
  if (exponent_byte < 1) return SixByteReal{};
  if (exponent_byte > 255) return Pack(255, kFractionMask, negative);
  return Pack(exponent_byte, fraction, negative);
}
