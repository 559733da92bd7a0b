#pragma once

// The report's totals for scripts, as CSV and as JSON. Times are whole
// seconds, costs have two decimals rounded as the report rounds them, and
// names are UTF-8 (a name whose bytes are not is read as code page 437).
//
// CSV (CR LF line ends, fields quoted when they hold a comma, a quote, CR or
// LF, quotes doubled), a header and one row per record:
//   kind,name,host_number,prime_seconds,prime_cost,non_prime_seconds,non_prime_cost,seconds,cost
//   host,NAME,N,...            one per host, in report order; the name empty
//                              for a number without a HOSTS.DB record
//   total,,,...                the totals line (seconds: total online time)
//   non_auto,,,,,,,SECONDS,    manual time
//   forum,NAME,,,,,,SECONDS,   one per forum, in report order
// A host row's seconds are its prime and non-prime time together; cost, the
// sum of the unrounded costs as the report's total cost line shows it, is in
// the total row only.
//
// JSON (LF line ends), one object:
//   {"online_seconds": N, "non_auto_seconds": N,
//    "hosts": [{"number": N, "name": "..." or null, "prime_seconds": N, "prime_cost": X,
//               "non_prime_seconds": N, "non_prime_cost": X}, ...],
//    "totals": {"prime_seconds": N, "prime_cost": X, "non_prime_seconds": N,
//               "non_prime_cost": X, "cost": X},
//    "forums": [{"name": "...", "seconds": N}, ...]}

#include <string>

#include "accounting/account_totals.h"

std::string CsvReport(const AccountTotals& totals);
std::string JsonReport(const AccountTotals& totals);
