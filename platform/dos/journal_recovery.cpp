#include "platform/dos/journal_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/host_calls.h"
#include "platform/dos/host_helpers.h"

namespace dos::journal {
namespace {

enum class Match { kYes, kNo, kError };

// Whether the file holds `expected` at `offset` (what of it lies before
// `size`, the file's size); kError when it cannot be read. Async-signal-safe.
Match Holds(int fd, std::uint64_t offset, const void* expected, std::size_t length, std::uint64_t size) {
  if (offset >= size) return Match::kYes;
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size - offset));
  unsigned char bytes[kTailBytes];
  const auto* wanted = static_cast<const unsigned char*>(expected);
  while (length > 0) {
    std::size_t piece = std::min(length, sizeof bytes);
    ssize_t got = host::PRead(fd, bytes, piece, static_cast<off_t>(offset));
    if (got < 0) return Match::kError;
    if (got != static_cast<ssize_t>(piece) || std::memcmp(bytes, wanted, piece) != 0) return Match::kNo;
    offset += piece;
    wanted += piece;
    length -= piece;
  }
  return Match::kYes;
}

// Whether the file's end is where the run left it: the end before or after
// its latest step, or inside a write under way whose first bytes it holds.
Match EndIsTheRunsOwn(int fd, std::uint64_t size, const Slot& slot) {
  if (size == slot.from || size == slot.to) return Match::kYes;
  if (slot.head_size == kAnyEndWithin) return size >= slot.from && size <= slot.to ? Match::kYes : Match::kNo;
  if (slot.head_size == 0 || size < slot.from || size > slot.to) return Match::kNo;
  return Holds(fd, slot.from, slot.head.data(), slot.head_size, size);
}

// The run's first write from its own end, as far as the file reaches.
Match HoldsFirstWrite(int fd, const Slot& slot, std::uint64_t size) {
  if (slot.first_size == 0) return Match::kYes;
  return Holds(fd, slot.first_offset, slot.first.data(), slot.first_size, size);
}

// All of `matches` hold: kYes; any that could not be read: kError.
Match All(std::initializer_list<Match> matches) {
  Match result = Match::kYes;
  for (Match match : matches) {
    if (match == Match::kError) return Match::kError;
    if (match == Match::kNo) result = Match::kNo;
  }
  return result;
}

struct Facts {
  FileIdentity identity;
  std::uint64_t size = 0;
  bool regular = false;
  std::uint32_t links = 0;
};

bool FactsOf(int fd, Facts* facts) {
  struct statx st;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_SIZE | STATX_BTIME | STATX_NLINK, &st) != 0) {
    return false;
  }
  facts->identity = IdentityFromStatx(st);
  facts->size = st.stx_size;
  facts->regular = S_ISREG(st.stx_mode);
  facts->links = st.stx_nlink;
  return true;
}

Outcome Failed() { return Outcome::kFailed; }

Outcome Remove(int folder_fd, const char* name, const FileIdentity& identity) {
  if (!StillNamed(folder_fd, name, identity)) return Outcome::kChanged;
  if (host::UnlinkAt(folder_fd, name) != 0) return errno == ENOENT ? Outcome::kDone : Failed();
  if (host::FSyncWherePossible(folder_fd) != 0) return Failed();
  return Outcome::kDone;
}

Outcome PutBackAppended(const Entry& entry, int fd, const Facts& facts, int journal_fd) {
  const std::uint64_t start = entry.start_size;
  const std::uint64_t cut = start - entry.tail.size();
  const std::uint64_t size = facts.size;
  if (size < cut) return Outcome::kChanged;
  if (entry.slot.head_size != kPuttingBack) {
    const std::uint64_t first_at = entry.slot.first_size > 0 ? entry.slot.first_offset : size;
    if (first_at > start) return Outcome::kChanged;
    // Before the run's first write the file still holds what it did.
    Match own = All({EndIsTheRunsOwn(fd, size, entry.slot), HoldsFirstWrite(fd, entry.slot, size),
                     first_at > cut ? Holds(fd, cut, entry.tail.data(), static_cast<std::size_t>(first_at - cut), size)
                                    : Match::kYes});
    if (own == Match::kError) return Failed();
    if (own == Match::kNo) return Outcome::kChanged;
    if (size == start && first_at == start) return Outcome::kDone;  // the run wrote nothing
    // From here the checks above no longer hold (the tail overwrites the
    // run's first bytes): the journal says they passed.
    if (journal_fd >= 0) {
      Slot marked = entry.slot;
      marked.head_size = kPuttingBack;
      std::array<char, kSlotSize> bytes = EncodeSlot(marked);
      if (host::PWrite(journal_fd, bytes.data(), bytes.size(), static_cast<off_t>(entry.slot_offset)) !=
              static_cast<ssize_t>(bytes.size()) ||
          host::FDataSync(journal_fd) != 0) {
        return Failed();
      }
    }
  }
  if (!entry.tail.empty()) {
    // A write at an offset lands at the end on a descriptor open for appending.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || ((flags & O_APPEND) != 0 && fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0)) return Failed();
    // Only over bytes the file has: a roll back never makes a file longer
    // (a Ctrl-Z the run cut and never wrote past stays cut).
    std::size_t back = static_cast<std::size_t>(std::min(start, size) - cut);
    ssize_t written = back == 0 ? 0 : host::PWrite(fd, entry.tail.data(), back, static_cast<off_t>(cut));
    if (written != static_cast<ssize_t>(back)) return Failed();
    if (back > 0 && host::FSync(fd) != 0) return Failed();
  }
  if (size > start) {
    if (host::FTruncate(fd, static_cast<off_t>(start)) != 0 || host::FSync(fd) != 0) return Failed();
  }
  return Outcome::kDone;
}

