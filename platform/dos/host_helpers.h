#pragma once

#include <string>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"

// Small helpers shared by the file services. Internal to platform/dos.

namespace dos {

inline Status StatusFromErrno(int error_number, bool writing = false) {
  return Status{ErrorFromErrno(error_number, writing), error_number};
}

// The folder part of a host path: "." for a bare name, "/" at the root.
inline std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace dos
