// libFuzzer target: any bytes as a connection log (and as a host record and a
// rates record) must parse without a fault and never make a total negative.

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
  while (!text.empty()) {
    std::size_t cr = text.find('\r');
    std::string_view line = text.substr(0, cr);
    ParseLogLine(line.substr(0, 255), dos::Date{1992, 3, 14}, &state);
    text.remove_prefix(cr == std::string_view::npos ? text.size() : cr + 1);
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
