#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/dos_file.h"

// Which file a descriptor or a path reaches: the one answer to "is this the
// same file" for every service and program.

namespace dos {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // Birth time, where the file system records one: tells a file apart from a
  // later one that got the same inode number.
  bool has_birth = false;
  std::int64_t birth_seconds = 0;
  std::uint32_t birth_nanoseconds = 0;

  // Same device and inode, and the same birth time when both have one.
  bool SameFileAs(const FileIdentity& other) const {
    if (device != other.device || inode != other.inode) return false;
    if (!has_birth || !other.has_birth) return true;
    return birth_seconds == other.birth_seconds && birth_nanoseconds == other.birth_nanoseconds;
  }
  bool operator==(const FileIdentity& other) const { return SameFileAs(other); }
  // For ordered maps: by device and inode.
  bool operator<(const FileIdentity& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};

// The identity of the file open at `fd`.
Status IdentityOfDescriptor(int fd, FileIdentity* identity);
// The same with the file's size, from the same call.
Status IdentityOfDescriptor(int fd, FileIdentity* identity, std::uint64_t* size);
// The identity of what the DOS path reaches (links followed).
Status IdentityOfPath(std::string_view dos_path, FileIdentity* identity);

}  // namespace dos
