// libFuzzer target: any bytes as a connection log (and as a host record and a
// rates record) must parse without a fault, never make a total negative, and
// come to the same totals by the fast reader and by the general rules: line
// by line, and as a whole log read from a file through buffers of two sizes
// and in pieces on several threads, cut where the input's last bytes say.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "accounting/host_table.h"
#include "accounting/log_parser.h"
#include "accounting/log_line_for_tests.h"
#include "accounting/log_pieces.h"
#include "accounting/rates_file.h"
#include "accounting/report.h"
#include "common/dos_text_file.h"
#include "fuzz/support/scratch_run.h"

namespace {

// Aborts unless the two states hold the same totals, none of them negative.
void Compare(const RunState& state, const RunState& by_rules) {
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  RunState fresh;
  fresh.rates = DefaultRates();
  if (size >= kRatesRecordSize) {
    std::uint8_t record[kRatesRecordSize];
    std::memcpy(record, data, kRatesRecordSize);
    fresh.rates = DecodeRates(record);
  }
  if (size >= kHostRecordSize) {
    std::uint8_t record[kHostRecordSize];
    std::memcpy(record, data, kHostRecordSize);
    fresh.hosts.entries.push_back(HostEntryFromRecord(record));
  }
  const dos::Date today{1992, 3, 14};

  // Line by line.
  RunState state = fresh, by_rules = fresh;
  for (std::string_view text = input; !text.empty();) {
    std::size_t cr = text.find('\r');
    std::string_view line = text.substr(0, cr);
    ParseLogLine(line.substr(0, 255), today, &state);
    ParseLogLineByRules(line.substr(0, 255), today, &by_rules);
    text.remove_prefix(cr == std::string_view::npos ? text.size() : cr + 1);
  }
  Compare(state, by_rules);
  ReportLines(state);

  // The whole log from a file: its lines one by one by the rules, and ParseLog.
  fuzz::ScratchRun run;
  run.WriteFile("LOG", input);
  RunState expected = fresh;
  {
    std::unique_ptr<DosTextReader> reader;
    if (!DosTextReader::Open("LOG", &reader).ok()) std::abort();
    std::string_view line;
    bool end = false;
    while (reader->ReadLine(&line, &end).ok() && !end) ParseLogLineByRules(line, today, &expected);
  }
  for (std::size_t buffer : {std::size_t{1} + (size > 0 ? data[0] % 97 : 0), std::size_t{1} << 16}) {
    dos::File file;
    if (!dos::File::Open("LOG", dos::Access::kRead, &file).ok()) std::abort();
    DosTextReader reader(std::move(file), buffer);
    RunState whole = fresh;
    if (ParseLog(&reader, today, &whole).outcome != ParseOutcome::kDone) std::abort();
    Compare(whole, expected);
  }
  std::vector<std::uint64_t> cuts;
  const std::size_t cut_count = size > 0 ? data[size - 1] % 8 : 0;
  for (std::size_t i = 0; i < cut_count && i + 2 <= size; ++i) {
    cuts.push_back((std::uint64_t{data[size - 2 - i]} * 257 + i * 7919) % (size + 1));
  }
  {
    dos::File file;
    if (!dos::File::Open("LOG", dos::Access::kRead, &file).ok()) std::abort();
    RunState pieces = fresh;
    if (ParseLogInPieces(file, size, HasUnixLineEnds(input), cuts, today, &pieces).outcome != ParseOutcome::kDone) {
      std::abort();
    }
    Compare(pieces, expected);
  }
  return 0;
}
