#include "platform/dos/dos_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"

namespace dos {
namespace {

Status FromErrno(int error_number, bool writing = false) {
  return Status{ErrorFromErrno(error_number, writing)};
}

// DOS names a missing directory on the way differently from a missing file.
Status NotFound(const MappedPath& mapped) {
  return Status{mapped.directory_found ? kFileNotFound : kPathNotFound};
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void TreatFileSizeLimitAsDiskFull() { signal(SIGXFSZ, SIG_IGN); }

Status GetAttributes(std::string_view dos_path, std::uint8_t* attributes) {
  *attributes = 0;
  if (dos_path.empty()) return Status{kFileNotFound};
  MappedPath mapped = MapPath(dos_path);
  struct stat st;
  if (stat(mapped.host_path.c_str(), &st) != 0) {
    return errno == ENOENT ? NotFound(mapped) : FromErrno(errno);
  }
  if (S_ISDIR(st.st_mode)) *attributes |= kAttributeDirectory;
  else *attributes |= kAttributeArchive;
  if ((st.st_mode & S_IWUSR) == 0) *attributes |= kAttributeReadOnly;
  return Status{};
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), host_path_(std::move(other.host_path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    host_path_ = std::move(other.host_path_);
  }
  return *this;
}

File::~File() { Close(); }

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status File::Open(std::string_view dos_path, Access access, File* file) {
  file->Close();
  MappedPath mapped = MapPath(dos_path);
  if (dos_path.empty()) return Status{kFileNotFound};
  struct stat st;
  if (stat(mapped.host_path.c_str(), &st) != 0) {
    return errno == ENOENT ? NotFound(mapped) : FromErrno(errno);
  }
  if (S_ISDIR(st.st_mode)) return Status{kAccessDenied};
  if (access != Access::kRead && (st.st_mode & S_IWUSR) == 0) return Status{kAccessDenied};
  int flags = access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
  int fd = ::open(mapped.host_path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? NotFound(mapped) : FromErrno(errno);
  *file = File(fd, mapped.host_path);
  return Status{};
}

Status File::Create(std::string_view dos_path, File* file) {
  file->Close();
  if (dos_path.empty()) return Status{kPathNotFound};
  MappedPath mapped = MapPath(dos_path);
  if (!mapped.directory_found) return Status{kPathNotFound};
  struct stat st;
  if (stat(mapped.host_path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return Status{kAccessDenied};
  }
  int fd = ::open(mapped.host_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno == ENOENT ? Status{kPathNotFound} : FromErrno(errno, true);
  *file = File(fd, mapped.host_path);
  return Status{};
}

Status File::Read(void* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  while (true) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) {
      *got = static_cast<std::size_t>(n);
      return Status{};
    }
    if (errno != EINTR) return FromErrno(errno);
  }
}

Status File::Write(const void* buffer, std::size_t size, std::size_t* written) {
  *written = 0;
  const char* bytes = static_cast<const char*>(buffer);
  while (*written < size) {
    ssize_t n = ::write(fd_, bytes + *written, size - *written);
    if (n > 0) {
      *written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    int error_number = n < 0 ? errno : ENOSPC;
    int code = ErrorFromErrno(error_number, true);
    // DOS reports a full disk as a short count, not as an error.
    if (code == kShortWrite) return Status{};
    return Status{code};
  }
  return Status{};
}

Status File::WriteAll(std::string_view data) {
  std::size_t written = 0;
  Status status = Write(data.data(), data.size(), &written);
  if (!status.ok()) return status;
  return written == data.size() ? Status{} : Status{kShortWrite};
}

Status File::Seek(std::uint64_t position) {
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return FromErrno(errno);
  return Status{};
}

Status File::SeekToEnd(std::uint64_t* position) {
  off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) return FromErrno(errno);
  if (position != nullptr) *position = static_cast<std::uint64_t>(end);
  return Status{};
}

Status File::Position(std::uint64_t* position) const {
  off_t here = ::lseek(fd_, 0, SEEK_CUR);
  if (here < 0) return FromErrno(errno);
  *position = static_cast<std::uint64_t>(here);
  return Status{};
}

Status File::Size(std::uint64_t* size) const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return FromErrno(errno);
  *size = static_cast<std::uint64_t>(st.st_size);
  return Status{};
}

Status File::Truncate(std::uint64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return FromErrno(errno, true);
  return Status{};
}

Status File::Sync() {
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return FromErrno(errno, true);
  return Status{};
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : file_(std::move(other.file_)),
      temporary_path_(std::exchange(other.temporary_path_, {})),
      target_path_(std::exchange(other.target_path_, {})) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    file_ = std::move(other.file_);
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
  mode_t mode = 0666;
  struct stat st;
  bool exists = stat(mapped.host_path.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return Status{kAccessDenied};
    mode = st.st_mode & 07777;
  }
  std::string directory = DirectoryOf(mapped.host_path);
  std::string name = mapped.host_path.substr(mapped.host_path.rfind('/') + 1);
  std::string pattern = (directory == "/" ? "" : directory) + "/." + name + ".XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) return errno == ENOENT ? Status{kPathNotFound} : FromErrno(errno, true);
  if (exists) {
    fchmod(fd, mode);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  int flags = fcntl(fd, F_GETFD);
  if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  replacement->file_ = File(fd, pattern);
  replacement->temporary_path_ = pattern;
  replacement->target_path_ = mapped.host_path;
  return Status{};
}

Status ReplacementFile::Commit() {
  Status status = file_.Sync();
  file_.Close();
  if (!status.ok()) {
    Abandon();
    return status;
  }
  if (::rename(temporary_path_.c_str(), target_path_.c_str()) != 0) {
    Status failed = FromErrno(errno, true);
    Abandon();
    return failed;
  }
  temporary_path_.clear();
  return Status{};
}

void ReplacementFile::Abandon() {
  file_.Close();
  if (!temporary_path_.empty()) ::unlink(temporary_path_.c_str());
  temporary_path_.clear();
}

}  // namespace dos