Outcome PutBackCreated(const Entry& entry, int folder_fd, int fd, const Facts& facts) {
  if (facts.size > 0) {
    if (entry.slot.first_size == 0 || entry.slot.first_offset != 0) return Outcome::kChanged;
    Match own = All({EndIsTheRunsOwn(fd, facts.size, entry.slot), HoldsFirstWrite(fd, entry.slot, facts.size)});
    if (own == Match::kError) return Failed();
    if (own == Match::kNo) return Outcome::kChanged;
  }
  return Remove(folder_fd, entry.name.c_str(), facts.identity);
}

Outcome RollForward(const Entry& entry, int folder_fd, int fd, const Facts* facts) {
  if (fd < 0) {
    // Renamed already, or gone: done only when the target is the new version.
    return StillNamed(folder_fd, entry.target.c_str(), entry.identity) ? Outcome::kDone : Outcome::kRemoved;
  }
  if (!StillNamed(folder_fd, entry.name.c_str(), facts->identity)) return Outcome::kChanged;
  // The target must still be the file the run replaces (or gone).
  FileIdentity target;
  Status found = FileIdentityAt(folder_fd, entry.target.c_str(), &target);
  if (found.ok() && !target.SameFileAs(entry.target_identity)) return Outcome::kChanged;
  if (host::FSyncWherePossible(fd) != 0) return Failed();
  if (host::RenameAt(folder_fd, entry.name.c_str(), folder_fd, entry.target.c_str()) != 0) return Failed();
  if (host::FSyncWherePossible(folder_fd) != 0) return Failed();
  return Outcome::kDone;
}

}  // namespace

// Writes `copy_fd` (the saved old contents, or with `roll_forward` the new
// ones) over the file rewritten in place, then cuts it to the copy's size:
// done again after a stop, it gives the same file.
Outcome PutBackRewritten(const Entry& entry, int fd, int copy_fd, bool roll_forward) {
  if (copy_fd < 0) return Outcome::kChanged;
  Facts saved;
  if (!FactsOf(copy_fd, &saved)) return Failed();
  if (!saved.regular ||
      (!roll_forward && (!saved.identity.SameFileAs(entry.target_identity) || saved.size != entry.start_size))) {
    return Outcome::kChanged;
  }
  const std::uint64_t size = saved.size;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || ((flags & O_APPEND) != 0 && fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0)) return Failed();
  char buffer[1 << 14];
  for (std::uint64_t at = 0; at < size;) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, size - at));
    ssize_t got = host::PRead(copy_fd, buffer, want, static_cast<off_t>(at));
    if (got <= 0) return got < 0 ? Failed() : Outcome::kChanged;
    ssize_t put = host::PWrite(fd, buffer, static_cast<std::size_t>(got), static_cast<off_t>(at));
    if (put != got) return Failed();
    at += static_cast<std::uint64_t>(got);
  }
  if (host::FTruncate(fd, static_cast<off_t>(size)) != 0 || host::FSync(fd) != 0) return Failed();
  return Outcome::kDone;
}

