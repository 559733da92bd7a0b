#include "platform/dos/journal_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/host_helpers.h"
#include "platform/dos/host_calls.h"
#include "platform/dos/journal_records.h"

namespace dos::journal {
namespace {

Status ReadAll(int fd, std::string* bytes) {
  bytes->clear();
  char buffer[1 << 16];
  off_t offset = 0;
  while (true) {
    ssize_t n = host::PRead(fd, buffer, sizeof buffer, offset);
    if (n < 0) return StatusFromErrno(errno, false);
    if (n == 0) return Status{};
    bytes->append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
}

// Whether the file's end is where the interrupted run left it: the end before
// or after its latest step, or inside a write under way whose first bytes it
// holds.
bool EndIsTheRunsOwn(int fd, std::uint64_t size, const Slot& slot) {
  if (size == slot.from || size == slot.to) return true;
  if (slot.head_size == kAnyEndWithin) return size >= slot.from && size <= slot.to;
  if (slot.head_size == 0 || size < slot.from || size > slot.to) return false;
  std::size_t compare = static_cast<std::size_t>(std::min<std::uint64_t>(slot.head_size, size - slot.from));
  unsigned char head[kHeadBytes];
  ssize_t got = host::PRead(fd, head, compare, static_cast<off_t>(slot.from));
  return got == static_cast<ssize_t>(compare) && std::memcmp(head, slot.head.data(), compare) == 0;
}

// Puts one file back as it was before the run; a file that changed since is
// left alone with a warning.
Status RollBackEntry(const Entry& entry, const std::string& directory, const sigset_t& waiting_mask) {
  std::string path = entry.name.front() == '/' ? entry.name : directory + "/" + entry.name;
  int fd = host::Open(path.c_str(), O_RDWR);
  if (fd < 0) {
    if (errno == ENOENT && entry.created) return Status{};  // never made, or already gone
    if (errno == ENOENT) {
      Warn(path + " was removed after an interrupted run: not restored");
      return Status{};
    }
    if (errno == EACCES || errno == EPERM || errno == EROFS) {
      // Made read-only since: the user's choice wins over the roll back.
      Warn(path + " cannot be written after an interrupted run: left as it is");
      return Status{};
    }
    return StatusFromErrno(errno, true);
  }
  Status result;
  struct stat st;
  if (host::LockExclusive(fd, &waiting_mask) != 0 || fstat(fd, &st) != 0) {
    result = StatusFromErrno(errno, true);
  } else if ((st.st_mode & S_IWUSR) == 0) {
    Warn(path + " cannot be written after an interrupted run: left as it is");
  } else if (entry.pending) {
    // Created just before the run ended: still empty, it is the run's own.
    if (st.st_size == 0 && ::unlink(path.c_str()) != 0 && errno != ENOENT) result = StatusFromErrno(errno, true);
  } else if (st.st_dev != entry.device || st.st_ino != entry.inode ||
             !EndIsTheRunsOwn(fd, static_cast<std::uint64_t>(st.st_size), entry.slot)) {
    Warn(path + " changed after an interrupted run: left as it is");
  } else if (entry.created) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) result = StatusFromErrno(errno, true);
  } else {
    off_t cut = static_cast<off_t>(entry.start_size - entry.tail.size());
    if (host::FTruncate(fd, cut) != 0 ||
        (!entry.tail.empty() &&
         host::PWrite(fd, entry.tail.data(), entry.tail.size(), cut) != static_cast<ssize_t>(entry.tail.size())) ||
        host::FSync(fd) != 0) {
      result = StatusFromErrno(errno, true);
    }
  }
  host::Close(fd);
  return result;
}

}  // namespace

void Warn(const std::string& text) {
  std::string line = std::string(program_invocation_short_name) + ": " + text + "\n";
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

Status RollBack(int journal_fd, const std::string& directory, const std::string& journal_path,
                const sigset_t& waiting_mask) {
  std::string bytes;
  if (Status status = ReadAll(journal_fd, &bytes); !status.ok()) return status;
  if (bytes.empty()) return Status{};
  std::vector<Entry> entries;
  if (Parse(bytes, &entries) == Parsed::kDamaged) {
    Warn("damaged undo journal " + journal_path + " ignored: no file cut back");
  } else {
    for (const Entry& entry : entries) {
      if (Status status = RollBackEntry(entry, directory, waiting_mask); !status.ok()) return status;
    }
    if (host::SyncDirectoryOf((directory + "/x").c_str()) != 0) return StatusFromErrno(errno, true);
  }
  if (host::FTruncate(journal_fd, 0) != 0) return StatusFromErrno(errno, true);
  return Status{};
}

}  // namespace dos::journal
