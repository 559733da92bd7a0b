// Files named the Linux way, for the options that take a path as given.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/host_calls.h"
#include "platform/dos/host_helpers.h"

namespace dos {
namespace {

// Whether `fd` may be read as a file; closes it when not.
Status CheckNotDirectory(int fd) {
  struct stat st;
  Status status;
  if (fstat(fd, &st) != 0) status = StatusFromErrno(errno);
  else if (S_ISDIR(st.st_mode)) status = Status{kAccessDenied, EISDIR};
  if (!status.ok()) host::Close(fd);
  return status;
}

}  // namespace

Status File::OpenAsGiven(std::string_view path, File* file) {
  file->Close();
  if (path.empty()) return Status{kFileNotFound, ENOENT};
  std::string host_path(path);
  int fd = host::Open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return StatusFromErrno(errno);
  if (Status status = CheckNotDirectory(fd); !status.ok()) return status;
  *file = File(fd, std::move(host_path), false);
  return Status{};
}

Status File::OpenStandardInput(File* file) {
  file->Close();
  int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return StatusFromErrno(errno);
  if (Status status = CheckNotDirectory(fd); !status.ok()) return status;
  *file = File(fd, "-", false);
  return Status{};
}

}  // namespace dos
