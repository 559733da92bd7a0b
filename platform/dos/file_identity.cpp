/*
 * Finds out which file a descriptor or path reaches, as device, inode and, where recorded, birth
 * time. The public look-ups differ in the directory, path and flags they hand to IdentityAt, which
 * makes one statx call and converts the result. StillNamed builds on them to tell whether a
 * directory entry is still the file seen earlier.
 */
#include "platform/dos/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include "platform/dos/dos_path.h"
#include "platform/dos/host_helpers.h"

namespace dos {
namespace {

Status IdentityAt(int directory, const char* path, int flags, FileIdentity* identity,
                  std::uint64_t* size = nullptr) {
  *identity = {};
  struct statx facts;
  // Asking for a birth time is no failure where the file system keeps none; stx_mask then lacks
  // the bit, and IdentityFromStatx leaves the birth fields at zero.
  if (statx(directory, path, flags, STATX_INO | STATX_BTIME | (size != nullptr ? STATX_SIZE : 0), &facts) != 0) {
    return errno == ENOENT ? Status{kFileNotFound} : StatusFromErrno(errno);
  }
  *identity = IdentityFromStatx(facts);
  if (size != nullptr) *size = facts.stx_size;
  return Status{};
}

}  // namespace

FileIdentity IdentityFromStatx(const struct statx& facts) {
  FileIdentity identity;
  identity.device = makedev(facts.stx_dev_major, facts.stx_dev_minor);  // as stat gives st_dev
  identity.inode = facts.stx_ino;
  identity.has_birth = (facts.stx_mask & STATX_BTIME) != 0;
  if (identity.has_birth) {
    identity.birth_seconds = facts.stx_btime.tv_sec;
    identity.birth_nanoseconds = facts.stx_btime.tv_nsec;
  }
  return identity;
}

Status IdentityOfDescriptor(int fd, FileIdentity* identity) {
  // AT_EMPTY_PATH makes statx describe the open descriptor itself, so it does not matter if the
  // file was renamed or removed meanwhile.
  return IdentityAt(fd, "", AT_EMPTY_PATH, identity);
}

Status IdentityOfDescriptor(int fd, FileIdentity* identity, std::uint64_t* size) {
  return IdentityAt(fd, "", AT_EMPTY_PATH, identity, size);
}

Status IdentityOfPath(std::string_view dos_path, FileIdentity* identity) {
  if (dos_path.empty()) return Status{kFileNotFound};
  return IdentityAt(AT_FDCWD, MapPath(dos_path).host_path.c_str(), 0, identity);
}

Status FileIdentityOfHostPath(const std::string& host_path, bool follow, FileIdentity* identity) {
  return IdentityAt(AT_FDCWD, host_path.c_str(), follow ? 0 : AT_SYMLINK_NOFOLLOW, identity);
}

Status FileIdentityAt(int directory, const char* name, FileIdentity* identity) {
  // A symbolic link under this name yields the link's own identity, not its target's.
  return IdentityAt(directory, name, AT_SYMLINK_NOFOLLOW, identity);
}

// A failed look-up counts as no, whether the entry is gone or cannot be examined.
bool StillNamed(int directory, const char* name, const FileIdentity& identity) {
  FileIdentity named;
  return FileIdentityAt(directory, name, &named).ok() && named.SameFileAs(identity);
}

}  // namespace dos
