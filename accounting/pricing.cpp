/*
 * Turns connect seconds into money in two stages. A host's modem speed selects a tier, and that
 * tier's four rates are copied into the usage record when it is created. The cost is later worked
 * out from the record alone, so changing the rates afterwards does not reprice existing records.
 */
#include "accounting/pricing.h"

// The result refers into `rates`, so it must not outlive that record.
const RateTier& TierForHost(std::int32_t host_number, const RatesRecord& rates, const HostTable& hosts) {
  const HostEntry* entry = FindHost(hosts, host_number);
  if (entry != nullptr) {
    switch (entry->speed) {
      case 300: return rates.bps300;
      case 1200: return rates.bps1200;
      case 2400: return rates.bps2400;
      default: break;
    }
  }
  return rates.bps9600;
}

HostUsage NewHostUsage(std::int16_t host_number, const RatesRecord& rates, const HostTable& hosts) {
  const RateTier& tier = TierForHost(host_number, rates, hosts);
  HostUsage usage;
  usage.host_number = host_number;
  usage.prime_rate = tier.prime_rate;
  usage.non_prime_rate = tier.non_prime_rate;
  usage.prime_surcharge = tier.prime_surcharge;
  usage.non_prime_surcharge = tier.non_prime_surcharge;
  return usage;
}

double HostCost(const HostUsage& usage, RateClass rate_class) {
  bool prime = rate_class == RateClass::kPrime;
  Seconds seconds = prime ? usage.prime_seconds : usage.non_prime_seconds;
  Seconds hours = seconds / 3600;
  Seconds minutes = (seconds - hours * 3600) / 60;
  Seconds rest = seconds - hours * 3600 - minutes * 60;
  // The extra minute is not carried into the hours: 7151 seconds are 1 hour, 59 minutes and 11
  // seconds, charged as 1 hour plus 60 minutes.
  if (rest > 10) ++minutes;  // up to 10 seconds are free, more cost a minute
  double hourly_price = prime ? usage.prime_rate + usage.prime_surcharge
                              : usage.non_prime_rate + usage.non_prime_surcharge;
  double cost = 0;
  if (hours != 0) cost = static_cast<double>(hours) * hourly_price;
  if (minutes != 0) cost += static_cast<double>(minutes) * (hourly_price / 60);
  return cost;
}
