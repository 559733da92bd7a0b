#include "platform/dos/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/host_calls.h"

namespace dos {
namespace {

Status FromErrno(int error_number, bool writing = false) {
  return Status{ErrorFromErrno(error_number, writing)};
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Status{kPathNotFound} : FromErrno(errno, true);
  if (exists) {
    fchmod(fd, mode);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  replacement->file_ = File(fd, pattern, false);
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
  if (host::Rename(temporary_path_.c_str(), target_path_.c_str()) != 0) {
    Status failed = FromErrno(errno, true);
    Abandon();
    return failed;
  }
  temporary_path_.clear();
  return Status{};
}

void ReplacementFile::Abandon() {
  file_.Close();
  target_.Close();
  if (!temporary_path_.empty()) ::unlink(temporary_path_.c_str());
  temporary_path_.clear();
}

}  // namespace dos
