#pragma once

// The totals of a parsed log as every form of the report shows them: the
// fixed 80-column report, CSV and JSON render the same record.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounting/run_state.h"

// Time in seconds; money in the currency of the rates, unrounded.
struct HostTotals {
  std::int16_t number = 0;          // the host's position in HOSTS.DB
  std::optional<std::string> name;  // none when HOSTS.DB has no record there
  Seconds prime_seconds = 0;
  double prime_cost = 0;
  Seconds non_prime_seconds = 0;
  double non_prime_cost = 0;
};

struct ForumTotals {
  std::string name;
  Seconds seconds = 0;
};

struct AccountTotals {
  Seconds online_seconds = 0;    // prime and non-prime time of every host
  Seconds non_auto_seconds = 0;  // manual time, neither priced nor in the other totals
  std::vector<HostTotals> hosts;    // in the order hosts first had connect time
  Seconds prime_seconds = 0;
  double prime_cost = 0;            // the sum of the hosts' prime costs, in their order
  Seconds non_prime_seconds = 0;
  double non_prime_cost = 0;
  double cost = 0;                  // prime cost + non-prime cost
  std::vector<ForumTotals> forums;  // in the order they first appeared
};

// Prices every host's time and adds up the totals.
AccountTotals TotalsOf(const RunState& state);
