#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos_file.h"

namespace dos {

// A new version of a file, put in place only by Commit, so that a failure at
// any point leaves the old file exactly as it was and no temporary file
// behind.
//
// Begin
// - follows a symbolic link (also a chain, also one whose target is missing):
//   the link stays, its target gets the new version;
// - refuses with access denied (5) a target the running user may not write:
//   its owner's write bit is off (also when running as root), or the user may
//   not write it (someone else's file); a directory is access denied too; a
//   missing folder on the way is path not found (3);
// - takes the target's lock (File::Lock) for the run, waiting for another
//   holder, and keeps it until Commit or Abandon;
// - creates the new version unnamed (O_TMPFILE) where the file system allows,
//   else as a hidden `.NAME.XXXXXX` beside the target; it gets the target's
//   permission bits and, where the process may give them, its owner and group
//   (a new target: 0666 less the umask).
// Do not hold the target's lock yourself (File::OpenLocked) when calling
// Begin: it would wait for that lock for ever. Read the target through
// target() instead.
// Commit syncs the new version, links it into the folder under a temporary
// name, renames that over the target at once and syncs the folder. A hard link
// to the old file keeps the old version: a rename cannot carry hard links.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ~ReplacementFile();

  static Status Begin(std::string_view dos_path, ReplacementFile* replacement);
  // The same for a Linux path used as typed: no letter case matching, `\`
  // no separator (for a path from a setting rather than a DOS command line).
  static Status BeginHostPath(std::string_view host_path, ReplacementFile* replacement);
  // The new version, open for writing and reading.
  File& file() { return file_; }
  // The file being replaced, open for reading and locked; not open when the
  // target did not exist. Read the current contents through it, so that no
  // other run can change them between the read and the Commit.
  File& target() { return target_; }
  // The host path the new version goes to (the link's target).
  const std::string& target_path() const { return target_path_; }
  Status Commit();
  // Drops the new version, leaving the target untouched; releases the lock.
  void Abandon();

 private:
  File file_;
  File target_;
  std::string temporary_path_;  // empty for an unnamed new version
  std::string target_path_;
};

}  // namespace dos
