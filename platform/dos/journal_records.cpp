/*
 * Turns journal entries into bytes and back. A journal is a 16-byte header followed by records,
 * each made of fixed fields, name, tail, padding and a slot. The record's checksum covers all but
 * the slot, which carries its own, so a write can replace the slot in place without touching the
 * rest. Parse walks the records by their stored sizes and tells a last record cut short, which is
 * normal after an interrupted run, from damage. Numbers are stored in the machine's own byte
 * order.
 */
#include "platform/dos/journal_records.h"

#include <cstring>

namespace dos::journal {
namespace {

constexpr std::string_view kMagic = "TELVOJN1";
constexpr std::uint32_t kEntryMagic = 0x52544E45;  // "ENTR"
// Parse reads these 48 bytes at fixed offsets, so a change to the order of the Put calls in
// EncodeEntry must be made there as well.
constexpr std::size_t kFixedSize = 48;
constexpr std::size_t kHeaderSize = 16;

std::uint32_t Checksum(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

template <typename T>
void Put(std::string* out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out->append(bytes, sizeof(T));
}

// Copies instead of casting the pointer, since the bytes may not be aligned for T. The caller must
// have checked that the bytes are there.
template <typename T>
T Get(std::string_view bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// Rounds up to a multiple of 8: 63 becomes 64, and 64 stays 64.
std::size_t Padded(std::size_t size) { return (size + 7) / 8 * 8; }

}  // namespace

std::string EncodeHeader() {
  std::string header(kMagic);
  Put<std::uint32_t>(&header, 1);
  Put<std::uint32_t>(&header, 0);
  return header;
}

std::array<char, kSlotSize> EncodeSlot(const Slot& slot) {
  std::string bytes;
  Put(&bytes, slot.from);
  Put(&bytes, slot.to);
  Put(&bytes, slot.head_size);
  bytes.append(reinterpret_cast<const char*>(slot.head.data()), kHeadBytes);
  // Covers the 36 bytes before it (8 + 8 + 4 + 16); with its own 4 they fill kSlotSize exactly.
  Put(&bytes, Checksum(bytes));
  std::array<char, kSlotSize> encoded{};
  std::memcpy(encoded.data(), bytes.data(), bytes.size());
  return encoded;
}

std::string EncodeEntry(const Entry& entry) {
  // A 2-byte name and a 13-byte tail give a body of 63, padded to 64, and a record of 104 bytes
  // with the slot.
  std::size_t body = kFixedSize + entry.name.size() + entry.tail.size();
  std::size_t size = Padded(body) + kSlotSize;
  std::string record;
  Put(&record, kEntryMagic);
  Put(&record, static_cast<std::uint32_t>(size));
  Put(&record, entry.device);
  Put(&record, entry.inode);
  Put(&record, entry.start_size);
  Put<std::uint32_t>(&record, entry.pending ? 2 : entry.created ? 1 : 0);
  Put(&record, static_cast<std::uint32_t>(entry.tail.size()));
  Put(&record, static_cast<std::uint32_t>(entry.name.size()));
  Put<std::uint32_t>(&record, 0);  // the checksum, filled in below
  record += entry.name;
  record += entry.tail;
  record.resize(Padded(body), '\0');
  // Taken while the checksum field is still zero and before the slot is added; Parse has to
  // recreate that state to compare.
  std::uint32_t checksum = Checksum(record);
  std::memcpy(record.data() + kFixedSize - 4, &checksum, 4);
  std::array<char, kSlotSize> slot = EncodeSlot(entry.slot);
  record.append(slot.data(), slot.size());
  return record;
}

// On kDamaged, `entries` may still hold the records read before the damage; RollBack does not use
// them.
Parsed Parse(std::string_view bytes, std::vector<Entry>* entries) {
  entries->clear();
  std::string header = EncodeHeader();
  // Compares only as much of the header as is there, so an empty journal passes.
  if (bytes.size() < kHeaderSize) {
    return std::string_view(header).substr(0, bytes.size()) == bytes ? Parsed::kOk : Parsed::kDamaged;
  }
  if (bytes.substr(0, kHeaderSize) != header) return Parsed::kDamaged;
  std::size_t offset = kHeaderSize;
  while (offset < bytes.size()) {
    std::string_view rest = bytes.substr(offset);
    if (rest.size() < kFixedSize) return Parsed::kOk;  // the last record, cut short
    if (Get<std::uint32_t>(rest, 0) != kEntryMagic) return Parsed::kDamaged;
    std::size_t size = Get<std::uint32_t>(rest, 4);
    if (size > rest.size()) return Parsed::kOk;
    bool last = size == rest.size();
    Entry entry;
    entry.device = Get<std::uint64_t>(rest, 8);
    entry.inode = Get<std::uint64_t>(rest, 16);
    entry.start_size = Get<std::uint64_t>(rest, 24);
    std::uint32_t created = Get<std::uint32_t>(rest, 32);
    std::size_t tail_size = Get<std::uint32_t>(rest, 36);
    std::size_t name_size = Get<std::uint32_t>(rest, 40);
    std::uint32_t checksum = Get<std::uint32_t>(rest, 44);
    std::size_t body = kFixedSize + name_size + tail_size;
    // These sizes are not yet verified, so they must agree with the record's size before any bytes
    // are taken by them. The tail may not exceed start_size because the roll back cuts the file at
    // start_size minus the tail's size, which would wrap around.
    bool shaped = created <= 2 && tail_size <= kTailBytes && tail_size <= entry.start_size &&
                  name_size > 0 && name_size < size && Padded(body) + kSlotSize == size;
    std::string fixed;
    if (shaped) {
      fixed = std::string(rest.substr(0, Padded(body)));
      std::memset(fixed.data() + kFixedSize - 4, 0, 4);
    }
    if (!shaped || Checksum(fixed) != checksum) {
      // A record whose end never reached the disk is the run's last step
      // before its file was written; anything else is damage.
      return last ? Parsed::kOk : Parsed::kDamaged;
    }
    entry.created = created >= 1;
    entry.pending = created == 2;
    entry.name = std::string(rest.substr(kFixedSize, name_size));
    entry.tail = std::string(rest.substr(kFixedSize + name_size, tail_size));
    std::string_view slot = rest.substr(Padded(body), kSlotSize);
    // The record's checksum says nothing about the slot, so it is checked here; a mismatch counts
    // as damage even in the last record.
    if (Get<std::uint32_t>(slot, 36) != Checksum(slot.substr(0, 36))) return Parsed::kDamaged;
    entry.slot.from = Get<std::uint64_t>(slot, 0);
    entry.slot.to = Get<std::uint64_t>(slot, 8);
    entry.slot.head_size = Get<std::uint32_t>(slot, 16);
    // Keeps the later comparison of first bytes within the slot's 16-byte head.
    if (entry.slot.head_size > kHeadBytes && entry.slot.head_size != kAnyEndWithin) return Parsed::kDamaged;
    std::memcpy(entry.slot.head.data(), slot.data() + 20, kHeadBytes);
    entries->push_back(std::move(entry));
    offset += size;
  }
  return Parsed::kOk;
}

}  // namespace dos::journal
