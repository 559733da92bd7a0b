#include "platform/dos/append_journal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/host_calls.h"
#include "platform/dos/host_helpers.h"
#include "platform/dos/journal_records.h"
#include "platform/dos/journal_recovery.h"
#include "platform/dos/signals_held.h"

namespace dos {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = 3;

// Blocks the journal's signals while the tables the handler reads change.
class SignalsBlocked : public SignalsHeld {
 public:
  SignalsBlocked() : SignalsHeld({SIGINT, SIGTERM, SIGHUP}) {}
};

}  // namespace

// One tracked file: what the journal holds about it, and what the signal
// handler needs to put it back without allocating.
struct TrackedFile {
  journal::Entry entry;
  std::uint64_t slot_offset = 0;  // of its slot in the journal
  std::uint64_t record_end = 0;   // where its record ends in the journal
  std::string host_path;          // as opened (relative to the working folder)
  int fd = -1;                    // while a File has it open
  File* attached = nullptr;
};

struct AppendJournal::State {
  int fd = -1;
  std::string directory;     // host path of the folder
  std::string journal_path;  // host path of the journal
  std::uint64_t end = 0;     // of the journal's contents
  std::uint64_t synced_end = 0;  // the journal is durable up to here
  std::vector<TrackedFile> files;
  std::string pending_path;  // a file OpenTracked is creating, not tracked yet
  bool memory_only = false;  // no journal file (the folder cannot be written)
  bool created_ends_ahead = false;  // see RecordCreatedEndsAhead
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t> by_inode;
  struct sigaction saved[kSignalCount] = {};
  bool installed[kSignalCount] = {};
};

