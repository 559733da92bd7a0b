#include "platform/dos/append_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/ending_signals.h"
#include "platform/dos/file_identity.h"
#include "platform/dos/host_calls.h"
#include "platform/dos/host_helpers.h"
#include "platform/dos/journal_records.h"
#include "platform/dos/journal_recovery.h"
#include "platform/dos/signals_held.h"

namespace dos {

namespace {

// A folder that holds tracked files, open for the run.
struct Folder {
  std::string path;  // absolute, links resolved
  int fd = -1;
  FileIdentity identity;
};

}  // namespace

// One tracked file: what the journal holds about it, and what the signal
// handler needs to put it back without allocating.
struct TrackedFile final : FileWatcher {
  AppendJournal::State* state = nullptr;
  journal::Entry entry;
  std::uint64_t slot_offset = 0;  // of its slot in the journal
  std::uint64_t record_end = 0;   // where its record ends in the journal
  std::size_t folder = 0;         // in State::folders
  std::uint32_t record = 0;       // its number among the journal's records
  int fd = -1;                    // while a File has it open
  File* attached = nullptr;
  bool dropped = false;           // a new version that goes, not in place
  bool recorded = true;           // its record is in the journal (see CreateTracked)
  // A file rewritten in place: its saved old contents and the new ones, in
  // the folder of journals, opened only when needed (a run with many such
  // files keeps no descriptor for them).
  std::string saved_path;
  std::string staged_path;