Outcome PutBack(const Entry& entry, int folder_fd, int fd, bool roll_forward, int journal_fd, int saved_fd) {
  if (roll_forward && (entry.kind == Kind::kCreated || entry.kind == Kind::kAppended)) return Outcome::kDone;
  // Rewritten in place only once its renames began: untouched before.
  if (!roll_forward && entry.kind == Kind::kRewritten) return Outcome::kDone;
  int own_fd = -1;
  if (fd < 0) {
    own_fd = host::OpenAt(folder_fd, entry.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (own_fd < 0) {
      if (errno == ENOENT) {
        if (entry.kind == Kind::kNewVersion && roll_forward) return RollForward(entry, folder_fd, -1, nullptr);
        return entry.kind == Kind::kAppended || entry.kind == Kind::kRewritten ? Outcome::kRemoved : Outcome::kDone;
      }
      if (errno == ELOOP || errno == ENXIO || errno == EISDIR || errno == EWOULDBLOCK) return Outcome::kChanged;
      if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY) return Outcome::kReadOnly;
      return Failed();
    }
    fd = own_fd;
  }
  Outcome outcome = Outcome::kChanged;
  Facts facts;
  if (!FactsOf(fd, &facts)) {
    outcome = Failed();
  } else if (!facts.regular) {
    outcome = Outcome::kChanged;
  } else if (entry.kind == Kind::kPending) {
    // Created under a name this run chose just before the run ended: still
    // empty and linked once, it is the run's own.
    if (facts.size == 0 && facts.links == 1) outcome = Remove(folder_fd, entry.name.c_str(), facts.identity);
  } else if (!facts.identity.SameFileAs(entry.identity)) {
    outcome = Outcome::kChanged;
  } else if (entry.kind == Kind::kAppended) {
    outcome = PutBackAppended(entry, fd, facts, journal_fd);
  } else if (entry.kind == Kind::kRewritten) {
    outcome = PutBackRewritten(entry, fd, saved_fd, roll_forward);
  } else if (entry.kind == Kind::kNewVersion && roll_forward) {
    outcome = RollForward(entry, folder_fd, fd, &facts);
  } else {
    outcome = PutBackCreated(entry, folder_fd, fd, facts);
  }
  if (own_fd >= 0) {
    int error_number = errno;
    host::Close(own_fd);
    errno = error_number;
  }
  return outcome;
}