namespace {

// The journal the signal handler rolls back: at most one per process.
AppendJournal::State* volatile active_journal = nullptr;

// Async-signal-safe: system calls on precomputed paths and descriptors only.
void RollBackOnSignal(int signal_number) {
  AppendJournal::State* state = active_journal;
  if (state != nullptr) {
    for (const TrackedFile& file : state->files) {
      if (file.entry.created) {
        ::unlink(file.host_path.c_str());
        continue;
      }
      int fd = file.fd >= 0 ? file.fd : ::open(file.host_path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) continue;
      off_t cut = static_cast<off_t>(file.entry.start_size - file.entry.tail.size());
      if (::ftruncate(fd, cut) == 0 && !file.entry.tail.empty()) {
        [[maybe_unused]] ssize_t ignored = ::pwrite(fd, file.entry.tail.data(), file.entry.tail.size(), cut);
      }
    }
    struct stat st;
    if (!state->pending_path.empty() && ::stat(state->pending_path.c_str(), &st) == 0 && st.st_size == 0) {
      ::unlink(state->pending_path.c_str());
    }
    if (!state->memory_only) ::unlink(state->journal_path.c_str());
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);  // not reached
}

void InstallHandlers(AppendJournal::State* state) {
  active_journal = state;
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction current;
    if (sigaction(kSignals[i], nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;  // nohup: a hang-up does not end the run
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RollBackOnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : kSignals) sigaddset(&action.sa_mask, signal_number);
    if (sigaction(kSignals[i], &action, &state->saved[i]) == 0) state->installed[i] = true;
  }
}

void RemoveHandlers(AppendJournal::State* state) {
  for (int i = 0; i < kSignalCount; ++i) {
    if (state->installed[i]) sigaction(kSignals[i], &state->saved[i], nullptr);
    state->installed[i] = false;
  }
  if (active_journal == state) active_journal = nullptr;
}

// Opens and locks the folder's journal, again when it was removed or replaced
// while this run waited for the lock.
// Called with the signals blocked, so that a journal this run creates is never
// left behind by a signal before the handler that removes it is in place; they
// are let through only while another run holds the journal.
Status OpenJournal(const std::string& journal_path, const sigset_t& waiting_mask, int* journal_fd) {
  while (true) {
    int fd = host::Open(journal_path.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0) return errno == ENOENT ? Status{kPathNotFound} : StatusFromErrno(errno, true);
    if (host::LockExclusive(fd, &waiting_mask) != 0) {
      Status failed = StatusFromErrno(errno);
      host::Close(fd);
      return failed;
    }
    struct stat held;
    struct stat named;
    if (fstat(fd, &held) == 0 && stat(journal_path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      *journal_fd = fd;
      return Status{};
    }
    host::Close(fd);
  }
}

Status FolderPaths(std::string_view directory, std::string* folder, std::string* journal_path) {
  MappedPath mapped = MapPath(directory.empty() ? std::string_view(".") : directory);
  *folder = mapped.host_path;
  while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
  struct stat st;
  if (!mapped.directory_found || stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Status{kPathNotFound};
  }
  *journal_path = (*folder == "/" ? "" : *folder) + "/" + std::string(journal::kFileName);
  return Status{};
}

}  // namespace

AppendJournal::AppendJournal() = default;
AppendJournal::~AppendJournal() { Close(); }

bool AppendJournal::is_open() const { return state_ != nullptr; }

void AppendJournal::RecordCreatedEndsAhead() {
  if (state_ != nullptr) state_->created_ends_ahead = true;
}

Status AppendJournal::Recover(std::string_view directory) {
  std::string folder;
  std::string journal_path;
  if (Status status = FolderPaths(directory, &folder, &journal_path); !status.ok()) return status;
  struct stat st;
  if (stat(journal_path.c_str(), &st) != 0) return Status{};  // nothing to recover
  int fd = -1;
  SignalsBlocked blocked;
  if (Status status = OpenJournal(journal_path, blocked.previous(), &fd); !status.ok()) return status;
  Status status = journal::RollBack(fd, folder, journal_path, blocked.previous());
  if (status.ok()) {
    ::unlink(journal_path.c_str());
    host::SyncDirectoryOf(journal_path.c_str());
  }
  host::Close(fd);
  return status;
}

Status AppendJournal::Begin(std::string_view directory, AppendJournal* journal) {
  journal->Close();
  if (active_journal != nullptr) return Status{kInvalidAccess};
  auto state = std::make_unique<State>();
  if (Status status = FolderPaths(directory, &state->directory, &state->journal_path); !status.ok()) {
    return status;
  }
  // A signal from here on is taken once the handler is in place, so that it
  // removes this run's journal too.
  SignalsBlocked blocked;
  if (Status status = OpenJournal(state->journal_path, blocked.previous(), &state->fd); !status.ok()) {
    // A folder the user may not write can still hold files the user may
    // append to: the run goes on with its journal in memory only (signals
    // still cut back; a kill -9 is not undone).
    if (status.code != kAccessDenied) return status;
    state->fd = -1;
    state->memory_only = true;
    InstallHandlers(state.get());
    journal->state_ = std::move(state);
    return Status{};
  }
  Status status = journal::RollBack(state->fd, state->directory, state->journal_path, blocked.previous());
  std::string header = journal::EncodeHeader();
  if (status.ok()) {
    ssize_t written = host::PWrite(state->fd, header.data(), header.size(), 0);
    if (written != static_cast<ssize_t>(header.size())) {
      status = written < 0 ? StatusFromErrno(errno, true) : Status{kShortWrite};  // errno is not set by a short write
    }
  }
  if (status.ok() && (host::FSync(state->fd) != 0 || host::SyncDirectoryOf(state->journal_path.c_str()) != 0)) {
    status = StatusFromErrno(errno, true);
  }
  if (!status.ok()) {
    // An empty journal of this run's own goes; an interrupted run's stays.
    struct stat st;
    if (fstat(state->fd, &st) == 0 && static_cast<std::size_t>(st.st_size) <= header.size()) {
      ::unlink(state->journal_path.c_str());
    }
    host::Close(state->fd);
    return status;
  }
  state->end = state->synced_end = header.size();
  InstallHandlers(state.get());
  journal->state_ = std::move(state);
  return Status{};
}

Status AppendJournal::Track(File* file, bool created) {
  if (state_ == nullptr || !file->is_open()) return Status{kInvalidHandle};
  struct stat st;
  if (fstat(file->descriptor(), &st) != 0) return StatusFromErrno(errno);
  auto key = std::make_pair(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
  auto size = static_cast<std::uint64_t>(st.st_size);
  if (auto known = state_->by_inode.find(key); known != state_->by_inode.end()) {
    SignalsBlocked blocked;
    TrackedFile& tracked = state_->files[known->second];
    if (tracked.attached != nullptr) tracked.attached->journal_ = nullptr;
    tracked.fd = file->descriptor();
    tracked.attached = file;
    file->journal_ = this;
    file->journal_entry_ = known->second;
    file->tracked_end_ = size;
    return Status{};
  }
  TrackedFile tracked;
  journal::Entry& entry = tracked.entry;
  entry.device = key.first;
  entry.inode = key.second;
  entry.created = created;
  entry.start_size = created ? 0 : size;
  entry.slot.from = entry.slot.to = size;
  if (!created && size > 0) {
    std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(size, journal::kTailBytes));
    entry.tail.resize(tail);
    ssize_t got = host::PRead(file->descriptor(), entry.tail.data(), tail, static_cast<off_t>(size - tail));
    if (got < 0) return StatusFromErrno(errno);
    if (static_cast<std::size_t>(got) != tail) return Status{kDiskReadError};
  }
  if (Status status = JournalName(file->host_path(), &entry.name); !status.ok()) return status;
  const std::string& host_path = file->host_path();
  std::string record = journal::EncodeEntry(entry);
  if (!state_->memory_only) {
    ssize_t written = host::PWrite(state_->fd, record.data(), record.size(), static_cast<off_t>(state_->end));
    if (written != static_cast<ssize_t>(record.size())) {
      // What was written of the record stays: the journal's end reads as cut.
      return written < 0 ? StatusFromErrno(errno, true) : Status{kShortWrite};
    }
    // A file the run created holds nothing of the user's: its record need
    // only be durable before its first byte is written (see Expect), so the
    // records of many new files share one sync.
    if (!created) {
      if (host::FDataSync(state_->fd) != 0) return StatusFromErrno(errno, true);
      state_->synced_end = state_->end + record.size();
    }
  }
  tracked.record_end = state_->end + record.size();
  tracked.slot_offset = state_->end + record.size() - journal::kSlotSize;
  tracked.host_path = host_path;
  tracked.fd = file->descriptor();
  tracked.attached = file;
  state_->end += record.size();
  auto index = static_cast<std::uint32_t>(state_->files.size());
  {
    SignalsBlocked blocked;
    state_->files.push_back(std::move(tracked));
    state_->by_inode.emplace(key, index);
  }
  file->journal_ = this;
  file->journal_entry_ = index;
  file->tracked_end_ = size;
  return Status{};
}

// The journal names a file relative to its own folder, or in full.
Status AppendJournal::JournalName(const std::string& host_path, std::string* name) const {
  std::string folder = DirectoryOf(host_path);
  std::string base = host_path.substr(host_path.rfind('/') + 1);
  if (folder == state_->directory) {
    *name = base;
  } else if (host_path.front() == '/') {
    *name = host_path;
  } else {
    char* absolute = realpath(folder.c_str(), nullptr);
    if (absolute == nullptr) return StatusFromErrno(errno);
    *name = std::string(absolute) + "/" + base;
    free(absolute);
  }
  return Status{};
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
  if (!state_->memory_only && !dos_path.empty() && mapped.directory_found && stat(mapped.host_path.c_str(), &st) != 0 &&
      errno == ENOENT) {
    journal::Entry pending;
    pending.created = pending.pending = true;
    if (Status status = JournalName(mapped.host_path, &pending.name); !status.ok()) return status;
    std::string record = journal::EncodeEntry(pending);
    ssize_t written = host::PWrite(state_->fd, record.data(), record.size(), static_cast<off_t>(state_->end));
    if (written != static_cast<ssize_t>(record.size())) return written < 0 ? StatusFromErrno(errno, true) : Status{kShortWrite};
    state_->end += record.size();
    SignalsBlocked blocked;
    state_->pending_path = mapped.host_path;
  }
  Status status = File::OpenOrCreateMapped(dos_path, mapped.host_path, mapped.directory_found, Access::kAppend,
                                           file, created);
  if (status.ok()) status = Track(file, *created);
  SignalsBlocked blocked;
  state_->pending_path.clear();
  return status;
}

Status AppendJournal::Expect(std::uint32_t entry, std::uint64_t low, std::uint64_t high, const void* head,
                             std::size_t head_size) {
  TrackedFile& tracked = state_->files[entry];
  journal::Slot& slot = tracked.entry.slot;
  if (state_->created_ends_ahead && tracked.entry.created) {
    if (slot.head_size == journal::kAnyEndWithin && high <= slot.to) return Status{};
    // Ahead by the file's size, at least 1 MB: a record per doubling.
    constexpr std::uint64_t kLeastAhead = 1 << 20;
    low = 0;
    high += std::max(high, kLeastAhead);
    head_size = 0;
  }
  slot.from = low;
  slot.to = high;
  slot.head_size = static_cast<std::uint32_t>(std::min(head_size, journal::kHeadBytes));
  slot.head.fill(0);
  if (slot.head_size > 0) std::memcpy(slot.head.data(), head, slot.head_size);
  if (state_->created_ends_ahead && tracked.entry.created) slot.head_size = journal::kAnyEndWithin;
  if (state_->memory_only) return Status{};
  if (tracked.record_end > state_->synced_end) {
    if (host::FDataSync(state_->fd) != 0) return StatusFromErrno(errno, true);
    state_->synced_end = state_->end;
  }
  std::array<char, journal::kSlotSize> bytes = journal::EncodeSlot(slot);
  ssize_t written = host::PWrite(state_->fd, bytes.data(), bytes.size(), static_cast<off_t>(tracked.slot_offset));
  if (written == static_cast<ssize_t>(bytes.size())) return Status{};
  return written < 0 ? StatusFromErrno(errno, true) : Status{kShortWrite};
}

void AppendJournal::Detach(std::uint32_t entry) {
  if (state_ == nullptr) return;
  TrackedFile& tracked = state_->files[entry];
  tracked.fd = -1;  // before the descriptor closes: the handler then opens the path
  tracked.attached = nullptr;
}

void AppendJournal::Reattach(std::uint32_t entry, File* file) {
  if (state_ != nullptr) state_->files[entry].attached = file;
}

Status AppendJournal::Commit() {
  if (state_ == nullptr) return Status{};
  // In batches: start writing back every file of the batch, then wait for
  // each, so that the disk sees the files together (several times faster
  // than one fsync after another).
  // A batch ends early when no more files may be open (a low ulimit -n).
  constexpr std::size_t kBatch = 64;
  std::set<std::string> folders;
  std::size_t next = 0;
  while (next < state_->files.size()) {
    std::size_t first = next;
    std::vector<int> descriptors;
    Status status;
    while (next < state_->files.size() && next - first < kBatch) {
      const TrackedFile& tracked = state_->files[next];
      int fd = tracked.fd >= 0 ? tracked.fd : host::Open(tracked.host_path.c_str(), O_RDONLY);
      if (fd < 0) {
        bool too_many = errno == EMFILE || errno == ENFILE;
        if (!too_many || descriptors.empty()) status = StatusFromErrno(errno, true);
        break;
      }
      descriptors.push_back(fd);
      sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      if (tracked.entry.created) folders.insert(DirectoryOf(tracked.host_path));
      ++next;
    }
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
      int fd = descriptors[i];
      if (status.ok() && host::FSync(fd) != 0 && errno != EINVAL && errno != EROFS) status = StatusFromErrno(errno, true);
      if (fd != state_->files[first + i].fd) host::Close(fd);
    }
    if (!status.ok()) return status;
  }
  for (const std::string& folder : folders) {
    if (host::SyncDirectoryOf((folder + "/x").c_str()) != 0) return StatusFromErrno(errno, true);
  }
  std::string journal_path = state_->journal_path;
  bool memory_only = state_->memory_only;
  Close();
  if (!memory_only) host::SyncDirectoryOf(journal_path.c_str());
  return Status{};
}

void AppendJournal::Close() {
  if (state_ == nullptr) return;
  {
    SignalsBlocked blocked;
    if (!state_->memory_only) ::unlink(state_->journal_path.c_str());
    RemoveHandlers(state_.get());
  }
  for (TrackedFile& tracked : state_->files) {
    if (tracked.attached != nullptr) tracked.attached->journal_ = nullptr;
  }
  if (state_->fd >= 0) host::Close(state_->fd);
  state_.reset();
}

}  // namespace dos
