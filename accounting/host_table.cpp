/*
 * Decodes fixed-size host records into a table, builds such records from entries, and looks hosts
 * up by position. LoadHostTable reads in blocks, decoding whole records and carrying a partial one
 * over to the next read. Lookups map number n to entry n - 1, so entries must stay in file order;
 * HostName goes through FindHost and so shares its range check.
 */
#include "accounting/host_table.h"

#include <algorithm>
#include <memory>
#include <new>

#include "common/diagnostic.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"

namespace {

constexpr std::size_t kSpeedOffset = 3;
constexpr std::size_t kNameOffset = 7;
constexpr std::size_t kRecordsPerRead = 128;

}  // namespace

HostEntry HostEntryFromRecord(const std::uint8_t (&record)[kHostRecordSize]) {
  HostEntry entry;
  // Low byte first: bytes 60h 09h give 0960h, a speed of 2400.
  entry.speed = static_cast<std::uint16_t>(record[kSpeedOffset] | (record[kSpeedOffset + 1] << 8));
  // The length byte allows at most 255 characters, which always fit the record.
  std::size_t length = record[kNameOffset];
  entry.name.assign(reinterpret_cast<const char*>(record + kNameOffset + 1), length);
  return entry;
}

std::string HostRecord(const HostEntry& entry, char filler) {
  std::string record(kHostRecordSize, filler);
  record[0] = 1;
  record[kSpeedOffset] = static_cast<char>(entry.speed & 0xFF);
  record[kSpeedOffset + 1] = static_cast<char>(entry.speed >> 8);
  // The length must fit one byte; 256 would be stored as 0.
  const std::size_t length = std::min<std::size_t>(entry.name.size(), 255);
  record[kNameOffset] = static_cast<char>(length);
  record.replace(kNameOffset + 1, length, entry.name, 0, length);
  return record;
}

// A failure part-way leaves the records read so far in the table, so callers must go by the
// result.
bool LoadHostTable(HostTable* table, std::string_view dos_path, std::string* why) {
  table->entries.clear();
  table->record_count = 0;
  auto fail = [why](std::string_view reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  try {
    dos::File file;
    if (dos::Status status = dos::File::Open(dos_path, dos::Access::kRead, &file); !status.ok()) {
      return fail(ReasonText(status));
    }
    auto buffer = std::make_unique<std::uint8_t[]>(kHostRecordSize * kRecordsPerRead);
    std::size_t have = 0;
    while (true) {
      std::size_t got = 0;
      // Reads behind the carried bytes. At most 510 are carried, so there is always room, and a
      // count of 0 is taken as the end of the file.
      dos::Status status = file.Read(buffer.get() + have, kHostRecordSize * kRecordsPerRead - have, &got);
      if (!status.ok()) return fail(ReasonText(status));
      have += got;
      std::size_t whole = have / kHostRecordSize;
      for (std::size_t i = 0; i < whole; ++i) {
        if (table->entries.size() < kMaxHostNumber) {
          const auto& record = *reinterpret_cast<const std::uint8_t(*)[kHostRecordSize]>(
              buffer.get() + i * kHostRecordSize);
          table->entries.push_back(HostEntryFromRecord(record));
        }
        ++table->record_count;
      }
      // With 1000 bytes on hand, one record is decoded and the other 489 bytes move to the front.
      std::size_t rest = have - whole * kHostRecordSize;
      std::copy(buffer.get() + whole * kHostRecordSize, buffer.get() + have, buffer.get());
      have = rest;
      // A short last record does not load.
      if (got == 0) return have == 0 || fail("the last record is shorter than 511 bytes");
    }
  } catch (const std::bad_alloc&) {
    return fail(ReasonText({dos::kNotEnoughMemory}));
  }
}

const HostEntry* FindHost(const HostTable& table, std::int32_t number) {
  // Number 0 must be stopped here: it would pass the size test and index before the first entry.
  if (number < 1 || static_cast<std::size_t>(number) > table.entries.size()) return nullptr;
  return &table.entries[static_cast<std::size_t>(number) - 1];
}

std::string_view HostName(const HostTable& table, std::int32_t number) {
  const HostEntry* entry = FindHost(table, number);
  return entry != nullptr ? std::string_view(entry->name) : kUnknownHostName;
}
