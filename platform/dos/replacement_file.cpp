#include "platform/dos/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <random>
#include <utility>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/host_calls.h"
#include "platform/dos/host_helpers.h"

namespace dos {
namespace {

constexpr int kMaxLinkHops = 40;


std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The file a symbolic link (or a chain of them) leads to, existing or not.
Status FollowLinks(std::string path, std::string* target) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = path;
      return Status{};
    }
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t length = readlink(path.c_str(), link.data(), link.size());
    if (length < 0) return StatusFromErrno(errno);
    link.resize(static_cast<std::size_t>(length));
    if (link.empty()) return Status{kPathNotFound};
    path = link.front() == '/' ? link : DirectoryOf(path) + "/" + link;
  }
  return Status{kPathNotFound};
}

// A hidden name beside `target` for the new version: `.NAME.XXXXXX`.
std::string TemporaryName(const std::string& target) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::minstd_rand random(static_cast<unsigned>(now.tv_nsec) ^ static_cast<unsigned>(getpid() << 16));
  std::string directory = DirectoryOf(target);
  std::string name = (directory == "/" ? "" : directory) + "/." + NameOf(target) + ".";
  for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

bool Unsupported(int error_number) {
  return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

// The new version, unnamed in the target's folder where the file system
// allows; else under a hidden name (returned in `*temporary_path`).
int CreateNewVersion(const std::string& target, std::string* temporary_path) {
  temporary_path->clear();
  // Linking an unnamed file in needs /proc/self/fd.
  if (access("/proc/self/fd", X_OK) == 0) {
    int fd = host::Open(DirectoryOf(target).c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd >= 0 || !Unsupported(errno)) return fd;
  }
  while (true) {
    std::string name = TemporaryName(target);
    int fd = host::Open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd >= 0) *temporary_path = name;
    return fd;
  }
}

// Gives the new version the old one's owner and group where the process may,
// then its permission bits (a change of owner clears set-id bits).
void KeepOwnerAndMode(int fd, const struct stat& old) {
  struct stat now;
  if (fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      [[maybe_unused]] int ignored = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
  }
  fchmod(fd, old.st_mode & 07777);
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : file_(std::move(other.file_)),
      target_(std::move(other.target_)),
      temporary_path_(std::exchange(other.temporary_path_, {})),
      target_path_(std::exchange(other.target_path_, {})) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    file_ = std::move(other.file_);
    target_ = std::move(other.target_);
    temporary_path_ = std::exchange(other.temporary_path_, {});
    target_path_ = std::exchange(other.target_path_, {});
  }
  return *this;
}

ReplacementFile::~ReplacementFile() { Abandon(); }

Status ReplacementFile::Begin(std::string_view dos_path, ReplacementFile* replacement) {
  replacement->Abandon();
  if (dos_path.empty()) return Status{kPathNotFound};
  MappedPath mapped = MapPath(dos_path);
  if (!mapped.directory_found) return Status{kPathNotFound};
  return BeginHostPath(mapped.host_path, replacement);
}

Status ReplacementFile::BeginHostPath(std::string_view host_path, ReplacementFile* replacement) {
  replacement->Abandon();
  if (host_path.empty()) return Status{kPathNotFound};
  MappedPath mapped{std::string(host_path), true};
  std::string target;
  struct stat st;
  bool exists = false;
  // Lock the target; when it was replaced while this run waited, start over.
  while (true) {
    if (Status status = FollowLinks(mapped.host_path, &target); !status.ok()) return status;
    exists = stat(target.c_str(), &st) == 0;
    if (!exists) {
      if (errno != ENOENT) return StatusFromErrno(errno);
      struct stat folder;
      if (stat(DirectoryOf(target).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        return Status{kPathNotFound};
      }
      break;
    }
    if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return Status{kAccessDenied};
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return Status{kAccessDenied};
    int fd = host::Open(target.c_str(), O_RDONLY);
    if (fd < 0) return StatusFromErrno(errno);
    replacement->target_ = File(fd, target, false);
    if (Status status = replacement->target_.Lock(); !status.ok()) {
      replacement->target_.Close();
      return status;
    }
    struct stat held;
    struct stat named;
    if (fstat(fd, &held) == 0 && stat(target.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      st = held;
      break;
    }
    replacement->target_.Close();
  }

  std::string temporary_path;
  int fd = CreateNewVersion(target, &temporary_path);
  if (fd < 0) {
    Status failed = errno == ENOENT ? Status{kPathNotFound} : StatusFromErrno(errno, true);
    replacement->target_.Close();
    return failed;
  }
  if (exists) {
    KeepOwnerAndMode(fd, st);
  } else {
    fchmod(fd, NewFileMode());
  }
  replacement->file_ = File(fd, temporary_path.empty() ? target : temporary_path, false);
  replacement->temporary_path_ = temporary_path;
  replacement->target_path_ = target;
  return Status{};
}

Status ReplacementFile::Commit() {
  Status status = file_.Sync();
  if (!status.ok()) {
    Abandon();
    return status;
  }
  if (temporary_path_.empty()) {
    // Link the unnamed new version in under a hidden name, to rename at once.
    std::string from = "/proc/self/fd/" + std::to_string(file_.descriptor());
    while (true) {
      std::string name = TemporaryName(target_path_);
      if (host::LinkAt(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporary_path_ = name;
        break;
      }
      if (errno == EEXIST) continue;
      Status failed = StatusFromErrno(errno, true);
      Abandon();
      return failed;
    }
  }
  if (host::Rename(temporary_path_.c_str(), target_path_.c_str()) != 0) {
    Status failed = StatusFromErrno(errno, true);
    Abandon();
    return failed;
  }
  temporary_path_.clear();
  file_.Close();
  // The new version is in place whatever this says; the sync only makes the
  // new name survive a power cut, so a folder that cannot be synced is no
  // reason to report the save as failed.
  host::SyncDirectoryOf(target_path_.c_str());
  target_.Close();  // releases the lock: waiting runs open the new file
  return Status{};
}

void ReplacementFile::Abandon() {
  file_.Close();
  if (!temporary_path_.empty()) ::unlink(temporary_path_.c_str());
  temporary_path_.clear();
  target_.Close();
}

}  // namespace dos
