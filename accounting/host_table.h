#pragma once

// HOSTS.DB: the reader's table of online hosts, 511-byte records with no
// header. A host's number in the connection log is its position in the file,
// counted from 1. The accounting needs two fields of a record: the connect
// speed (offset 3, little-endian 16 bits) and the name (offset 7, a length
// byte and the characters).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr std::string_view kHostsFileName = "HOSTS.DB";
constexpr std::size_t kHostRecordSize = 511;

struct HostEntry {
  std::uint16_t speed = 0;  // bits per second
  std::string name;
};

// The hosts in file order. Only the first 32767 can be named by a log's
// 16-bit host number, so later records are checked but not kept.
struct HostTable {
  std::vector<HostEntry> entries;
  std::size_t record_count = 0;  // records in the file
};

constexpr std::size_t kMaxHostNumber = 32767;

// The fields of one record.
HostEntry HostEntryFromRecord(const std::uint8_t (&record)[kHostRecordSize]);
// A record holding `entry` (a name cut to 255 characters), with the flag
// byte set and every byte the accounting does not read as `filler`.
std::string HostRecord(const HostEntry& entry, char filler = '\0');

// Loads the table. False when the file cannot be opened or read, when its
// last record is shorter than 511 bytes, or when memory runs out; an empty
// file loads as an empty table. `*why`, when given, says what failed.
bool LoadHostTable(HostTable* table, std::string_view dos_path = kHostsFileName, std::string* why = nullptr);

// The entry at position `number` (1 is the first), or null when there is none.
const HostEntry* FindHost(const HostTable& table, std::int32_t number);

// The report's name for a host number with no record.
constexpr std::string_view kUnknownHostName = "<Unknown>";

// The host's name, or "<Unknown>" when the table has no such position.
std::string_view HostName(const HostTable& table, std::int32_t number);
