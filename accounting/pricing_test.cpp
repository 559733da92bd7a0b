/*
 * Checks the pricing rules from both ends: the cost of given seconds, and the tier chosen for a
 * host number. The cost tests fill usage records by hand, so they need no rates or host table. The
 * tier test gives each tier a different prime rate, so that the rate found tells which tier was
 * picked.
 */
#include "accounting/pricing.h"

#include <gtest/gtest.h>

namespace {

HostUsage UsageAt(double rate, double surcharge, Seconds prime_seconds) {
  HostUsage usage;
  usage.prime_rate = rate;
  usage.prime_surcharge = surcharge;
  usage.prime_seconds = prime_seconds;
  usage.non_prime_rate = 1000;  // not used by the prime class
  return usage;
}

TEST(HostCost, ChargesHoursAndStartedMinutesAfterTenSeconds) {
  struct Case {
    Seconds seconds;
    double cost;
  };
  // The hourly price is 12.50 plus the 0.30 surcharge that the loop below passes in.
  const double minute = 12.80 / 60;
  const Case cases[] = {
      {0, 0},
      {10, 0},
      {11, minute},
      {59, minute},
      {60, minute},
      {70, minute},
      {71, 2 * minute},
      {3610, 12.80},
      {3551, 60 * minute},  // 59:11 is charged as 60 minutes
      {3599, 60 * minute},
      {7200 + 900, 2 * 12.80 + 15 * minute},
      {300 * 3600, 300 * 12.80},  // hours are not held in a byte
      {256 * 3600 + 71, 256 * 12.80 + 2 * minute},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(HostCost(UsageAt(12.50, 0.30, c.seconds), RateClass::kPrime), c.cost) << c.seconds;
  }
}

TEST(HostCost, UsesTheClassRates) {
  HostUsage usage;
  usage.prime_rate = 10;
  usage.prime_surcharge = 2;
  usage.non_prime_rate = 5;
  usage.non_prime_surcharge = 1;
  usage.prime_seconds = 3600;
  usage.non_prime_seconds = 1800;
  // One hour at 10 + 2 gives 12; below, 30 minutes at (5 + 1) / 60 give 3.
  EXPECT_EQ(HostCost(usage, RateClass::kPrime), 12);
  EXPECT_EQ(HostCost(usage, RateClass::kNonPrime), 3);
}

TEST(TierForHost, PicksTheTierBySpeed) {
  RatesRecord rates = DefaultRates();
  rates.bps300.prime_rate = 3;
  rates.bps1200.prime_rate = 12;
  rates.bps2400.prime_rate = 24;
  rates.bps9600.prime_rate = 96;
  HostTable hosts;
  // Host numbers count from 1, so number 1 finds the first entry (300) and number 7 the last
  // (speed 0).
  for (std::uint16_t speed : {300, 1200, 2400, 9600, 4800, 14400, 0}) hosts.entries.push_back({speed, "h"});
  const double expected[] = {3, 12, 24, 96, 96, 96, 96};
  for (int number = 1; number <= 7; ++number) {
    EXPECT_EQ(TierForHost(number, rates, hosts).prime_rate, expected[number - 1]) << number;
  }
  // Just outside the seven entries on both sides, where no host is found.
  for (int number : {0, -1, 8}) EXPECT_EQ(TierForHost(number, rates, hosts).prime_rate, 96) << number;
  HostUsage usage = NewHostUsage(2, rates, hosts);
  EXPECT_EQ(usage.host_number, 2);
  EXPECT_EQ(usage.prime_rate, 12);
  // Only the prime rates were changed above, so this is still the default.
  EXPECT_EQ(usage.non_prime_rate, 12.5);
  EXPECT_EQ(usage.prime_seconds, 0);
}

}  // namespace
