#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The bytes of an append journal (see append_journal.h): a header, then one
// record per tracked file, each ending in the slot that every write rewrites
// in place. Internal to platform/dos.

namespace dos::journal {

inline constexpr std::string_view kFileName = ".telvo-journal";
constexpr std::size_t kTailBytes = 128;  // what a Ctrl-Z cut may remove
constexpr std::size_t kHeadBytes = 16;   // first bytes of the write under way
constexpr std::size_t kSlotSize = 40;
// A slot's head size that says any end from `from` to `to` is the run's own
// (recorded ahead of the writes, for a file the run created).
constexpr std::uint32_t kAnyEndWithin = 0xFFFFFFFF;

// Where the file's end lies while the latest write is under way: `from` before
// it, `to` after it; `head` holds that write's first bytes when it appends.
struct Slot {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::uint32_t head_size = 0;
  std::array<unsigned char, kHeadBytes> head{};
};

struct Entry {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t start_size = 0;  // before the run (0 for a file it created)
  bool created = false;
  // Written just before the run creates the file (device and inode unknown
  // yet): a file found empty under that name is the run's own.
  bool pending = false;
  std::string name;  // relative to the journal's folder, or absolute
  std::string tail;  // the file's last bytes before the run (at most 128)
  Slot slot;
};

std::string EncodeHeader();
// The whole record; its slot is its last kSlotSize bytes.
std::string EncodeEntry(const Entry& entry);
std::array<char, kSlotSize> EncodeSlot(const Slot& slot);

enum class Parsed { kOk, kDamaged };
// Reads a journal's bytes. An empty journal, or one cut inside its header or
// its last record (the run ended while writing it), is kOk with the whole
// records before.
Parsed Parse(std::string_view bytes, std::vector<Entry>* entries);

}  // namespace dos::journal
