#include "accounting/six_byte_real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SixByteReal, EncodesTheDefaultRatesExactly) {
  struct Case {
    double value;
    SixByteReal bytes;
  };
  const Case cases[] = {
      {6.00, {0x83, 0x00, 0x00, 0x00, 0x00, 0x40}},
      {0.30, {0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19}},
      {12.50, {0x84, 0x00, 0x00, 0x00, 0x00, 0x48}},
      {22.50, {0x85, 0x00, 0x00, 0x00, 0x00, 0x34}},
      {1.00, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {-1.00, {0x81, 0x00, 0x00, 0x00, 0x00, 0x80}},
      {0.00, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) EXPECT_EQ(SixByteRealFromDouble(c.value), c.bytes) << c.value;
}

TEST(SixByteReal, ReadsExactValues) {
  EXPECT_EQ(DoubleFromSixByteReal({0x83, 0, 0, 0, 0, 0x40}), 6.0);
  EXPECT_EQ(DoubleFromSixByteReal({0x85, 0, 0, 0, 0, 0x34}), 22.5);
  EXPECT_EQ(DoubleFromSixByteReal({0x81, 0, 0, 0, 0, 0x80}), -1.0);
  // The stored 0.30 is slightly above 0.3.
  EXPECT_EQ(DoubleFromSixByteReal({0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19}),
            std::ldexp(1.0 + 0x199999999A / std::ldexp(1.0, 39), -2));
  // An exponent of zero means 0 whatever the other bytes hold.
  EXPECT_EQ(DoubleFromSixByteReal({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0.0);
  // Largest and smallest magnitudes.
  EXPECT_EQ(DoubleFromSixByteReal({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
            std::ldexp(2.0 - std::ldexp(1.0, -39), 126));
  EXPECT_EQ(DoubleFromSixByteReal({0x01, 0, 0, 0, 0, 0}), std::ldexp(1.0, -128));
}

TEST(SixByteReal, RoundsToNearestAndRoundTrips) {
  // Every stored value reads back and writes again to the same bytes.
  for (SixByteReal real : {SixByteReal{0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19},
                           SixByteReal{0x88, 0x01, 0x00, 0x00, 0x00, 0x79},
                           SixByteReal{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                           SixByteReal{0x01, 0x01, 0x00, 0x00, 0x00, 0x00}}) {
    EXPECT_EQ(SixByteRealFromDouble(DoubleFromSixByteReal(real)), real);
  }
  // Just below 2 rounds up into the next exponent.
  EXPECT_EQ(SixByteRealFromDouble(std::nextafter(2.0, 0.0)), (SixByteReal{0x82, 0, 0, 0, 0, 0}));
  // Half a unit of the last place above 1 is a tie that goes to the even fraction.
  EXPECT_EQ(SixByteRealFromDouble(1.0 + std::ldexp(1.0, -40)), (SixByteReal{0x81, 0, 0, 0, 0, 0}));
  EXPECT_EQ(SixByteRealFromDouble(1.0 + std::ldexp(3.0, -41)), (SixByteReal{0x81, 1, 0, 0, 0, 0}));
  EXPECT_EQ(SixByteRealFromDouble(1.0 + std::ldexp(3.0, -40)), (SixByteReal{0x81, 2, 0, 0, 0, 0}));
}

TEST(SixByteReal, ValuesOutsideTheRange) {
  EXPECT_EQ(SixByteRealFromDouble(std::ldexp(1.0, -140)), SixByteReal{});
  EXPECT_EQ(SixByteRealFromDouble(1e300), (SixByteReal{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));
  EXPECT_EQ(SixByteRealFromDouble(-std::numeric_limits<double>::infinity()),
            (SixByteReal{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(SixByteRealFromDouble(std::nan("")), SixByteReal{});
  EXPECT_EQ(SixByteRealFromDouble(1.5e38), SixByteRealFromDouble(DoubleFromSixByteReal(SixByteRealFromDouble(1.5e38))));
}

}  // namespace
