#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/dos_file.h"

namespace dos {

class AppendJournal;
class ReplacementSet;

// A new version of a file, put in place only by Commit, so that a failure at
// any point leaves the old file exactly as it was and no temporary file
// behind, and a run that is killed is completed or undone by the next one.
//
// Begin
// - follows a symbolic link (also a chain, also one whose target is missing):
//   the link stays, its target gets the new version; a link that belongs to
//   another user in a world-writable sticky folder is not followed (5);
// - refuses with access denied (5) a target the running user may not write:
//   its owner's write bit is off (also when running as root), or the user may
//   not write it (someone else's file); a directory is access denied too; a
//   missing folder on the way is path not found (3);
// - begins the undo journal of the target's folder (which first rolls back or
//   forward a run there that never ended), unless the new version belongs to
//   a ReplacementSet, whose journal it shares;
// - takes the target's lock (File::Lock) for the run, waiting for another
//   holder, and keeps it until Commit or Abandon;
// - where the folder takes no new file but the target may be written,
//   rewrites the target in place instead (see in_place());
// - creates the new version beside the target under a fresh hidden name
//   (`.NAME.XXXXXX`) that nothing may hold yet: a link or a file planted
//   there is never written through. It is named in the journal first and
//   tracked: a kill leaves nothing the next run does not clear. It gets the
//   target's permission bits and, where the process may give them, its owner
//   and group (a new target: 0666 less the umask).
// Do not hold the target's lock yourself (File::OpenLocked) when calling
// Begin: it would wait for that lock for ever. Read the target through
// target() instead.
// Commit syncs the new version, records in the journal that the rename
// begins, renames it over the target and syncs the folder (see
// AppendJournal::Commit). A hard link to the old file keeps the old version:
// a rename cannot carry hard links.
class ReplacementFile {
 public:
  ReplacementFile();
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ~ReplacementFile();

  static Status Begin(std::string_view dos_path, ReplacementFile* replacement);
  // The same for a Linux path used as typed: no letter case matching, `\`
  // no separator (for a path from a setting rather than a DOS command line).
  static Status BeginHostPath(std::string_view host_path, ReplacementFile* replacement);
  // A new version that `set` commits together with its others.
  static Status Begin(std::string_view dos_path, ReplacementSet* set, ReplacementFile* replacement);
  // The new version, open for writing and reading.
  File& file() { return file_; }
  // The file being replaced, open and locked; not open when the target did
  // not exist. Read the current contents through it, so that no other run
  // can change them between the read and the Commit.
  File& target() { return target_; }
  // The host path the new version goes to (the link's target).
  const std::string& target_path() const { return target_path_; }
  // True when the target's folder takes no new file but the target may be
  // written: Commit copies the new contents over it in place (the same
  // file, its owner and mode kept), its old contents saved in the undo
  // journal first, so that a run stopped anywhere is put back or completed
  // by the next one.
  bool in_place() const { return in_place_; }
  // Closes both files for now (the lock goes with them), for a run short of
  // descriptors; Resume opens them again, the new version as it stands.
  void Suspend();
  Status Resume();
  // Only for a new version of its own (not in a set). `still_wanted`, when
  // given, is asked once the new version is on the disk, just before it
  // takes the target's place: false abandons it (AppendJournal::kNotWanted),
  // the target untouched.
  Status Commit(const std::function<bool()>& still_wanted = {});
  // Drops the new version, leaving the target untouched; releases the lock.
  void Abandon();

 private:
  static Status Prepare(std::string_view host_path, AppendJournal* journal, bool own_journal,
                        ReplacementFile* replacement);
  Status LockTarget();

  File file_;
  File target_;
  std::string new_version_path_;
  std::string target_path_;
  bool target_existed_ = false;
  bool in_place_ = false;  // the target is rewritten in place (see in_place())
  AppendJournal* journal_ = nullptr;
  std::unique_ptr<AppendJournal> own_journal_;
};

// New versions of many files, put in place together: every new version
// written and synced, then one journal record that the renames begin, then
// the renames. A run interrupted after that record is completed by the next
// run, before it rolled back, so old and new files are never left mixed.
// Files the run creates where none was (Create) are tracked by the same
// journal and kept by the commit.
class ReplacementSet {
 public:
  ReplacementSet();
  ~ReplacementSet();  // Abandon()
  ReplacementSet(const ReplacementSet&) = delete;
  ReplacementSet& operator=(const ReplacementSet&) = delete;

  // Begins the journal of `directory` (a DOS path, "" for the current folder).
  Status Begin(std::string_view directory);
  bool is_open() const;
  // The set's journal, for files it creates in place (OpenTracked).
  AppendJournal& journal() { return *journal_; }
  // Puts every new version in place that was not abandoned (see
  // AppendJournal::Commit).
  Status Commit();
  // Drops every new version; files created in place stay as written.
  void Abandon();

 private:
  std::unique_ptr<AppendJournal> journal_;
};

}  // namespace dos
