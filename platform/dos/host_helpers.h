#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"

// Small helpers shared by the file services. Internal to platform/dos.

namespace dos {

inline Status StatusFromErrno(int error_number, bool writing = false) {
  return Status{ErrorFromErrno(error_number, writing), error_number};
}

// A name as a message shows it: control bytes (which could move the cursor
// or change the terminal) as `?`.
std::string ShownName(std::string_view name);
// One line on standard error, after the program's name and ": ".
void WarnLine(const std::string& text);

// The identity of a host path's file (links followed when `follow`), and of
// a name in an open folder (never followed).
struct FileIdentity;
Status FileIdentityOfHostPath(const std::string& host_path, bool follow, FileIdentity* identity);
Status FileIdentityAt(int directory, const char* name, FileIdentity* identity);
// Whether `name` in the open folder (never followed) still names the file
// with `identity`.
bool StillNamed(int directory, const char* name, const FileIdentity& identity);
// The identity in a statx answer that asked for STATX_INO and STATX_BTIME.
FileIdentity IdentityFromStatx(const struct statx& facts);

// Whether a symbolic link at `link_path` may be followed: not when it lies
// in a world-writable sticky folder (such as /tmp) and belongs to neither the
// running user nor the folder's owner, the rule of the kernel's
// protected_symlinks. True for anything that is not a link.
bool LinkMayBeFollowed(const std::string& link_path);

// The folder part of a host path: "." for a bare name, "/" at the root.
inline std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace dos