namespace {

Status ReadAll(int fd, std::string* bytes) {
  bytes->clear();
  struct stat st;
  if (fstat(fd, &st) != 0) return StatusFromErrno(errno);
  if (static_cast<std::uint64_t>(st.st_size) > kLargestJournal) return Status{kInvalidAccess};
  if (st.st_size == 0) return Status{};
  char buffer[1 << 16];
  off_t offset = 0;
  while (bytes->size() <= kLargestJournal) {
    ssize_t n = host::PRead(fd, buffer, sizeof buffer, offset);
    if (n < 0) return StatusFromErrno(errno, false);
    if (n == 0) return Status{};
    bytes->append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  return Status{kInvalidAccess};
}

std::string Shown(const Entry& entry) {
  return ShownName(entry.folder + (entry.folder == "/" ? "" : "/") + entry.name);
}

// Opens the entry's folder; -1 with a warning when it is not the folder the
// run wrote in (moved or replaced since) or holds the journals.
int OpenFolder(const Entry& entry, const FileIdentity& state_folder, Status* failure) {
  int fd = host::Open(entry.folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
      if (entry.kind == Kind::kAppended) WarnLine(Shown(entry) + " was removed after an interrupted run: not restored");
    } else {
      *failure = StatusFromErrno(errno, true);
    }
    return -1;
  }
  FileIdentity identity;
  if (!IdentityOfDescriptor(fd, &identity).ok() || !identity.SameFileAs(entry.folder_identity) ||
      identity.SameFileAs(state_folder)) {
    WarnLine(Shown(entry) + " changed after an interrupted run: left as it is");
    host::Close(fd);
    return -1;
  }
  return fd;
}

// The saved copy of a file rewritten in place, in the folder of journals
// (its twin with `.new` for `.old` is the run's new contents).
// With `roll_forward`, the new contents (`.new` for `.old`).
int OpenSaved(const Entry& entry, const std::string& state_folder_path, bool roll_forward) {
  if (entry.kind != Kind::kRewritten) return -1;
  std::string saved = state_folder_path + "/" + entry.target;
  if (roll_forward) saved = saved.substr(0, saved.size() - 4) + ".new";
  return host::Open(saved.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
}

void RemoveCopies(const Entry& entry, const std::string& state_folder_path) {
  if (entry.kind != Kind::kRewritten) return;
  std::string saved = state_folder_path + "/" + entry.target;
  ::unlink(saved.c_str());
  if (saved.size() > 4 && saved.ends_with(".old")) ::unlink((saved.substr(0, saved.size() - 4) + ".new").c_str());
}

Status RollBackEntry(const Entry& entry, bool roll_forward, const FileIdentity& state_folder,
                     const sigset_t& waiting_mask, int journal_fd, const std::string& state_folder_path) {
  Status failure;
  int folder_fd = OpenFolder(entry, state_folder, &failure);
  if (folder_fd < 0) return failure;
  // The file's lock first, so that no other run writes it meanwhile.
  Outcome outcome = Outcome::kChanged;
  int fd = host::OpenAt(folder_fd, entry.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    // Made read-only since: the user's choice wins over the roll back.
    outcome = Outcome::kReadOnly;
  } else {
    if (fd >= 0 && S_ISREG(st.st_mode) && host::LockExclusive(fd, Shown(entry).c_str(), &waiting_mask) != 0) {
      failure = StatusFromErrno(errno, true);
    }
    // Opened again inside PutBack only when it could not be opened here.
    if (failure.ok()) {
      int saved = OpenSaved(entry, state_folder_path, roll_forward);
      outcome = PutBack(entry, folder_fd, fd, roll_forward, journal_fd, saved);
      if (saved >= 0) host::Close(saved);
    }
  }
  if (outcome != Outcome::kFailed) RemoveCopies(entry, state_folder_path);
  switch (outcome) {
    case Outcome::kDone: break;
    case Outcome::kRemoved:
      if (entry.kind == Kind::kAppended || entry.kind == Kind::kRewritten) {
        WarnLine(Shown(entry) + " was removed after an interrupted run: not restored");
      }
      if (entry.kind == Kind::kNewVersion) {
        WarnLine(ShownName(entry.folder + "/" + entry.target) + " changed after an interrupted run: left as it is");
      }
      break;
    case Outcome::kChanged:
      WarnLine((entry.kind == Kind::kNewVersion && roll_forward ? ShownName(entry.folder + "/" + entry.target)
                                                                : Shown(entry)) +
               " changed after an interrupted run: left as it is");
      break;
    case Outcome::kReadOnly:
      WarnLine(Shown(entry) + " cannot be written after an interrupted run: left as it is");
      break;
    case Outcome::kFailed:
      if (failure.ok()) failure = StatusFromErrno(errno, true);
      break;
  }
  if (fd >= 0) host::Close(fd);
  host::Close(folder_fd);
  return failure;
}

// The saved copy of a file rewritten in place is a copy of this journal's
// own; a record naming anything else in the folder of journals (another
// journal, another journal's copy) is damage.
bool OnlyOwnCopies(const Contents& contents, std::string_view journal_name) {
  return std::all_of(contents.entries.begin(), contents.entries.end(), [&](const Entry& entry) {
    return entry.kind != Kind::kRewritten ||
           (IsCopyOfJournal(entry.target, journal_name) && entry.target.ends_with(".old"));
  });
}

}  // namespace

Status RollBack(int journal_fd, const std::string& journal_path, const FileIdentity& state_folder,
                const sigset_t& waiting_mask) {
  std::string bytes;
  Status read = ReadAll(journal_fd, &bytes);
  if (!read.ok() && read.code != kInvalidAccess) return read;
  if (read.ok() && bytes.empty()) return Status{};  // inert already
  Contents contents;
  const std::string journal_name = journal_path.substr(journal_path.rfind('/') + 1);
  if (!read.ok() || Parse(bytes, &contents) == Parsed::kDamaged || !OnlyOwnCopies(contents, journal_name)) {
    WarnLine("damaged undo journal " + ShownName(journal_path) + " ignored: no file cut back");
  } else {
    std::vector<bool> renamed(contents.entries.size(), false);
    for (std::uint32_t number : contents.renamed) renamed[number] = true;
    for (std::size_t i = 0; i < contents.entries.size(); ++i) {
      const Entry& entry = contents.entries[i];
      // A name recorded before its file was made, then recorded in full.
      bool superseded = false;
      for (std::size_t later = i + 1; entry.kind == Kind::kPending && later < contents.entries.size(); ++later) {
        const Entry& other = contents.entries[later];
        superseded |= other.name == entry.name && other.folder == entry.folder;
      }
      if (superseded) continue;
      // After the renames began, only the new versions they were to put in
      // place go there; every other new version goes.
      bool forward = contents.renames_begun &&
                     ((entry.kind != Kind::kNewVersion && entry.kind != Kind::kRewritten) || renamed[i]);
      if (Status status = RollBackEntry(entry, forward, state_folder, waiting_mask, journal_fd,
                                        journal_path.substr(0, journal_path.rfind('/')));
          !status.ok()) {
        return status;
      }
    }
  }
  if (host::FTruncate(journal_fd, 0) != 0 || host::FSync(journal_fd) != 0) return StatusFromErrno(errno, true);
  return Status{};
}

}  // namespace dos::journal
