/*
 * Turns the accumulated run state into one record of priced totals. Each host's seconds are priced
 * per rate class, and the same pass adds them to the grand totals, so the overall figures match
 * the host rows. Forum times are copied without a price.
 */
#include "accounting/account_totals.h"

#include "accounting/pricing.h"

AccountTotals TotalsOf(const RunState& state) {
  AccountTotals totals;
  totals.non_auto_seconds = state.non_auto_seconds;
  totals.hosts.reserve(state.host_usage.size());
  for (const HostUsage& usage : state.host_usage.records()) {
    HostTotals host;
    host.number = usage.host_number;
    // With no entry for the number, name stays unset and the host is still priced and counted.
    if (const HostEntry* entry = FindHost(state.hosts, usage.host_number)) host.name = entry->name;
    host.prime_seconds = usage.prime_seconds;
    host.prime_cost = HostCost(usage, RateClass::kPrime);
    host.non_prime_seconds = usage.non_prime_seconds;
    host.non_prime_cost = HostCost(usage, RateClass::kNonPrime);
    totals.prime_seconds += host.prime_seconds;
    totals.prime_cost += host.prime_cost;
    totals.non_prime_seconds += host.non_prime_seconds;
    totals.non_prime_cost += host.non_prime_cost;
    totals.hosts.push_back(std::move(host));
  }
  totals.online_seconds = totals.prime_seconds + totals.non_prime_seconds;
  totals.cost = totals.prime_cost + totals.non_prime_cost;
  totals.forums.reserve(state.forum_usage.size());
  for (const ForumUsage& forum : state.forum_usage.records()) {
    totals.forums.push_back(ForumTotals{std::string(forum.name.view()), forum.seconds});
  }
  return totals;
}
