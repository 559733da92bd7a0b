// libFuzzer target: any bytes as a connection log (and as a host record and a
// rates record) must parse without a fault, never make a total negative, and
// come to the same totals by the quick way and by the general rules.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "accounting/host_table.h"
#include "accounting/log_parser.h"
#include "accounting/rates_file.h"
#include "accounting/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RunState state;
  state.rates = DefaultRates();
  if (size >= kRatesRecordSize) {
    std::uint8_t record[kRatesRecordSize];
    std::memcpy(record, data, kRatesRecordSize);
    state.rates = DecodeRates(record);
  }
  if (size >= kHostRecordSize) {
    std::uint8_t record[kHostRecordSize];
    std::memcpy(record, data, kHostRecordSize);
    state.hosts.entries.push_back(HostEntryFromRecord(record));
  }
  RunState by_rules = state;  // the quick way must come to the same totals
  LogLineReader quick(dos::Date{1992, 3, 14}, &state);
  while (!text.empty()) {
    std::size_t cr = text.find('\r');
    std::string_view line = text.substr(0, cr);
    quick.Line(line.substr(0, 255));
    ParseLogLineByRules(line.substr(0, 255), dos::Date{1992, 3, 14}, &by_rules);
    text.remove_prefix(cr == std::string_view::npos ? text.size() : cr + 1);
  }
  if (state.current_host != by_rules.current_host || state.prime != by_rules.prime ||
      state.non_auto_seconds != by_rules.non_auto_seconds || state.host_usage.size() != by_rules.host_usage.size() ||
      state.forum_usage.size() != by_rules.forum_usage.size()) {
    std::abort();
  }
  for (std::size_t i = 0; i < state.host_usage.size(); ++i) {
    const HostUsage& a = state.host_usage.records()[i];
    const HostUsage& b = by_rules.host_usage.records()[i];
    if (a.host_number != b.host_number || a.prime_seconds != b.prime_seconds ||
        a.non_prime_seconds != b.non_prime_seconds) {
      std::abort();
    }
  }
  for (std::size_t i = 0; i < state.forum_usage.size(); ++i) {
    const ForumUsage& a = state.forum_usage.records()[i];
    const ForumUsage& b = by_rules.forum_usage.records()[i];
    if (a.name.view() != b.name.view() || a.seconds != b.seconds) std::abort();
  }
  if (state.non_auto_seconds < 0) std::abort();
  for (const HostUsage& usage : state.host_usage.records()) {
    if (usage.prime_seconds < 0 || usage.non_prime_seconds < 0) std::abort();
  }
  for (const ForumUsage& forum : state.forum_usage.records()) {
    if (forum.seconds < 0) std::abort();
  }
  ReportLines(state);
  return 0;
}
