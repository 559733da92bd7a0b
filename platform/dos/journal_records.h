#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/file_identity.h"

// The bytes of an undo journal (see append_journal.h): a header, then one
// record per tracked file, each ending in the slot that every write rewrites
// in place, and, for a run that replaces files, the record that its renames
// begin. Internal to platform/dos.

namespace dos::journal {

constexpr std::size_t kTailBytes = 128;  // what a Ctrl-Z cut may remove
constexpr std::size_t kHeadBytes = 16;   // first bytes of a write
constexpr std::size_t kSlotSize = 72;
constexpr std::size_t kHeaderSize = 16;
// A journal is read whole only up to this size; a larger one is damaged.
constexpr std::uint64_t kLargestJournal = std::uint64_t{64} << 20;
// A slot's head size that says any end from `from` to `to` is the run's own
// (recorded ahead of the writes, for a file the run created).
constexpr std::uint32_t kAnyEndWithin = 0xFFFFFFFF;

// A slot's head size that says a roll back has checked the file and begun
// putting it back: done again, it only repeats the steps.
constexpr std::uint32_t kPuttingBack = 0xFFFFFFFE;

enum class Kind : std::uint32_t {
  kAppended = 0,    // an existing file the run adds to (or cuts back)
  kCreated = 1,     // a file the run created
  kPending = 2,     // named just before the run creates it (identity not known yet)
  kNewVersion = 3,  // created to replace `target` at the commit
  // Rewritten in place (its folder takes no new file): its old contents,
  // `start_size` bytes, saved first as `target` in the folder of journals.
  kRewritten = 4,
};

// Where the file's end lies while the latest write is under way: `from`
// before it, `to` after it; `head` holds that write's first bytes when it
// starts at the end. `first_*`: where the run's first write from its own end
// began, and its first bytes.
struct Slot {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::uint32_t head_size = 0;
  std::array<unsigned char, kHeadBytes> head{};
  std::uint64_t first_offset = 0;
  std::uint32_t first_size = 0;
  std::array<unsigned char, kHeadBytes> first{};
};

struct Entry {
  Kind kind = Kind::kAppended;
  FileIdentity identity;         // of the file (not for kPending)
  std::uint64_t start_size = 0;  // before the run (0 for a file it created)
  FileIdentity folder_identity;  // of the folder that holds it
  std::string folder;            // that folder's absolute path when the run began
  std::string name;              // a plain name in it
  std::string target;            // kNewVersion: the plain name it replaces; kRewritten: the saved copy
  FileIdentity target_identity;  // kNewVersion: the file it replaces; kRewritten: the saved copy
  std::string tail;              // the file's last bytes before the run (at most 128)
  Slot slot;
  std::uint64_t slot_offset = 0;  // where the slot lies in the journal (as read)
};

struct Contents {
  std::vector<Entry> entries;
  // The run's renames had begun: the numbers of the entries they put in place.
  bool renames_begun = false;
  std::vector<std::uint32_t> renamed;
};

// A plain name: not empty, no `/`, no NUL, not `.` or `..`.
bool IsPlainName(std::string_view name);
// Whether `name` in the folder of journals is a copy of the journal
// `journal_name`'s own (a file rewritten in place): its name, a dot, then
// anything ending in `.old` (the saved copy) or `.new` (the new contents).
bool IsCopyOfJournal(std::string_view name, std::string_view journal_name);

std::string EncodeHeader();
// The whole record; its slot is its last kSlotSize bytes.
std::string EncodeEntry(const Entry& entry);
std::array<char, kSlotSize> EncodeSlot(const Slot& slot);
std::string EncodeRenamesBegin(const std::vector<std::uint32_t>& renamed);

enum class Parsed { kOk, kDamaged };
// Reads a journal's bytes. An empty journal, or one cut inside its header or
// its last record (the run ended while writing it), is kOk with the whole
// records before. A record that names anything but a plain file name in an
// absolute folder is damage.
Parsed Parse(std::string_view bytes, Contents* contents);

}  // namespace dos::journal
