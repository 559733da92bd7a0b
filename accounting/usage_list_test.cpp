#include "accounting/usage_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The host numbers of the records, in their order.
std::vector<std::int16_t> Hosts(const HostUsageList& list) {
  std::vector<std::int16_t> hosts;
  for (const HostUsage& usage : list.records()) hosts.push_back(usage.host_number);
  return hosts;
}

// Host numbers at the edges of the index's pages of 256, negative ones
// among them, each found again as the record first made for it; emptied,
// the list keeps none of them and makes them anew in the new order.
TEST(HostUsageList, FindsEveryHostNumberAgainAndStartsAfreshWhenCleared) {
  const std::vector<std::int16_t> hosts = {1, 255, 256, 0, -1, -256, -257, 32767, -32768, 511, 512, 2};
  HostUsageList list;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::int16_t host : hosts) {
      HostUsage& usage = list.FindOrAdd(host, [host] {
        HostUsage made;
        made.host_number = host;
        return made;
      });
      EXPECT_EQ(usage.host_number, host);
      usage.prime_seconds += host;
    }
  }
  EXPECT_EQ(Hosts(list), hosts);
  for (const HostUsage& usage : list.records()) EXPECT_EQ(usage.prime_seconds, 2 * usage.host_number);

  list.Clear();
  EXPECT_EQ(list.size(), 0u);
  const std::vector<std::int16_t> again = {512, -1, 1};
  for (std::int16_t host : again) {
    HostUsage& usage = list.FindOrAdd(host, [host] {
      HostUsage made;
      made.host_number = host;
      return made;
    });
    EXPECT_EQ(usage.prime_seconds, 0) << host;
  }
  EXPECT_EQ(Hosts(list), again);
}

TEST(ForumUsageList, StartsAfreshWhenCleared) {
  ForumUsageList list;
  for (int i = 0; i < 100; ++i) {
    const std::string name = "FORUM" + std::to_string(i);
    list.FindOrAdd(name, [&] { return ForumUsage{std::string_view(name), 0}; }).seconds += i;
  }
  list.Clear();
  EXPECT_EQ(list.size(), 0u);
  for (const char* name : {"FORUM7", "NEW", "FORUM0"}) {
    EXPECT_EQ(list.FindOrAdd(name, [&] { return ForumUsage{std::string_view(name), 0}; }).seconds, 0) << name;
  }
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.records()[0].name.str(), "FORUM7");
  EXPECT_EQ(list.records()[2].name.str(), "FORUM0");
}

}  // namespace
