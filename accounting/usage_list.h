#pragma once

// The per-host and per-forum totals of a log, each list in the order in which
// its keys first appeared. Lists only grow; keys are found through an index,
// so a log with many hosts or forums still reads in one quick pass.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "accounting/rates_file.h"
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

// The records of the hosts met, indexed by host number in pages of 256
// numbers, made as hosts in them are met: a log names few hosts, mostly
// close together, and a list that reads one piece of a large log must cost
// little to start.
class HostUsageList {
 public:
  // The record of `host`, appended with `make()` when missing. Throws
  // std::bad_alloc when memory runs out, leaving the list as it was.
  template <typename Make>
  HostUsage& FindOrAdd(std::int16_t host, Make make) {
    const auto slot = static_cast<std::uint16_t>(host);
    if (const std::uint16_t page = pages_[slot >> 8]; page != 0) {
      const std::uint32_t entry = entries_[(std::size_t{page} - 1) << 8 | (slot & 0xFFu)];
      if (entry != 0) return records_[entry - 1];
    }
    return Add(slot, make);
  }

  const std::vector<HostUsage>& records() const { return records_; }
  std::size_t size() const { return records_.size(); }
  // Empties the list, keeping its room.
  void Clear() {
    records_.clear();
    std::fill(entries_.begin(), entries_.end(), 0);
  }

 private:
  template <typename Make>
  [[gnu::noinline]] HostUsage& Add(std::uint16_t slot, Make& make) {
    std::uint16_t& page = pages_[slot >> 8];
    if (page == 0) {
      entries_.resize(entries_.size() + 256, 0);
      page = static_cast<std::uint16_t>(entries_.size() >> 8);
    }
    records_.push_back(make());
    entries_[(std::size_t{page} - 1) << 8 | (slot & 0xFFu)] = static_cast<std::uint32_t>(records_.size());
    return records_.back();
  }

  std::vector<HostUsage> records_;
  std::uint16_t pages_[256] = {};         // a page's number plus one, 0 for none yet
  std::vector<std::uint32_t> entries_;  // per page, a record's position plus one, 0 for none
};

// A forum name (cut to its first 20 characters) as three words and a size,
// the bytes past the size zero: two names are the same when their keys are.
struct ForumKey {
  std::uint64_t words[3] = {0, 0, 0};
  std::uint32_t size = 0;

  static ForumKey Of(std::string_view name) {
    char bytes[sizeof words] = {};
    ForumKey key;
    key.size = static_cast<std::uint32_t>(std::min(name.size(), kForumNameLength));
    std::memcpy(bytes, name.data(), key.size);
    std::memcpy(key.words, bytes, sizeof bytes);
    return key;
  }
  // Spreads the key over 64 bits; a table takes its slot from the top bits.
  std::uint64_t Hash() const {
    std::uint64_t mixed = words[0] * 0x9E3779B97F4A7C15ull + words[1] * 0xC2B2AE3D27D4EB4Full +
                          words[2] * 0x165667B19E3779F9ull + size;
    mixed ^= mixed >> 32;
    return mixed * 0xFF51AFD7ED558CCDull;
  }
};

// The records of the forums met, found through an open-addressing table of
// their keys, at most a quarter full so that a key is nearly always in the
// first slot looked at.
class ForumUsageList {
 public:
  // The record with `key`, appended with `make()` when missing. Throws
  // std::bad_alloc when memory runs out, leaving the list as it was.
  template <typename Make>
  ForumUsage& FindOrAdd(const ForumKey& key, Make make) {
    const std::uint64_t hash = key.Hash();
    if (!slots_.empty()) {
      for (std::size_t at = hash >> shift_;; at = (at + 1) & (slots_.size() - 1)) {
        const Slot& slot = slots_[at];
        if (slot.entry == 0) break;
        if (slot.Holds(key)) return records_[slot.entry - 1];
      }
    }
    return Add(key, make);
  }
  template <typename Make>
  ForumUsage& FindOrAdd(std::string_view name, Make make) {
    return FindOrAdd(ForumKey::Of(name), make);
  }

  const std::vector<ForumUsage>& records() const { return records_; }
  std::size_t size() const { return records_.size(); }
  // Empties the list, keeping its room.
  void Clear() {
    records_.clear();
    std::fill(slots_.begin(), slots_.end(), Slot{});
  }

 private:
  // A key and its record in 32 bytes.
  struct Slot {
    std::uint64_t words[3] = {0, 0, 0};
    std::uint32_t size = 0;
    std::uint32_t entry = 0;  // the record's position plus one; 0 is free

    ForumKey key() const { return ForumKey{{words[0], words[1], words[2]}, size}; }
    bool Holds(const ForumKey& key) const {
      return ((words[0] ^ key.words[0]) | (words[1] ^ key.words[1]) | (words[2] ^ key.words[2]) |
              (size ^ key.size)) == 0;
    }
  };
  template <typename Make>
  [[gnu::noinline]] ForumUsage& Add(const ForumKey& key, Make& make) {
    if ((records_.size() + 1) * 4 > slots_.size()) Rehash(slots_.empty() ? 64 : slots_.size() * 2);
    records_.push_back(make());
    Insert(Slot{{key.words[0], key.words[1], key.words[2]}, key.size, static_cast<std::uint32_t>(records_.size())});
    return records_.back();
  }
  void Rehash(std::size_t slot_count) {
    std::vector<Slot> slots(slot_count);
    slots.swap(slots_);
    shift_ = 64 - std::countr_zero(slot_count);
    for (const Slot& slot : slots) {
      if (slot.entry != 0) Insert(slot);
    }
  }
  void Insert(const Slot& slot) {
    std::size_t at = slot.key().Hash() >> shift_;
    while (slots_[at].entry != 0) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = slot;
  }

  std::vector<ForumUsage> records_;
  std::vector<Slot> slots_;
  int shift_ = 64;  // 64 less the number of bits of a slot's position
};
