#pragma once

// The per-host and per-forum totals of a log, each list in the order in which
// its keys first appeared. Lists only grow; keys are found through a hash
// index, so a log with many hosts or forums still reads in one quick pass.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/rates_file.h"
#include "accounting/word_bytes.h"
#include "common/counted_string.h"

// Totals are kept in 64 bits so that no log, however long, can overflow them.
using Seconds = std::int64_t;

struct HostUsage {
  std::int16_t host_number = 0;
  Seconds prime_seconds = 0;
  Seconds non_prime_seconds = 0;
  // Copied from the rates when the record is made.
  double prime_rate = 0;
  double non_prime_rate = 0;
  double prime_surcharge = 0;
  double non_prime_surcharge = 0;
};

constexpr std::size_t kForumNameLength = 20;

struct ForumUsage {
  CountedString<kForumNameLength> name;  // compared exactly, case and all
  Seconds seconds = 0;
};

inline std::int16_t UsageKey(const HostUsage& usage) { return usage.host_number; }
inline std::string_view UsageKey(const ForumUsage& usage) { return usage.name.view(); }

// Keys are read eight bytes at a time (forum names are short); equal keys
// hash alike, whatever their bytes.
namespace usage_key {
// The whole key as words: overlapping loads cover a tail shorter than a word.
template <typename Visit>
void ForEachWord(std::string_view key, Visit visit) {
  const char* bytes = key.data();
  const std::size_t size = key.size();
  if (size >= 8) {
    for (std::size_t i = 0; i + 8 < size; i += 8) visit(Load8(bytes + i));
    visit(Load8(bytes + size - 8));
  } else if (size >= 4) {
    visit(std::uint64_t{Load4(bytes)} << 32 | Load4(bytes + size - 4));
  } else if (size > 0) {
    visit(std::uint64_t{static_cast<unsigned char>(bytes[0])} << 16 |
          std::uint64_t{static_cast<unsigned char>(bytes[size / 2])} << 8 |
          static_cast<unsigned char>(bytes[size - 1]));
  }
}
}  // namespace usage_key

inline std::size_t UsageHash(std::string_view key) {
  std::uint64_t hash = key.size() * 0x9E3779B97F4A7C15ull;
  usage_key::ForEachWord(key, [&](std::uint64_t word) {
    // The folded 128-bit product: every bit of the word reaches the low bits
    // that pick the slot.
    unsigned __int128 product = static_cast<unsigned __int128>(hash ^ word) * 0xFF51AFD7ED558CCDull;
    hash = static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
  });
  return static_cast<std::size_t>(hash);
}
inline std::size_t UsageHash(std::int16_t key) { return static_cast<std::uint16_t>(key); }

inline bool SameKey(std::int16_t a, std::int16_t b) { return a == b; }
// Forum names are short: two overlapping words compare most of them.
inline bool SameKey(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (size != b.size()) return false;
  if (size > 16) return a == b;
  if (size >= 8) {
    return Load8(a.data()) == Load8(b.data()) && Load8(a.data() + size - 8) == Load8(b.data() + size - 8);
  }
  if (size >= 4) {
    return Load4(a.data()) == Load4(b.data()) && Load4(a.data() + size - 4) == Load4(b.data() + size - 4);
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

template <typename Record, typename Key>
class UsageList {
 public:
  // The record with `key`, appended with `make()` when missing. Throws
  // std::bad_alloc when memory runs out, leaving the list as it was.
  template <typename Make>
  Record& FindOrAdd(Key key, Make make) {
    std::size_t hash = UsageHash(key);
    if (!slots_.empty()) {
      for (std::size_t slot = hash & (slots_.size() - 1);; slot = (slot + 1) & (slots_.size() - 1)) {
        std::uint32_t entry = slots_[slot];
        if (entry == 0) break;
        if (SameKey(UsageKey(records_[entry - 1]), key)) return records_[entry - 1];
      }
    }
    if ((records_.size() + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 64 : slots_.size() * 2);
    records_.push_back(make());
    Insert(hash, records_.size());
    return records_.back();
  }

  const std::vector<Record>& records() const { return records_; }
  // The record at a position of records(); positions never change.
  Record& record(std::size_t position) { return records_[position]; }
  std::size_t size() const { return records_.size(); }

 private:
  // Slots hold a record's position plus one; 0 is free. At most half are used.
  void Rehash(std::size_t slot_count) {
    std::vector<std::uint32_t> slots(slot_count, 0);
    slots.swap(slots_);
    for (std::size_t i = 0; i < records_.size(); ++i) Insert(UsageHash(UsageKey(records_[i])), i + 1);
  }
  void Insert(std::size_t hash, std::size_t entry) {
    std::size_t slot = hash & (slots_.size() - 1);
    while (slots_[slot] != 0) slot = (slot + 1) & (slots_.size() - 1);
    slots_[slot] = static_cast<std::uint32_t>(entry);
  }

  std::vector<Record> records_;
  std::vector<std::uint32_t> slots_;
};

using HostUsageList = UsageList<HostUsage, std::int16_t>;
using ForumUsageList = UsageList<ForumUsage, std::string_view>;
