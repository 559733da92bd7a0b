/*
 * Cleans names for messages, judges symbolic links by owner and folder mode, and writes warnings
 * unbuffered to standard error.
 */
#include "platform/dos/host_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dos {

std::string ShownName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    // Where char is signed, UTF-8 bytes from 0x80 up would compare below 0x20 and become `?`.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

bool LinkMayBeFollowed(const std::string& link_path) {
  struct stat link;
  // A failed lstat or stat also gives true, so true does not prove the path exists.
  if (lstat(link_path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
  struct stat folder;
  if (stat(DirectoryOf(link_path).c_str(), &folder) != 0) return true;
  // Mode 1777 counts as shared; 0777, without the sticky bit, does not.
  bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

void WarnLine(const std::string& text) {
  // Built whole for a single write, so other output is less likely to split the line.
  std::string line = std::string(program_invocation_short_name) + ": " + text + "\n";
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace dos