  Status BeforeEnd(std::uint64_t low, std::uint64_t high, const void* head, std::size_t head_size) override;
  Status BeforeWriteBack() override;
  void WatchedBy(File* file) override {
    attached = file;
    fd = file != nullptr ? file->descriptor() : -1;
  }
};

struct AppendJournal::State {
  int fd = -1;                 // the journal
  int state_folder_fd = -1;    // the folder of journals, while the journal is opened
  std::string state_folder_path;
  FileIdentity state_folder;
  std::string journal_name;    // in the folder of journals
  std::string journal_path;    // in full, for messages
  std::uint64_t end = 0;         // of the journal's contents
  std::uint64_t synced_end = 0;  // the journal is durable up to here
  // Since the last sync, something before synced_end was written again (a
  // slot, or a record taking the place of a name's).
  bool rewritten_unsynced = false;
  std::uint32_t records = 0;     // written so far
  std::vector<Folder> folders;   // [0]: the folder the journal is for
  std::deque<TrackedFile> files;  // stable: each is its File's watcher
  std::map<FileIdentity, std::uint32_t> by_identity;
  // A file being created, named in the journal but not tracked yet.
  std::size_t pending_folder = 0;
  std::string pending_name;
  // The copies of a file being rewritten in place, made before its record
  // names them (empty: none), for the signal handler to remove.
  std::string pending_saved;
  std::string pending_staged;
  std::uint64_t pending_at = 0;  // its record, the journal's last (0: none)
  // Files the run created whose records wait to be written with the next
  // record (see CreateTracked), by number in `files`.
  std::vector<std::uint32_t> unrecorded;
  // Where the name of the one that waits lies, when that is the journal's
  // last record: its record takes that place (0: none).
  std::uint64_t unrecorded_name_at = 0;
  int signals_held = 0;  // blocks of the ending signals under way (StateSignalsBlocked)
  bool memory_only = false;
  bool created_ends_ahead = false;
  bool renames_begun = false;
  bool renames_done = false;
  bool inert = false;  // emptied and synced by this run
};

namespace {

// The journal the signal handler puts back: at most one per process.
AppendJournal::State* volatile active_journal = nullptr;

// Async-signal-safe: the one put-back step, on descriptors and names that
// were made before.
void PutBackOnSignal() {
  AppendJournal::State* state = active_journal;
  if (state == nullptr) return;
  for (const TrackedFile& file : state->files) {
    bool forward = state->renames_begun && !file.dropped;
    int copy = -1;
    if (file.entry.kind == journal::Kind::kRewritten) {
      copy = ::open(forward ? file.staged_path.c_str() : file.saved_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    journal::PutBack(file.entry, state->folders[file.folder].fd, file.fd, forward, state->memory_only ? -1 : state->fd,
                     copy);
    if (copy >= 0) ::close(copy);
    if (file.entry.kind == journal::Kind::kRewritten) {
      ::unlink(file.saved_path.c_str());
      ::unlink(file.staged_path.c_str());
    }
  }
  if (!state->pending_saved.empty()) ::unlink(state->pending_saved.c_str());
  if (!state->pending_staged.empty()) ::unlink(state->pending_staged.c_str());
  if (!state->pending_name.empty()) {
    journal::Entry pending;  // no allocation: the name is moved in and out below
    pending.kind = journal::Kind::kPending;
    pending.name.swap(state->pending_name);
    journal::PutBack(pending, state->folders[state->pending_folder].fd, -1, false, -1);
    pending.name.swap(state->pending_name);
  }
  if (!state->memory_only) {
    ::ftruncate(state->fd, 0);
    ::fsync(state->fd);
    ::unlink(state->journal_path.c_str());
  }
}

// Blocks the ending signals while the tables the handler reads change.
class SignalsBlocked : public SignalsHeld {};

// The same, where an outer block of the journal's (one around a whole file
// creation) may hold them already: then it costs no call.
class StateSignalsBlocked {
 public:
  explicit StateSignalsBlocked(AppendJournal::State* state) : state_(state) {
    if (state_->signals_held++ == 0) held_.emplace();
  }
  ~StateSignalsBlocked() { --state_->signals_held; }
  StateSignalsBlocked(const StateSignalsBlocked&) = delete;
  StateSignalsBlocked& operator=(const StateSignalsBlocked&) = delete;
  // The mask from before (the outermost block's).
  const sigset_t* previous() const { return held_ ? &held_->previous() : nullptr; }

 private:
  AppendJournal::State* state_;
  std::optional<SignalsHeld> held_;
};

std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

// The folder of journals: made when missing (0700, as its parents), opened
// without following a link, the user's own and closed to others. -1 when
// there is none to use.
int OpenStateFolder(std::string* path) {
  const char* state_home = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state_home != nullptr && state_home[0] == '/') {
    base = state_home;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return -1;
    base = std::string(home) + "/.local/state";
  }
  for (std::size_t slash = base.find('/', 1);; slash = base.find('/', slash + 1)) {
    ::mkdir(base.substr(0, slash).c_str(), 0700);
    if (slash == std::string::npos) break;
  }
  *path = base + "/telvo-tools";
  ::mkdir(path->c_str(), 0700);
  int fd = host::Open(path->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || ((st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0)) {
    host::Close(fd);
    return -1;
  }
  return fd;
}

enum class Opened { kOk, kNotUsable, kFailed };

// Opens and locks the journal `name` in the folder of journals, again when it
// was removed or replaced while this run waited for the lock. Only a plain
// file of the user's own with one link is a journal. Called with the signals
// blocked, so that a journal this run creates is never left behind by a
// signal before the handler that removes it is in place; they are let
// through only while another run holds the journal.
Opened OpenJournal(int state_folder_fd, const std::string& name, const std::string& shown,
                   const sigset_t& waiting_mask, int* journal_fd, Status* failure) {
  while (true) {
    int fd = host::OpenAt(state_folder_fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                          0600);
    if (fd < 0) {
      if (errno == ELOOP || errno == EISDIR || errno == ENXIO || errno == EACCES || errno == EPERM) {
        return Opened::kNotUsable;
      }
      *failure = StatusFromErrno(errno, true);
      return Opened::kFailed;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
      host::Close(fd);
      return Opened::kNotUsable;
    }
    if (host::LockExclusive(fd, shown.c_str(), &waiting_mask) != 0) {
      *failure = StatusFromErrno(errno);
      host::Close(fd);
      return Opened::kFailed;
    }
    FileIdentity held;
    if (IdentityOfDescriptor(fd, &held).ok() && StillNamed(state_folder_fd, name.c_str(), held)) {
      *journal_fd = fd;
      return Opened::kOk;
    }
    host::Close(fd);
  }
}

// Removes the copies of files rewritten in place that a run of this journal
// left before its record named them (killed between the two): under the
// journal's lock, in the user's own folder of journals, only names that
// begin with the journal's own.
void RemoveStrayCopies(int state_folder_fd, const std::string& journal_name) {
  int fd = host::OpenAt(state_folder_fd, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    host::Close(fd);
    return;
  }
  std::vector<std::string> stray;
  while (dirent* entry = readdir(folder)) {
    std::string_view name(entry->d_name);
    if (journal::IsCopyOfJournal(name, journal_name)) {
      stray.emplace_back(name);
    }
  }
  for (const std::string& name : stray) host::UnlinkAt(state_folder_fd, name.c_str());
  closedir(folder);
}

// The folder a DOS path names, open, with its identity and resolved path.
Status OpenDataFolder(std::string_view directory, Folder* folder) {
  MappedPath mapped = MapPath(directory.empty() ? std::string_view(".") : directory);
  if (!mapped.directory_found) return Status{kPathNotFound};
  int fd = host::Open(mapped.host_path.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Status{kPathNotFound} : StatusFromErrno(errno);
  char resolved[PATH_MAX];
  if (!IdentityOfDescriptor(fd, &folder->identity).ok() || realpath(mapped.host_path.c_str(), resolved) == nullptr) {
    host::Close(fd);
    return Status{kPathNotFound};
  }
  folder->fd = fd;
  folder->path = resolved;
  return Status{};
}

// Where a host path leads: its folder (links resolved) and the plain name
// there, following a link at the last component (also one whose target is
// missing), as opening or creating it does.
Status Locate(const std::string& host_path, std::string* folder, std::string* name) {
  std::string path = host_path;
  for (int links = 0;; ++links) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (links == 40) return Status{kPathNotFound};
    char target[PATH_MAX];
    ssize_t size = readlink(path.c_str(), target, sizeof target - 1);
    if (size < 0) return StatusFromErrno(errno);
    target[size] = '\0';
    path = target[0] == '/' ? std::string(target) : DirectoryOf(path) + "/" + target;
  }
  std::size_t slash = path.rfind('/');
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  char resolved[PATH_MAX];
  if (realpath(DirectoryOf(path).c_str(), resolved) == nullptr) return errno == ENOENT ? Status{kPathNotFound} : StatusFromErrno(errno);
  *folder = resolved;
  if (!journal::IsPlainName(*name)) return Status{kPathNotFound};
  return Status{};
}

// The index of `path`'s folder in the run's folders, opened when new.
Status FolderNumber(AppendJournal::State* state, const std::string& path, std::size_t* number) {
  for (std::size_t i = 0; i < state->folders.size(); ++i) {
    if (state->folders[i].path == path) {
      *number = i;
      return Status{};
    }
  }
  Folder folder;
  int fd = host::Open(path.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return StatusFromErrno(errno);
  folder.fd = fd;
  folder.path = path;
  if (Status status = IdentityOfDescriptor(fd, &folder.identity); !status.ok()) {
    host::Close(fd);
    return status;
  }
  StateSignalsBlocked blocked(state);
  state->folders.push_back(std::move(folder));
  *number = state->folders.size() - 1;
  return Status{};
}

// Writes `record` at `*at`; at 0 (the first record) the header goes in
// front of it, and `*at` becomes where the record starts.
Status WriteRecord(AppendJournal::State* state, const std::string& record, std::uint64_t* at) {
  std::string bytes;
  if (*at == 0) {
    bytes = journal::EncodeHeader() + record;
    *at = journal::kHeaderSize;
  }
  const std::string& out = bytes.empty() ? record : bytes;
  off_t offset = static_cast<off_t>(bytes.empty() ? *at : 0);
  if (static_cast<std::uint64_t>(offset) < state->synced_end) state->rewritten_unsynced = true;
  ssize_t written = host::PWrite(state->fd, out.data(), out.size(), offset);
  if (written == static_cast<ssize_t>(out.size())) return Status{};
  // What was written of the record stays: the journal's end reads as cut.
  return written < 0 ? StatusFromErrno(errno, true) : Status{kShortWrite};
}

// Appends `record` (none when empty) at the journal's end in one write,
// after the records of created files that wait (see CreateTracked), which
// are numbered and placed first. `*record_at`: where `record` starts.
Status AppendRecords(AppendJournal::State* state, const std::string& record, std::uint64_t* record_at) {
  const std::uint32_t first_number = state->records;
  // The record of a file created just now takes the place of its name's
  // (no shorter), so that a created file leaves one record.
  const bool replaces_name = state->unrecorded.size() == 1 && state->unrecorded_name_at != 0;
  const std::uint64_t start = replaces_name ? state->unrecorded_name_at : state->end;
  if (replaces_name) --state->records;
  std::uint64_t position = start;
  std::string bytes;
  if (position == 0) {
    bytes = journal::EncodeHeader();
    position = journal::kHeaderSize;
  }
  for (std::uint32_t number : state->unrecorded) {
    TrackedFile& tracked = state->files[number];
    bytes += journal::EncodeEntry(tracked.entry);
    position = start + bytes.size();
    tracked.record_end = position;
    tracked.slot_offset = tracked.entry.slot_offset = position - journal::kSlotSize;
    tracked.record = state->records++;
  }
  *record_at = position;
  if (state->unrecorded.empty() && record.empty()) return Status{};
  bytes += record;
  if (start < state->synced_end) state->rewritten_unsynced = true;
  ssize_t written = host::PWrite(state->fd, bytes.data(), bytes.size(), static_cast<off_t>(start));
  if (written != static_cast<ssize_t>(bytes.size())) {
    // What was written stays: the journal's end reads as cut.
    state->records = first_number;
    return written < 0 ? StatusFromErrno(errno, true) : Status{kShortWrite};
  }
  for (std::uint32_t number : state->unrecorded) state->files[number].recorded = true;
  state->unrecorded.clear();
  state->unrecorded_name_at = 0;
  state->end = start + bytes.size();
  return Status{};
}

// Runs `step` on the folder of journals, opened again for it (the run keeps
// no descriptor of it, so that it costs a run none).
template <typename Step>
void InStateFolder(AppendJournal::State* state, Step step) {
  int fd = host::Open(state->state_folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return;
  FileIdentity identity;
  if (IdentityOfDescriptor(fd, &identity).ok() && identity.SameFileAs(state->state_folder)) step(fd);
  host::Close(fd);
}

// Makes the journal's name, made by this run, survive a power cut.
Status SyncStateFolder(AppendJournal::State* state) {
  Status status;
  InStateFolder(state, [&](int fd) {
    if (host::FSyncWherePossible(fd) != 0) status = StatusFromErrno(errno, true);
  });
  return status;
}

Status SyncJournal(AppendJournal::State* state) {
  if (state->memory_only || (state->synced_end == state->end && !state->rewritten_unsynced)) return Status{};
  if (host::FDataSync(state->fd) != 0) return StatusFromErrno(errno, true);
  state->rewritten_unsynced = false;
  // The journal's name, made by this run, survives a power cut too.
  if (state->synced_end == 0) {
    if (Status status = SyncStateFolder(state); !status.ok()) return status;
  }
  state->synced_end = state->end;
  return Status{};
}

// Makes the journal inert through its descriptor (emptied and synced), then
// removes it; the removal is only tidiness.
Status MakeInert(AppendJournal::State* state) {
  if (state->memory_only || state->inert) return Status{};
  // Never written (the header goes with the first record): inert as it is.
  if (state->end > 0) {
    if (host::FTruncate(state->fd, 0) != 0 || host::FSync(state->fd) != 0) return StatusFromErrno(errno, true);
  }
  state->inert = true;
  state->end = state->synced_end = 0;
  state->unrecorded.clear();
  state->unrecorded_name_at = 0;
  FileIdentity held;
  if (!IdentityOfDescriptor(state->fd, &held).ok()) return Status{};
  InStateFolder(state, [&](int folder) {
    if (StillNamed(folder, state->journal_name.c_str(), held) &&
        host::UnlinkAt(folder, state->journal_name.c_str()) == 0) {
      host::FSync(folder);
    }
  });
  return Status{};
}

// Where the journal of `directory` is: the folder of journals (-1 when none),
// the journal's name there and its path in full.
struct JournalPlace {
  Folder data;
  int state_folder_fd = -1;
  FileIdentity state_folder;
  std::string name;
  std::string path;
};

Status FindJournal(std::string_view directory, JournalPlace* place) {
  if (Status status = OpenDataFolder(directory, &place->data); !status.ok()) return status;
  std::string state_path;
  place->state_folder_fd = OpenStateFolder(&state_path);
  if (place->state_folder_fd >= 0) IdentityOfDescriptor(place->state_folder_fd, &place->state_folder);
  place->name = "journal-" + Hex(place->data.identity.device) + "-" + Hex(place->data.identity.inode);
  place->path = state_path + "/" + place->name;
  return Status{};
}

void CloseFolders(std::vector<Folder>* folders) {
  for (Folder& folder : *folders) {
    if (folder.fd >= 0) host::Close(folder.fd);
  }
  folders->clear();
}

}  // namespace

Status TrackedFile::BeforeEnd(std::uint64_t low, std::uint64_t high, const void* head, std::size_t head_size) {
  journal::Slot& slot = entry.slot;
  // The run's first write from its own end, and any later one that starts
  // before it (a cut back, then writing again), is what a roll back looks for.
  if (head_size > 0 && (slot.first_size == 0 || low <= slot.first_offset)) {
    slot.first_offset = low;
    slot.first_size = static_cast<std::uint32_t>(std::min(head_size, journal::kHeadBytes));
    slot.first.fill(0);
    std::memcpy(slot.first.data(), head, slot.first_size);
    if (state->created_ends_ahead && entry.kind != journal::Kind::kAppended) {
      slot.head_size = 0;  // written out below, with the end still ahead
    }
  }
  if (state->created_ends_ahead && entry.kind != journal::Kind::kAppended) {
    if (slot.head_size == journal::kAnyEndWithin && high <= slot.to) return Status{};
    // Ahead by the file's size, at least 1 MB: a record per doubling.
    constexpr std::uint64_t kLeastAhead = 1 << 20;
    slot.from = 0;
    slot.to = high + std::max(high, kLeastAhead);
    slot.head_size = journal::kAnyEndWithin;
    slot.head.fill(0);
  } else {
    slot.from = low;
    slot.to = high;
    slot.head_size = static_cast<std::uint32_t>(std::min(head_size, journal::kHeadBytes));
    slot.head.fill(0);
    if (slot.head_size > 0) std::memcpy(slot.head.data(), head, slot.head_size);
  }
  if (state->memory_only) return Status{};
  if (!recorded) {
    // Its record (this slot in it) is written now with every other that
    // waits, and synced before the write it precedes.
    std::uint64_t at = 0;
    if (Status status = AppendRecords(state, {}, &at); !status.ok()) return status;
    return SyncJournal(state);
  }
  if (record_end > state->synced_end) {
    if (Status status = SyncJournal(state); !status.ok()) return status;
  }
  std::array<char, journal::kSlotSize> bytes = journal::EncodeSlot(slot);
  ssize_t written = host::PWrite(state->fd, bytes.data(), bytes.size(), static_cast<off_t>(slot_offset));
  state->rewritten_unsynced = true;
  if (written == static_cast<ssize_t>(bytes.size())) return Status{};
  return written < 0 ? StatusFromErrno(errno, true) : Status{kShortWrite};
}

Status TrackedFile::BeforeWriteBack() {
  // A file whose record waits has not been written to.
  if (!recorded) return Status{};
  return SyncJournal(state);
}

AppendJournal::AppendJournal() = default;
AppendJournal::~AppendJournal() { Close(); }

bool AppendJournal::is_open() const { return state_ != nullptr; }

void AppendJournal::RecordCreatedEndsAhead() {
  if (state_ != nullptr) state_->created_ends_ahead = true;
}

Status AppendJournal::Recover(std::string_view directory) {
  JournalPlace place;
  if (Status status = FindJournal(directory, &place); !status.ok()) return status;
  Status status;
  if (place.state_folder_fd >= 0) {
    FileIdentity existing;
    if (FileIdentityAt(place.state_folder_fd, place.name.c_str(), &existing).ok()) {
      SignalsBlocked blocked;
      int fd = -1;
      Opened opened = OpenJournal(place.state_folder_fd, place.name, place.path, blocked.previous(), &fd, &status);
      if (opened == Opened::kNotUsable) {
        WarnLine("undo journal " + ShownName(place.path) +
                 " is not a plain file of this user's: this run keeps its journal in memory");
      } else if (opened == Opened::kOk) {
        status = journal::RollBack(fd, place.path, place.state_folder, blocked.previous());
        if (status.ok()) RemoveStrayCopies(place.state_folder_fd, place.name);
        if (status.ok() && host::UnlinkAt(place.state_folder_fd, place.name.c_str()) == 0) {
          host::FSync(place.state_folder_fd);
        }
        host::Close(fd);
      }
    } else {
      // No run of this folder is under way (each keeps its journal named
      // while it runs): copies a finished one left are no one's.
      RemoveStrayCopies(place.state_folder_fd, place.name);
    }
    host::Close(place.state_folder_fd);
  }
  host::Close(place.data.fd);
  return status;
}

Status AppendJournal::Begin(std::string_view directory, AppendJournal* journal) {
  journal->Close();
  if (active_journal != nullptr) return Status{kInvalidAccess};
  auto state = std::make_unique<State>();
  JournalPlace place;
  if (Status status = FindJournal(directory, &place); !status.ok()) return status;
  state->folders.push_back(place.data);
  state->state_folder_fd = place.state_folder_fd;
  state->state_folder_path = place.path.substr(0, place.path.rfind('/'));
  state->state_folder = place.state_folder;
  state->journal_name = place.name;
  state->journal_path = place.path;
  // A signal from here on is taken once the handler is in place, so that it
  // removes this run's journal too.
  SignalsBlocked blocked;
  Status status;
  Opened opened = Opened::kNotUsable;
  if (state->state_folder_fd >= 0) {
    opened = OpenJournal(state->state_folder_fd, state->journal_name, state->journal_path, blocked.previous(),
                         &state->fd, &status);
    if (opened == Opened::kNotUsable) {
      WarnLine("undo journal " + ShownName(state->journal_path) +
               " is not a plain file of this user's: this run keeps its journal in memory");
    }
  }
  if (opened == Opened::kFailed) {
    CloseFolders(&state->folders);
    if (state->state_folder_fd >= 0) host::Close(state->state_folder_fd);
    return status;
  }
  if (opened == Opened::kNotUsable) {
    // The run goes on with its journal in memory only (signals still put the
    // files back; a kill -9 is not undone).
    state->fd = -1;
    state->memory_only = true;
  } else {
    // The header goes with the first record: a run that writes nothing
    // writes nothing here either.
    status = journal::RollBack(state->fd, state->journal_path, state->state_folder, blocked.previous());
    if (status.ok()) RemoveStrayCopies(state->state_folder_fd, state->journal_name);
    if (!status.ok()) {
      host::Close(state->fd);
      host::Close(state->state_folder_fd);
      CloseFolders(&state->folders);
      return status;
    }
    state->end = state->synced_end = 0;
  }
  if (state->state_folder_fd >= 0) host::Close(state->state_folder_fd);
  state->state_folder_fd = -1;
  active_journal = state.get();
  AddEndingAction(PutBackOnSignal);
  journal->state_ = std::move(state);
  return Status{};
}

namespace {

struct TrackRequest {
  journal::Kind kind = journal::Kind::kAppended;
  std::string target;            // for a new version
  FileIdentity target_identity;  // for a new version
};

// Where the new version of `target` goes (its folder and name, as Locate
// gives them) and the request for it; a target that does not exist yet keeps
// an empty identity.
Status NewVersionRequest(const std::string& target, std::string* folder, std::string* name, TrackRequest* request) {
  if (Status status = Locate(target, folder, name); !status.ok()) return status;
  request->kind = journal::Kind::kNewVersion;
  request->target = *name;
  if (Status status = FileIdentityOfHostPath(*folder + "/" + *name, false, &request->target_identity);
      !status.ok() && status.code != kFileNotFound) {
    return status;
  }
  return Status{};
}

// The file's identity and size, when the caller has them (`known`), spare
// asking again; `deferred`: a created file whose record waits (see
// CreateTracked).
struct KnownFacts {
  FileIdentity identity;
  std::uint64_t size = 0;
  bool deferred = false;
};

Status AddEntry(AppendJournal::State* state, File* file, const std::string& folder_path, const std::string& name,
                const TrackRequest& request, const KnownFacts* known_facts = nullptr) {
  FileIdentity identity;
  std::uint64_t size = 0;
  if (known_facts != nullptr) {
    identity = known_facts->identity;
    size = known_facts->size;
  } else {
    if (Status status = file->Identity(&identity); !status.ok()) return status;
    if (Status status = file->Size(&size); !status.ok()) return status;
  }
  if (auto known = state->by_identity.find(identity); known != state->by_identity.end()) {
    TrackedFile& tracked = state->files[known->second];
    if (tracked.attached != nullptr && tracked.attached != file) tracked.attached->Watch(nullptr, 0);
    StateSignalsBlocked blocked(state);
    file->Watch(&tracked, size);
    return Status{};
  }
  std::size_t folder = 0;
  if (Status status = FolderNumber(state, folder_path, &folder); !status.ok()) return status;
  TrackedFile tracked;
  tracked.state = state;
  tracked.folder = folder;
  journal::Entry& entry = tracked.entry;
  entry.kind = request.kind;
  entry.identity = identity;
  entry.folder_identity = state->folders[folder].identity;
  entry.folder = folder_path;
  entry.name = name;
  entry.target = request.target;
  entry.target_identity = request.target_identity;
  const bool created = request.kind != journal::Kind::kAppended && request.kind != journal::Kind::kRewritten;
  entry.start_size = created ? 0 : size;
  entry.slot.from = entry.slot.to = size;
  if (created && size > 0) {
    // Written before it was tracked (an unnamed new version): its first
    // bytes are what a roll back looks for.
    std::size_t got = 0;
    if (Status status = file->ReadAt(0, entry.slot.first.data(), journal::kHeadBytes, &got); !status.ok()) {
      return status;
    }
    entry.slot.first_size = static_cast<std::uint32_t>(got);
  }
  if (request.kind == journal::Kind::kAppended && size > 0) {
    std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(size, journal::kTailBytes));
    entry.tail.resize(tail);
    std::size_t got = 0;
    if (Status status = file->ReadAt(size - tail, entry.tail.data(), tail, &got); !status.ok()) return status;
    if (got != tail) return Status{kDiskReadError};
  }
  const bool deferred = known_facts != nullptr && known_facts->deferred && created && !state->memory_only;
  if (!deferred) {
    std::string record = journal::EncodeEntry(entry);
    // The record of a name made just now takes the place of the name's own
    // (no shorter), so that a created file costs one record.
    const bool replaces_pending = state->pending_at != 0 && state->pending_name == name &&
                                  state->folders[state->pending_folder].path == folder_path &&
                                  state->unrecorded.empty();
    std::uint64_t at = state->end;
    if (state->memory_only) {
      state->end += record.size();
    } else if (replaces_pending) {
      at = state->pending_at;
      state->pending_at = 0;
      state->end = at;
      --state->records;
      if (Status status = WriteRecord(state, record, &at); !status.ok()) return status;
      state->end = at + record.size();
    } else {
      if (Status status = AppendRecords(state, record, &at); !status.ok()) return status;
    }
    // A file the run created holds nothing of the user's: its record need
    // only be durable before its first byte is written (see BeforeEnd), so
    // the records of many new files share one sync.
    if (!created && !state->memory_only) {
      std::uint64_t synced = state->synced_end;
      if (host::FDataSync(state->fd) != 0) return StatusFromErrno(errno, true);
      if (synced == 0) {
        if (Status status = SyncStateFolder(state); !status.ok()) return status;
      }
      state->synced_end = state->end;
    }
    tracked.record_end = at + record.size();
    tracked.slot_offset = tracked.record_end - journal::kSlotSize;
    tracked.record = state->records++;
    tracked.entry.slot_offset = tracked.slot_offset;
  }
  auto number = static_cast<std::uint32_t>(state->files.size());
  {
    StateSignalsBlocked blocked(state);
    tracked.recorded = !deferred;
    state->files.push_back(std::move(tracked));
    state->by_identity.emplace(identity, number);
    if (deferred) state->unrecorded.push_back(number);
    file->Watch(&state->files.back(), size);
  }
  return Status{};
}

// Names `name` in `folder` in the journal before the run creates it, so that
// a kill in between leaves nothing behind; rewritten in place for another
// name (`*at`: where it lies, 0 at first).
Status NamePending(AppendJournal::State* state, const std::string& folder_path, const std::string& name,
                   std::uint64_t* at) {
  std::size_t folder = 0;
  if (Status status = FolderNumber(state, folder_path, &folder); !status.ok()) return status;
  {
    StateSignalsBlocked blocked(state);
    state->pending_folder = folder;
    state->pending_name = name;
  }
  if (state->memory_only) return Status{};
  journal::Entry pending;
  pending.kind = journal::Kind::kPending;
  pending.folder = folder_path;
  pending.folder_identity = state->folders[folder].identity;
  pending.name = name;
  std::string record = journal::EncodeEntry(pending);
  if (*at == 0) {
    // At the end, after the records that wait (in the same write).
    if (Status status = AppendRecords(state, record, at); !status.ok()) return status;
    ++state->records;
  } else {
    if (Status status = WriteRecord(state, record, at); !status.ok()) return status;
    state->end = *at + record.size();
  }
  state->pending_at = *at;
  return Status{};
}

// A hidden name beside `name` that nobody can guess: `.NAME.XXXXXX`.
std::string HiddenName(const std::string& name) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    for (unsigned char& byte : random) byte = static_cast<unsigned char>((now.tv_nsec >>= 5) ^ getpid());
  }
  std::string hidden = "." + name.substr(0, 200) + ".";
  for (unsigned char byte : random) hidden += kLetters[byte % 62];
  return hidden;
}

void ClearPending(AppendJournal::State* state) {
  StateSignalsBlocked blocked(state);
  state->pending_name.clear();
  state->pending_at = 0;
}

// Removes the copies of a file rewritten in place.
void ForgetCopies(TrackedFile* tracked) {
  SignalsBlocked blocked;
  if (!tracked->saved_path.empty()) ::unlink(tracked->saved_path.c_str());
  if (!tracked->staged_path.empty()) ::unlink(tracked->staged_path.c_str());
}

}  // namespace

Status AppendJournal::Track(File* file, bool created) {
  if (state_ == nullptr || !file->is_open()) return Status{kInvalidHandle};
  std::string folder;
  std::string name;
  if (Status status = Locate(file->host_path(), &folder, &name); !status.ok()) return status;
  TrackRequest request;
  request.kind = created ? journal::Kind::kCreated : journal::Kind::kAppended;
  return AddEntry(state_.get(), file, folder, name, request);
}

Status AppendJournal::OpenTracked(std::string_view dos_path, File* file, bool* created) {
  *created = false;
  if (state_ == nullptr) return Status{kInvalidHandle};
  return OpenTracked(dos_path, MapPath(dos_path), file, created);
}

Status AppendJournal::OpenTracked(std::string_view dos_path, const MappedPath& mapped, File* file, bool* created) {
  *created = false;
  if (state_ == nullptr) return Status{kInvalidHandle};
  struct stat st;
  std::uint64_t at = 0;
  if (!dos_path.empty() && mapped.directory_found && stat(mapped.host_path.c_str(), &st) != 0 && errno == ENOENT) {
    std::string folder;
    std::string name;
    if (Locate(mapped.host_path, &folder, &name).ok()) {
      if (Status status = NamePending(state_.get(), folder, name, &at); !status.ok()) return status;
    }
  }
  Status status = File::OpenOrCreateLocked(dos_path, mapped, Access::kAppend, file, created);
  if (status.ok()) status = Track(file, *created);
  ClearPending(state_.get());
  return status;
}

Status AppendJournal::CreateTracked(const std::string& folder, const std::string& name, const std::string& host_path,
                                    File* file, FileIdentity* identity) {
  if (state_ == nullptr) return Status{kInvalidHandle};
  State* state = state_.get();
  if (folder.empty() || folder.front() != '/' || !journal::IsPlainName(name)) return Status{kFileExists};
  std::size_t number = 0;
  if (Status status = FolderNumber(state, folder, &number); !status.ok()) return status;
  const int folder_fd = state->folders[number].fd;
  // One block of the signals for the whole creation: the handler sees the
  // name pending, then the file tracked.
  StateSignalsBlocked blocked(state);
  {
    state->pending_folder = number;
    state->pending_name = name;
  }
  Status status;
  std::uint64_t name_at = 0;
  if (!state->memory_only) {
    // Named before it exists, so that a kill in between leaves nothing
    // behind: written with the records that wait, in one write.
    journal::Entry pending;
    pending.kind = journal::Kind::kPending;
    pending.folder = folder;
    pending.folder_identity = state->folders[number].identity;
    pending.name = name;
    status = AppendRecords(state, journal::EncodeEntry(pending), &name_at);
    if (status.ok()) ++state->records;
  }
  if (status.ok()) status = File::CreateAppendingAt(folder_fd, name.c_str(), host_path, file);
  if (status.ok() && host::LockExclusive(file->descriptor(), host_path.c_str(), blocked.previous()) != 0) {
    status = errno == EBADF ? Status{kInvalidAccess} : StatusFromErrno(errno);
  }
  KnownFacts facts;
  facts.deferred = true;
  if (status.ok()) status = IdentityOfDescriptor(file->descriptor(), &facts.identity, &facts.size);
  // Renamed away while the lock was awaited: the general way decides.
  if (status.ok() && !StillNamed(folder_fd, name.c_str(), facts.identity)) {
    status = Status{kFileExists};
  }
  if (status.ok()) {
    TrackRequest request;
    request.kind = journal::Kind::kCreated;
    status = AddEntry(state, file, folder, name, request, &facts);
  }
  if (status.ok()) {
    *identity = facts.identity;
    if (!state->unrecorded.empty()) state->unrecorded_name_at = name_at;
  } else {
    file->Close();
  }
  ClearPending(state);
  return status;
}

Status AppendJournal::CreateNewVersion(const std::string& target, File* file, std::string* path) {
  if (state_ == nullptr) return Status{kInvalidHandle};
  std::string folder;
  std::string name;
  TrackRequest request;
  if (Status status = NewVersionRequest(target, &folder, &name, &request); !status.ok()) return status;
  std::uint64_t at = 0;
  Status status;
  for (int tries = 0; tries < 100; ++tries) {
    std::string new_name = HiddenName(name);
    if (status = NamePending(state_.get(), folder, new_name, &at); !status.ok()) break;
    *path = (folder == "/" ? "" : folder) + "/" + new_name;
    status = File::CreateExclusive(*path, file);
    if (status.code == kFileExists) continue;
    if (status.ok()) status = AddEntry(state_.get(), file, folder, new_name, request);
    if (!status.ok() && file->is_open()) {
      file->Close();
      host::UnlinkAt(state_->folders[state_->pending_folder].fd, new_name.c_str());
    }
    break;
  }
  ClearPending(state_.get());
  return status;
}

Status AppendJournal::LinkNewVersion(File* file, const std::string& target) {
  if (state_ == nullptr) return Status{kInvalidHandle};
  std::string folder;
  std::string name;
  TrackRequest request;
  if (Status status = NewVersionRequest(target, &folder, &name, &request); !status.ok()) return status;
  std::size_t number = 0;
  if (Status status = FolderNumber(state_.get(), folder, &number); !status.ok()) return status;
  const std::string from = "/proc/self/fd/" + std::to_string(file->descriptor());
  for (int tries = 0; tries < 100; ++tries) {
    std::string new_name = HiddenName(name);
    if (!state_->files.empty() && state_->files.back().entry.name == new_name) continue;
    // Recorded (and synced) before the name exists, so that a kill after the
    // link leaves nothing the next run does not clear.
    if (Status status = AddEntry(state_.get(), file, folder, new_name, request); !status.ok()) return status;
    if (Status status = SyncJournal(state_.get()); !status.ok()) return status;
    if (host::LinkAt(AT_FDCWD, from.c_str(), state_->folders[number].fd, new_name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return Status{};
    }
    Status failed = StatusFromErrno(errno, true);
    // Not linked: the entry stays, naming nothing, and is never renamed.
    SignalsBlocked blocked;
    state_->files.back().dropped = true;
    state_->by_identity.erase(state_->files.back().entry.identity);
    file->Watch(nullptr, 0);
    if (failed.code != kFileExists) return failed;
  }
  return Status{kFileExists};
}

Status AppendJournal::RewriteInPlace(const std::string& target, File* staged, std::string* staged_path) {
  if (state_ == nullptr) return Status{kInvalidHandle};
  // Only a journal on the disk makes it safe: its saved copy is the way back.
  if (state_->memory_only) return Status{kAccessDenied};
  std::string folder;
  std::string name;
  if (Status status = Locate(target, &folder, &name); !status.ok()) return status;
  File old_file;
  if (Status status = File::OpenForReplacing(folder + "/" + name, &old_file); !status.ok()) return status;
  std::uint64_t size = 0;
  if (Status status = old_file.Size(&size); !status.ok()) return status;
  TrackRequest request;
  request.kind = journal::Kind::kRewritten;
  const std::string base = state_->journal_name + "." + std::to_string(state_->records);
  request.target = base + ".old";
  TrackedFile copies;
  copies.saved_path = state_->state_folder_path + "/" + base + ".old";
  copies.staged_path = state_->state_folder_path + "/" + base + ".new";
  {
    SignalsBlocked blocked;
    state_->pending_saved = copies.saved_path;
    state_->pending_staged = copies.staged_path;
  }
  auto no_longer_pending = [this] {
    SignalsBlocked blocked;
    state_->pending_saved.clear();
    state_->pending_staged.clear();
  };
  host::UnlinkAt(AT_FDCWD, copies.saved_path.c_str());   // left by a run that ended
  host::UnlinkAt(AT_FDCWD, copies.staged_path.c_str());  // before its record was written
  // The old contents, saved and synced before the record that names them.
  File saved;
  Status status = File::CreateExclusive(copies.saved_path, &saved);
  if (status.ok()) status = saved.CopyRange(old_file, 0, size);
  if (status.ok()) status = saved.Sync();
  if (status.ok()) status = saved.Identity(&request.target_identity);
  saved.Close();
  if (status.ok()) status = File::CreateExclusive(copies.staged_path, staged);
  // The record is of the target (its identity, its size before), not of
  // the staged new contents.
  if (status.ok()) status = AddEntry(state_.get(), &old_file, folder, name, request);
  if (status.ok()) status = SyncJournal(state_.get());
  if (!status.ok()) {
    staged->Close();
    ForgetCopies(&copies);
    no_longer_pending();
    return status;
  }
  old_file.Watch(nullptr, 0);  // nothing is written through it
  SignalsBlocked blocked;
  TrackedFile& tracked = state_->files.back();
  tracked.attached = nullptr;
  tracked.fd = -1;
  tracked.saved_path = copies.saved_path;
  tracked.staged_path = copies.staged_path;
  *staged_path = copies.staged_path;
  state_->pending_saved.clear();
  state_->pending_staged.clear();
  return Status{};
}

Status AppendJournal::ReopenNewVersion(const std::string& path, File* file) {
  if (state_ == nullptr) return Status{kInvalidHandle};
  bool created = false;
  Status status = File::OpenOrCreateLocked(path, Access::kReadWrite, file, &created);
  if (status.ok() && created) {
    // It was there when this run made it: one that has gone is not made anew.
    ::unlink(path.c_str());
    file->Close();
    return Status{kFileNotFound};
  }
  if (!status.ok()) return status;
  FileIdentity identity;
  if (file->Identity(&identity).ok()) {
    auto known = state_->by_identity.find(identity);
    if (known != state_->by_identity.end() && state_->files[known->second].entry.identity.SameFileAs(identity)) {
      TrackedFile& tracked = state_->files[known->second];
      std::uint64_t end = 0;
      file->SeekToEnd(&end);
      SignalsBlocked blocked;
      file->Watch(&tracked, end);
      return Status{};
    }
  }
  file->Close();
  return Status{kAccessDenied};
}

void AppendJournal::DropNewVersion(const std::string& path) {
  // Once the renames began, every new version is the next run's to put in
  // place (see Commit).
  if (state_ == nullptr || state_->renames_begun) return;
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (TrackedFile& tracked : state_->files) {
    if (tracked.entry.kind == journal::Kind::kRewritten && tracked.staged_path == path) {
      ForgetCopies(&tracked);
      SignalsBlocked blocked;
      tracked.dropped = true;
      continue;
    }
    if (tracked.entry.kind != journal::Kind::kNewVersion || tracked.entry.name != name ||
        (tracked.entry.folder + "/" + name) != path) {
      continue;
    }
    if (tracked.attached != nullptr) tracked.attached->Close();
    const Folder& folder = state_->folders[tracked.folder];
    if (StillNamed(folder.fd, name.c_str(), tracked.entry.identity)) {
      host::UnlinkAt(folder.fd, name.c_str());
    }
    SignalsBlocked blocked;
    tracked.dropped = true;
  }
}

namespace {

// Syncs every tracked file, in batches: start writing back every file of the
// batch, then wait for each, so that the disk sees the files together
// (several times faster than one fsync after another). A batch ends early
// when no more files may be open (a low ulimit -n).
Status SyncTracked(AppendJournal::State* state) {
  constexpr std::size_t kBatch = 64;
  std::size_t next = 0;
  while (next < state->files.size()) {
    std::size_t first = next;
    std::vector<int> descriptors;
    Status status;
    while (next < state->files.size() && next - first < kBatch) {
      const TrackedFile& tracked = state->files[next];
      int fd = tracked.fd;
      if (tracked.dropped) {
        fd = -2;
      } else if (fd < 0) {
        fd = host::OpenAt(state->folders[tracked.folder].fd, tracked.entry.name.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
          bool too_many = errno == EMFILE || errno == ENFILE;
          if (!too_many || descriptors.empty()) status = StatusFromErrno(errno, true);
          break;
        }
      }
      descriptors.push_back(fd);
      if (fd >= 0) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      ++next;
    }
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
      int fd = descriptors[i];
      if (fd < 0) continue;
      if (status.ok() && host::FSyncWherePossible(fd) != 0) {
        status = StatusFromErrno(errno, true);
      }
      if (fd != state->files[first + i].fd) host::Close(fd);
    }
    if (!status.ok()) return status;
  }
  return Status{};
}

Status SyncFolders(AppendJournal::State* state, bool all) {
  std::set<std::size_t> folders;
  for (const TrackedFile& tracked : state->files) {
    if (all || tracked.entry.kind != journal::Kind::kAppended) folders.insert(tracked.folder);
  }
  for (std::size_t folder : folders) {
    if (host::FSyncWherePossible(state->folders[folder].fd) != 0) {
      return StatusFromErrno(errno, true);
    }
  }
  return Status{};
}

// For many files on the file system of the journal's folder (and no other):
// one syncfs, which writes back and waits for every file and folder of it
// together, and reports a write-back error of any of them (since the folder
// was opened), instead of one fsync per file and folder. kInvalidAccess when
// that does not apply.
Status SyncWholeFileSystem(AppendJournal::State* state) {
  constexpr std::size_t kManyFiles = 16;
  std::size_t files = 0;
  const std::uint64_t device = state->folders[0].identity.device;
  for (const TrackedFile& tracked : state->files) {
    if (tracked.dropped) continue;
    if (tracked.entry.identity.device != device || state->folders[tracked.folder].identity.device != device) {
      return Status{kInvalidAccess};
    }
    ++files;
  }
  if (files < kManyFiles) return Status{kInvalidAccess};
  if (host::SyncFileSystem(state->folders[0].fd) != 0) return StatusFromErrno(errno, true);
  return Status{};
}

// Records that the renames begin, then puts every new version in place.
// `still_wanted` is the last look before that (see Commit).
Status PutNewVersionsInPlace(AppendJournal::State* state, const std::function<bool()>& still_wanted) {
  std::vector<std::uint32_t> renamed;  // by file
  std::vector<std::uint32_t> records;  // the same, by record
  for (std::uint32_t i = 0; i < state->files.size(); ++i) {
    const TrackedFile& tracked = state->files[i];
    bool replaces = tracked.entry.kind == journal::Kind::kNewVersion || tracked.entry.kind == journal::Kind::kRewritten;
    if (replaces && !tracked.dropped) {
      renamed.push_back(i);
      records.push_back(tracked.record);
      // The new contents of a file rewritten in place are on the disk before
      // the record that makes the next run copy them.
      if (tracked.entry.kind == journal::Kind::kRewritten) {
        int staged = host::Open(tracked.staged_path.c_str(), O_RDONLY | O_NOFOLLOW);
        if (staged < 0) return StatusFromErrno(errno, true);
        bool synced = host::FSync(staged) == 0;
        int error_number = errno;
        host::Close(staged);
        if (!synced) return StatusFromErrno(error_number, true);
      }
    }
  }
  if (renamed.empty()) return still_wanted && !still_wanted() ? Status{AppendJournal::kNotWanted} : Status{};
  if (!state->memory_only) {
    std::string record = journal::EncodeRenamesBegin(records);
    std::uint64_t at = 0;
    if (Status status = AppendRecords(state, record, &at); !status.ok()) return status;
    if (Status status = SyncJournal(state); !status.ok()) return status;
  }
  // Looked at as late as can be: the record is written, nothing renamed yet
  // (dropped, Close makes the journal inert before anything is renamed).
  if (still_wanted && !still_wanted()) return Status{AppendJournal::kNotWanted};
  // Held back while the names change; a signal after them completes nothing
  // more than the renames did.
  SignalsBlocked blocked;
  state->renames_begun = true;
  Status first_failure;
  std::size_t done = 0;
  for (std::uint32_t number : renamed) {
    const TrackedFile& tracked = state->files[number];
    int folder = state->folders[tracked.folder].fd;
    if (tracked.entry.kind == journal::Kind::kRewritten) {
      // In place: the new contents copied over the file, by the same step
      // the next run would take.
      int staged = host::Open(tracked.staged_path.c_str(), O_RDONLY | O_NOFOLLOW);
      journal::Outcome outcome = journal::PutBack(tracked.entry, folder, -1, true, -1, staged);
      int error_number = errno;
      if (staged >= 0) host::Close(staged);
      errno = error_number;
      if (outcome == journal::Outcome::kDone) {
        ++done;
        continue;
      }
      // Stopped part way: the next run completes the copy from the same
      // new contents (the journal stays as it is).
      if (first_failure.ok()) first_failure = StatusFromErrno(errno != 0 ? errno : EIO, true);
      continue;
    }
    const char* from = tracked.entry.name.c_str();
    const char* to = tracked.entry.target.c_str();
    if (host::RenameAt(folder, from, folder, to) == 0) {
      ++done;
      continue;
    }
    if (done == 0) {
      // Nothing is in place yet: the set is dropped whole, as before the
      // record (Close removes the new versions and makes the journal inert).
      state->renames_begun = false;
      return StatusFromErrno(errno, true);
    }
    // Some are in place: the others must follow, now or in the next run.
    if (host::RenameAt(folder, from, folder, to) == 0) {
      ++done;
      continue;
    }
    if (first_failure.ok()) first_failure = StatusFromErrno(errno, true);
  }
  if (!first_failure.ok()) return first_failure;
  state->renames_done = true;
  // The new versions are in place whatever this says; the sync only makes
  // the new names survive a power cut, so a folder that cannot be synced is
  // no reason to report the commit as failed.
  SyncFolders(state, true);
  return Status{};
}

}  // namespace

Status AppendJournal::Commit(const std::function<bool()>& still_wanted) {
  if (state_ == nullptr) return Status{};
  if (Status status = SyncWholeFileSystem(state_.get()); status.code != kInvalidAccess) {
    if (!status.ok()) return status;
  } else {
    if (Status status = SyncTracked(state_.get()); !status.ok()) return status;
    if (Status status = SyncFolders(state_.get(), false); !status.ok()) return status;
  }
  if (Status status = PutNewVersionsInPlace(state_.get(), still_wanted); !status.ok()) return status;
  {
    SignalsBlocked blocked;
    if (Status status = MakeInert(state_.get()); !status.ok()) return status;
  }
  Close();
  return Status{};
}

void AppendJournal::Close() {
  if (state_ == nullptr) return;
  {
    SignalsBlocked blocked;
    // Renames begun and not done are the next run's to complete.
    if (!state_->renames_begun || state_->renames_done) {
      for (TrackedFile& tracked : state_->files) {
        if (tracked.entry.kind == journal::Kind::kRewritten) ForgetCopies(&tracked);
      }
      // Dropped and unused new versions go with the journal.
      if (!state_->renames_begun) {
        for (TrackedFile& tracked : state_->files) {
          if (tracked.entry.kind != journal::Kind::kNewVersion || tracked.dropped) continue;
          if (tracked.attached != nullptr) tracked.attached->Close();
          const Folder& folder = state_->folders[tracked.folder];
          if (StillNamed(folder.fd, tracked.entry.name.c_str(), tracked.entry.identity)) {
            host::UnlinkAt(folder.fd, tracked.entry.name.c_str());
          }
        }
      }
      MakeInert(state_.get());
    }
    RemoveEndingAction(PutBackOnSignal);
    if (active_journal == state_.get()) active_journal = nullptr;
  }
  for (TrackedFile& tracked : state_->files) {
    if (tracked.attached != nullptr) tracked.attached->Watch(nullptr, 0);
  }
  if (state_->fd >= 0) host::Close(state_->fd);
  if (state_->state_folder_fd >= 0) host::Close(state_->state_folder_fd);
  CloseFolders(&state_->folders);
  state_.reset();
}

}  // namespace dos
