/*
 * Compares both reports byte for byte with expected texts, built from one shared set of totals.
 * The fixture gathers awkward names, negative values and costs that fall on a rounding tie, so
 * each format's escaping and number output is checked on the same data. Its totals are set by
 * hand, not computed from the hosts.
 */
#include "accounting/machine_report.h"

#include <gtest/gtest.h>

namespace {

// Names from HOSTS.DB and the log may hold any byte.
AccountTotals HostileNames() {
  AccountTotals totals;
  totals.hosts.push_back({.number = 1, .name = "Quote \"1\", comma", .prime_seconds = 61, .prime_cost = 0.125});
  // The length 19 is needed: without it the string would end at the NUL, after 13 bytes, and the
  // DEL and backslash would go untested.
  totals.hosts.push_back({.number = 2, .name = std::string("CR\rLF\nTab\tNul\0Del\x7F\\", 19),
                          .non_prime_seconds = -1, .non_prime_cost = -0.5});
  // Neither high byte is valid UTF-8 where it stands, so both reports must show C3 BC and C3 9F
  // instead.
  totals.hosts.push_back({.number = 3, .name = "Z\x81rich \xE1"});  // code page 437
  totals.hosts.push_back({.number = -5, .name = std::nullopt});
  totals.prime_seconds = 61;
  totals.prime_cost = 0.125;
  totals.non_prime_seconds = -1;
  totals.non_prime_cost = -0.5;
  totals.online_seconds = 60;
  // The exact sum of 0.125 and -0.5. It prints as -0.38, whereas adding the rounded 0.13 and -0.50
  // would give -0.37; with 0.125 printing as 0.13, it also pins ties to rounding away from zero.
  totals.cost = -0.375;
  totals.non_auto_seconds = 7;
  totals.forums.push_back({"caf\xC3\xA9", 5});  // UTF-8 stays
  totals.forums.push_back({"\x1B[2J", 0});
  return totals;
}

// The NUL is added as a one-character std::string, because a literal turned into a string stops at
// its first NUL.
TEST(CsvReport, QuotesAsRfc4180AndWritesUtf8) {
  EXPECT_EQ(CsvReport(HostileNames()),
            "kind,name,host_number,prime_seconds,prime_cost,non_prime_seconds,non_prime_cost,seconds,cost\r\n"
            "host,\"Quote \"\"1\"\", comma\",1,61,0.13,0,0.00,61,\r\n"
            "host,\"CR\rLF\nTab\tNul" + std::string(1, '\0') + "Del\x7F\\\",2,0,0.00,-1,-0.50,-1,\r\n"
            "host,Z\xC3\xBCrich \xC3\x9F,3,0,0.00,0,0.00,0,\r\n"
            "host,,-5,0,0.00,0,0.00,0,\r\n"
            "total,,,61,0.13,-1,-0.50,60,-0.38\r\n"
            "non_auto,,,,,,,7,\r\n"
            "forum,caf\xC3\xA9,,,,,,5,\r\n"
            "forum,\x1B[2J,,,,,,0,\r\n");
}

TEST(JsonReport, EscapesEveryControlByteAndWritesUtf8) {
  EXPECT_EQ(JsonReport(HostileNames()),
            "{\n"
            "  \"online_seconds\": 60,\n"
            "  \"non_auto_seconds\": 7,\n"
            "  \"hosts\": [\n"
            "    {\"number\": 1, \"name\": \"Quote \\\"1\\\", comma\", \"prime_seconds\": 61, \"prime_cost\": 0.13, "
            "\"non_prime_seconds\": 0, \"non_prime_cost\": 0.00},\n"
            "    {\"number\": 2, \"name\": \"CR\\rLF\\nTab\\tNul\\u0000Del\\u007f\\\\\", \"prime_seconds\": 0, "
            "\"prime_cost\": 0.00, \"non_prime_seconds\": -1, \"non_prime_cost\": -0.50},\n"
            "    {\"number\": 3, \"name\": \"Z\xC3\xBCrich \xC3\x9F\", \"prime_seconds\": 0, \"prime_cost\": 0.00, "
            "\"non_prime_seconds\": 0, \"non_prime_cost\": 0.00},\n"
            "    {\"number\": -5, \"name\": null, \"prime_seconds\": 0, \"prime_cost\": 0.00, "
            "\"non_prime_seconds\": 0, \"non_prime_cost\": 0.00}\n"
            "  ],\n"
            "  \"totals\": {\"prime_seconds\": 61, \"prime_cost\": 0.13, \"non_prime_seconds\": -1, "
            "\"non_prime_cost\": -0.50, \"cost\": -0.38},\n"
            "  \"forums\": [\n"
            "    {\"name\": \"caf\xC3\xA9\", \"seconds\": 5},\n"
            "    {\"name\": \"\\u001b[2J\", \"seconds\": 0}\n"
            "  ]\n"
            "}\n");
}

}  // namespace
