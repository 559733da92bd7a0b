#pragma once

// Prices connect time. A host's modem speed picks one of four rate tiers;
// its time is charged by the hour and by the started minute.

#include <cstdint>

#include "accounting/host_table.h"
#include "accounting/rates_file.h"
#include "accounting/usage_list.h"

enum class RateClass { kPrime, kNonPrime };

// The tier for a host number: 300, 1200 and 2400 bps hosts have their own,
// every other speed and every number without a HOSTS.DB entry the 9600 tier.
const RateTier& TierForHost(std::int32_t host_number, const RatesRecord& rates, const HostTable& hosts);

// A new usage record for the host, with the rates of its tier.
HostUsage NewHostUsage(std::int16_t host_number, const RatesRecord& rates, const HostTable& hosts);

// The cost of one class of the host's time: whole hours at the hourly price
// (rate plus network surcharge), then minutes at a sixtieth of it, where more
// than 10 seconds left over count as one more minute.
double HostCost(const HostUsage& usage, RateClass rate_class);
