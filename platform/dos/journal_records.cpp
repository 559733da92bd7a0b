/*
 * Turns journal entries into bytes and reads them back, checking each record on the way in. A
 * journal is a 16-byte header, then entry records, then at most one record listing the entries to
 * rename. The encoders only return bytes and write no file; Parse walks the whole buffer, and
 * recovery acts on the Contents it fills. Both directions share fixed offsets, so a field moved in
 * an encoder must move in the parser too. An entry carries two checksums, one for its body and one
 * for its slot, so the slot can be rewritten alone.
 */
#include "platform/dos/journal_records.h"

#include <cstring>

namespace dos::journal {
namespace {

constexpr std::string_view kMagic = "TELVOJN2";
constexpr std::uint32_t kEntryMagic = 0x52544E45;    // "ENTR"
constexpr std::uint32_t kRenamesMagic = 0x4D4E5252;  // "RRNM"
// Entry bytes before the names: four 4-byte words (16), three 24-byte identities (to 88), the
// start size (to 96), four words (to 112), the checksum (to 116) and two 2-byte lengths (to 120).
constexpr std::size_t kFixedSize = 120;
constexpr std::size_t kChecksumAt = 112;
constexpr std::size_t kSlotChecksumAt = 68;  // the slot's last bytes
constexpr std::size_t kLongestFolder = 4096;
constexpr std::size_t kLongestName = 255;

std::uint32_t Checksum(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  // Without the cast, a byte above 127 would sign-extend where char is signed and give a different
  // hash. The multiplication wraps modulo 2^32 by design of the hash.
  for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

// The field's width is that of T, so the casts at the call sites fix the layout. Bytes go out in
// the host's order; on a little-endian machine kEntryMagic lands as the letters ENTR.
template <typename T>
void Put(std::string* out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out->append(bytes, sizeof(T));
}

// Copies instead of casting the pointer because fields may be unaligned, such as the 8-byte one at
// 36 in a slot. There is no bounds check: the caller must know that offset + sizeof(T) lies inside
// `bytes`.
template <typename T>
T Get(std::string_view bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// Rounds up to a multiple of 8: 120 stays 120, 129 becomes 136.
std::size_t Padded(std::size_t size) { return (size + 7) / 8 * 8; }

void PutIdentity(std::string* out, const FileIdentity& identity) {
  Put(out, identity.device);
  Put(out, identity.inode);
  Put(out, identity.birth_seconds);
}

// Nanoseconds and the birth flag lie elsewhere in the record, outside the 24 bytes that
// PutIdentity writes, so the caller passes them in.
FileIdentity GetIdentity(std::string_view bytes, std::size_t offset, std::uint32_t nanoseconds, bool has_birth) {
  FileIdentity identity;
  identity.device = Get<std::uint64_t>(bytes, offset);
  identity.inode = Get<std::uint64_t>(bytes, offset + 8);
  identity.birth_seconds = Get<std::int64_t>(bytes, offset + 16);
  identity.birth_nanoseconds = nanoseconds;
  identity.has_birth = has_birth;
  return identity;
}

// A NUL is refused because recovery opens the folder through c_str(), which would stop there and
// name another path.
bool IsAbsoluteFolder(std::string_view folder) {
  return !folder.empty() && folder.front() == '/' && folder.size() <= kLongestFolder &&
         folder.find('\0') == std::string_view::npos;
}

}  // namespace

bool IsCopyOfJournal(std::string_view name, std::string_view journal_name) {
  // The length test demands something between the dot and the ending: for journal "J", "J.1.old"
  // passes and "J.old" does not.
  return name.size() > journal_name.size() + 4 && name.starts_with(journal_name) && name[journal_name.size()] == '.' &&
         (name.ends_with(".old") || name.ends_with(".new"));
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name.size() <= kLongestName && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Must come to exactly kHeaderSize: 8 + 4 + 4 = 16. Parse compares all of it, so changing any of
// these values makes existing journals read as damaged.
std::string EncodeHeader() {
  std::string header(kMagic);
  Put<std::uint32_t>(&header, 2);
  Put<std::uint32_t>(&header, 0);
  return header;
}

std::array<char, kSlotSize> EncodeSlot(const Slot& slot) {
  // No allocation: a signal handler rewrites slots too.
  std::array<char, kSlotSize> encoded{};
  char* out = encoded.data();
  std::memcpy(out, &slot.from, 8);
  std::memcpy(out + 8, &slot.to, 8);
  std::memcpy(out + 16, &slot.head_size, 4);
  std::memcpy(out + 20, slot.head.data(), kHeadBytes);
  std::memcpy(out + 36, &slot.first_offset, 8);
  std::memcpy(out + 44, &slot.first_size, 4);
  std::memcpy(out + 48, slot.first.data(), kHeadBytes);
  std::uint32_t hash = 2166136261u;  // FNV-1a, as Checksum
  // Has to give the same result as Checksum, which ParseEntry uses to verify the slot.
  for (std::size_t i = 0; i < kSlotChecksumAt; ++i) hash = (hash ^ static_cast<unsigned char>(out[i])) * 16777619u;
  std::memcpy(out + kSlotChecksumAt, &hash, 4);
  return encoded;
}

std::string EncodeEntry(const Entry& entry) {
  std::size_t body = kFixedSize + entry.name.size() + entry.folder.size() + entry.target.size() + entry.tail.size();
  // With a 5-byte name, a 4-byte folder and no target or tail, the body is 129, padded to 136, and
  // the record is 136 + 72 = 208 bytes.
  std::size_t size = Padded(body) + kSlotSize;
  std::uint32_t flags = (entry.identity.has_birth ? 1u : 0u) | (entry.target_identity.has_birth ? 2u : 0u) |
                        (entry.folder_identity.has_birth ? 4u : 0u);
  std::string record;
  Put(&record, kEntryMagic);
  Put(&record, static_cast<std::uint32_t>(size));
  Put(&record, static_cast<std::uint32_t>(entry.kind));
  Put(&record, flags);
  PutIdentity(&record, entry.identity);              // 16
  PutIdentity(&record, entry.folder_identity);       // 40
  PutIdentity(&record, entry.target_identity);       // 64
  Put(&record, entry.start_size);                    // 88
  Put(&record, entry.identity.birth_nanoseconds);    // 96
  Put(&record, entry.target_identity.birth_nanoseconds);
  Put(&record, static_cast<std::uint32_t>(entry.name.size()));   // 104
  Put(&record, static_cast<std::uint32_t>(entry.folder.size()));
  Put<std::uint32_t>(&record, 0);                                // 112: the checksum, filled in below
  Put(&record, static_cast<std::uint16_t>(entry.target.size()));  // 116
  Put(&record, static_cast<std::uint16_t>(entry.tail.size()));
  record += entry.name;
  record += entry.folder;
  record += entry.target;
  record += entry.tail;
  // Padding goes in before hashing, since ParseEntry hashes the padded body as well.
  record.resize(Padded(body), '\0');
  std::uint32_t checksum = Checksum(record);
  std::memcpy(record.data() + kChecksumAt, &checksum, 4);
  // Appended after the checksum is taken, so rewriting the slot later leaves the body's checksum
  // valid.
  std::array<char, kSlotSize> slot = EncodeSlot(entry.slot);
  record.append(slot.data(), slot.size());
  return record;
}

// Each number is an index into the entries in journal order. Two of them give a record of 16 + 4 *
// 2 = 24 bytes, hashed with its checksum field at 12 still zero.
std::string EncodeRenamesBegin(const std::vector<std::uint32_t>& renamed) {
  std::string record;
  Put(&record, kRenamesMagic);
  Put(&record, static_cast<std::uint32_t>(16 + 4 * renamed.size()));
  Put(&record, static_cast<std::uint32_t>(renamed.size()));
  Put<std::uint32_t>(&record, 0);
  for (std::uint32_t number : renamed) Put(&record, number);
  std::uint32_t checksum = Checksum(record);
  std::memcpy(record.data() + 12, &checksum, 4);
  return record;
}

namespace {

// One entry record at the start of `rest`, `size` bytes long. `*damaged`: it
// is no torn write (its checksum holds, or only its slot, rewritten in place
// at every write, does not), yet it does not read.
bool ParseEntry(std::string_view rest, std::size_t size, Entry* entry, bool* damaged) {
  if (size < kFixedSize + kSlotSize) return false;
  auto kind = Get<std::uint32_t>(rest, 8);
  std::uint32_t flags = Get<std::uint32_t>(rest, 12);
  std::size_t name_size = Get<std::uint32_t>(rest, 104);
  std::size_t folder_size = Get<std::uint32_t>(rest, 108);
  std::size_t target_size = Get<std::uint16_t>(rest, 116);
  std::size_t tail_size = Get<std::uint16_t>(rest, 118);
  // Bounding each length by the record's size first keeps the sum below from overflowing. Failures
  // up to the checksum leave `*damaged` alone, so Parse can take them for a torn last record.
  if (kind > 4 || name_size > size || folder_size > size || target_size > size || tail_size > kTailBytes) {
    return false;
  }
  std::size_t body = kFixedSize + name_size + folder_size + target_size + tail_size;
  if (Padded(body) + kSlotSize != size) return false;
  std::string fixed(rest.substr(0, Padded(body)));
  // The encoder hashed the body with this field zero, so a copy is zeroed the same way before
  // comparing.
  std::memset(fixed.data() + kChecksumAt, 0, 4);
  if (Checksum(fixed) != Get<std::uint32_t>(rest, kChecksumAt)) return false;
  *damaged = true;  // whole: from here on anything wrong is damage
  entry->kind = static_cast<Kind>(kind);
  entry->identity = GetIdentity(rest, 16, Get<std::uint32_t>(rest, 96), (flags & 1) != 0);
  entry->folder_identity = GetIdentity(rest, 40, 0, false);
  entry->target_identity = GetIdentity(rest, 64, Get<std::uint32_t>(rest, 100), (flags & 2) != 0);
  entry->start_size = Get<std::uint64_t>(rest, 88);
  std::size_t at = kFixedSize;
  entry->name = std::string(rest.substr(at, name_size));
  // `at` moves on by the previous string's length: with a 5-byte name the folder starts at 125.
  entry->folder = std::string(rest.substr(at += name_size, folder_size));
  entry->target = std::string(rest.substr(at += folder_size, target_size));
  entry->tail = std::string(rest.substr(at += target_size, tail_size));
  // A target is present exactly for the kinds that replace something, and only the sized kinds may
  // have a start size. The tail may not exceed the start size, because PutBackAppended subtracts
  // one from the other unsigned.
  bool replaces = entry->kind == Kind::kNewVersion || entry->kind == Kind::kRewritten;
  bool sized = entry->kind == Kind::kAppended || entry->kind == Kind::kRewritten;
  if (!IsPlainName(entry->name) || !IsAbsoluteFolder(entry->folder) || replaces != !entry->target.empty() ||
      (replaces && !IsPlainName(entry->target)) || entry->tail.size() > entry->start_size ||
      (!sized && entry->start_size != 0) || (entry->kind == Kind::kRewritten && !entry->tail.empty())) {
    return false;
  }
  std::string_view slot = rest.substr(Padded(body), kSlotSize);
  if (Get<std::uint32_t>(slot, kSlotChecksumAt) != Checksum(slot.substr(0, kSlotChecksumAt))) return false;
  entry->slot.from = Get<std::uint64_t>(slot, 0);
  entry->slot.to = Get<std::uint64_t>(slot, 8);
  entry->slot.head_size = Get<std::uint32_t>(slot, 16);
  std::memcpy(entry->slot.head.data(), slot.data() + 20, kHeadBytes);
  entry->slot.first_offset = Get<std::uint64_t>(slot, 36);
  entry->slot.first_size = Get<std::uint32_t>(slot, 44);
  std::memcpy(entry->slot.first.data(), slot.data() + 48, kHeadBytes);
  // Recovery compares head_size bytes out of a 16-byte array, so a larger number passes only if it
  // is one of the two special marks.
  if (entry->slot.head_size > kHeadBytes && entry->slot.head_size != kAnyEndWithin &&
      entry->slot.head_size != kPuttingBack) {
    return false;
  }
  if (entry->slot.first_size > kHeadBytes) return false;
  *damaged = false;
  return true;
}

}  // namespace

Parsed Parse(std::string_view bytes, Contents* contents) {
  *contents = {};
  std::string header = EncodeHeader();
  if (bytes.size() > kLargestJournal) return Parsed::kDamaged;
  if (bytes.size() < kHeaderSize) {
    // A short journal must be a prefix of the header: empty or "TELV" is kOk with no entries,
    // "TELX" is damaged.
    return std::string_view(header).substr(0, bytes.size()) == bytes ? Parsed::kOk : Parsed::kDamaged;
  }
  if (bytes.substr(0, kHeaderSize) != header) return Parsed::kDamaged;
  std::size_t offset = kHeaderSize;
  while (offset < bytes.size()) {
    std::string_view rest = bytes.substr(offset);
    if (rest.size() < 16) return Parsed::kOk;  // the last record, cut short
    std::uint32_t magic = Get<std::uint32_t>(rest, 0);
    std::size_t size = Get<std::uint32_t>(rest, 4);
    // The lower bound also guarantees progress, as a size of 0 would keep the loop at the same
    // offset.
    if ((magic != kEntryMagic && magic != kRenamesMagic) || size < 16 || size % 4 != 0) return Parsed::kDamaged;
    if (size > rest.size()) return Parsed::kOk;
    // A failed checksum is forgiven only in the record that ends the journal; with more bytes
    // after it, it cannot be an unfinished append.
    bool last = size == rest.size();
    if (contents->renames_begun) return Parsed::kDamaged;  // nothing follows that record
    if (magic == kRenamesMagic) {
      std::size_t count = Get<std::uint32_t>(rest, 8);
      std::string record(rest.substr(0, size));
      std::memset(record.data() + 12, 0, 4);
      if (size != 16 + 4 * count || Checksum(record) != Get<std::uint32_t>(rest, 12)) {
        return last ? Parsed::kOk : Parsed::kDamaged;
      }
      for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t number = Get<std::uint32_t>(rest, 16 + 4 * i);
        // RollBack indexes a vector with these numbers unchecked, so each must name an entry
        // already read. A repeated number is accepted and merely sets the same flag twice.
        if (number >= contents->entries.size() || (contents->entries[number].kind != Kind::kNewVersion &&
                                                   contents->entries[number].kind != Kind::kRewritten)) {
          return Parsed::kDamaged;
        }
        contents->renamed.push_back(number);
      }
      contents->renames_begun = true;
    } else {
      Entry entry;
      // A record whose end never reached the disk is the run's last step
      // before its file was written; anything else is damage.
      bool damaged = false;
      if (!ParseEntry(rest, size, &entry, &damaged)) return last && !damaged ? Parsed::kOk : Parsed::kDamaged;
      // Counted from the start of the journal, because recovery rewrites the slot there: a
      // 208-byte first entry has its slot at 16 + 208 - 72 = 152.
      entry.slot_offset = offset + size - kSlotSize;
      contents->entries.push_back(std::move(entry));
    }
    offset += size;
  }
  return Parsed::kOk;
}

}  // namespace dos::journal
