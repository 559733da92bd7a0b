#pragma once

// The 6-byte real of the rates file: byte 0 is the exponent biased by 129 (0
// means the value 0); bytes 1 to 5 are a 40-bit little-endian number whose top
// bit is the sign and whose other 39 bits are the fraction after an implied
// leading 1.

#include <array>
#include <cstdint>

using SixByteReal = std::array<std::uint8_t, 6>;

// The exact value of the stored real.
double DoubleFromSixByteReal(const SixByteReal& real);

// The nearest 6-byte real (ties to the even fraction). Values too small for the
// format become 0; values too large, and infinities, become the largest real
// of their sign; NaN becomes 0.
SixByteReal SixByteRealFromDouble(double value);
