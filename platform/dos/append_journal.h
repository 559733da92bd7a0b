#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

// An undo journal for runs that write files holding the user's data, so that
// a run that does not end (kill -9, a power cut, Ctrl-C) leaves those files
// as they were before it, once the next run has looked.
//
// The journal is the user's private record: one file per data folder in the
// user's state folder ($XDG_STATE_HOME/telvo-tools, default
// ~/.local/state/telvo-tools, made 0700), named by the folder's device and
// inode, 0600, opened without following a link and used only when it is a
// plain file of the user's own with one link and a bounded size. Nothing is
// written, read or removed at any fixed name in a data folder. Where no state
// folder can be used the run goes on with the journal in memory only
// (signals still cut back; a kill -9 is not undone); something else at the
// journal's name is said on standard error and left alone, the same way.
//
// Its lock lets one run at a time use a folder's journal. It holds, per file
// the run writes: the folder (identity and path) and the plain name, the
// file's identity (device, inode, birth time where the file system keeps
// one), its size before the run (or that the run created it), the bytes at
// its end that a Ctrl-Z cut may remove (at most 128), the range the file's
// end may lie in while the run's latest write is under way with that write's
// first bytes, and where the run's first write began with its first bytes.
//
// A roll back puts a file back only when it finds it as the run left it (see
// journal_recovery.h); anything else is left as it is, with one line on
// standard error. A damaged journal: one line on standard error, nothing is
// cut. A journal whose last entry is incomplete (the run ended while adding
// it) is read without that entry.
//
// A run that replaces files (new versions) commits them together: the new
// versions synced, then a record that the renames begin, then the renames.
// A run interrupted after that record is completed by the next one (rolled
// forward), before it rolled back.
//
// Order of locks: Begin (or Recover) first, then open and lock the files.
// One journal per process. Messages on standard error (after "NAME: "):
// "damaged undo journal PATH ignored: no file cut back", "PATH changed after
// an interrupted run: left as it is", "PATH was removed after an interrupted
// run: not restored", "PATH cannot be written after an interrupted run: left
// as it is", "undo journal PATH is not a plain file of this user's: this run
// keeps its journal in memory".
namespace dos {

struct FileIdentity;

class AppendJournal {
 public:
  AppendJournal();
  ~AppendJournal();  // Close()
  AppendJournal(const AppendJournal&) = delete;
  AppendJournal& operator=(const AppendJournal&) = delete;

  // Starts the run's journal for `directory` (DOS path of the folder that
  // holds the files this run will write; "" = current). Waits while another
  // run holds it. First rolls back (or forward) a run that never ended (see
  // Recover). From then on the ending signals cut the files back (see below).
  static Status Begin(std::string_view directory, AppendJournal* journal);
  // Rolls back an interrupted run's journal for `directory`, if any, and
  // makes it inert; for programs that rewrite such a file through a new
  // version before they read it. Call before taking the lock of any file in
  // that folder.
  static Status Recover(std::string_view directory);

  // Before the first write to `file` (open for writing, locked; before the
  // Ctrl-Z cut, so that the cut bytes are restored by a roll back).
  // `created`: this run created it. Durable before it returns (one append to
  // the journal and one fdatasync); for a file the run created, durable
  // before the first write through it (one fdatasync then covers every file
  // tracked so far). From then on the journal watches every write, CopyRange
  // and Truncate through `file` (one pwrite of its slot, not synced).
  // Tracking a file the journal already knows (the same file, opened again)
  // only ties the new File to it.
  Status Track(File* file, bool created);
  // Opens `dos_path` as File::OpenOrCreateLocked does (Access::kAppend) and
  // tracks it. A file it creates is named in the journal (one pwrite, not
  // synced) before it exists, so that a kill between the create and the end
  // of Track leaves no empty file behind.
  Status OpenTracked(std::string_view dos_path, File* file, bool* created);
  // The same for a caller that already knows what MapPath(dos_path) gives.
  Status OpenTracked(std::string_view dos_path, const MappedPath& mapped, File* file, bool* created);

  // For a run that creates many files in a folder it has read: creates
  // `name` in `folder` (a host path, links resolved) as OpenTracked creates
  // a missing file, named `host_path` in messages, and gives its identity.
  // Nothing at the name is ever opened or followed: when a name is there
  // after all (or the folder is not absolute, or the name not plain), it is
  // kFileExists and OpenTracked decides. The created file's record waits,
  // its name alone in the journal, and is written with the next record or
  // before the first write through any file whose record waits (one write
  // and one sync for all that wait), so that a created file costs one
  // journal write.
  Status CreateTracked(const std::string& folder, const std::string& name, const std::string& host_path, File* file,
                       FileIdentity* identity);

  // A new version of the existing file at `target` (a host path, links
  // already followed), created beside it under a fresh hidden name that
  // nothing else may hold (a link or a file planted there is never written
  // through), tracked; it goes in place of the target at Commit. `*path`:
  // where it is, for ReopenNewVersion.
  Status CreateNewVersion(const std::string& target, File* file, std::string* path);
  // The same for an unnamed new version (made with O_TMPFILE in the target's
  // folder), given its hidden name now, just before Commit.
  Status LinkNewVersion(File* file, const std::string& target);
  // For a target whose folder takes no new file (the user may write the
  // file, not the folder): the new contents go to `*staged` (a file in the
  // folder of journals, at `*staged_path`), and Commit copies them over the
  // target in place. The target's old contents are saved there first and
  // named in the journal, so that a run stopped anywhere is put back (before
  // the copy began) or completed (after) by the next run. Refused (5) where
  // the journal is in memory only.
  Status RewriteInPlace(const std::string& target, File* staged, std::string* staged_path);
  // Opens a new version again after it was closed (the run ran short of
  // descriptors); refused when `path` no longer names it.
  Status ReopenNewVersion(const std::string& path, File* file);
  // Drops the new version at `path`: removed now, never put in place.
  void DropNewVersion(const std::string& path);

  // The run ended well: syncs every tracked file (also those closed since)
  // and the folders of the files it created; puts the new versions in place
  // (after recording that the renames begin); then makes the journal inert
  // through its descriptor (emptied, synced) and removes it. On failure
  // before the renames the journal stays open: cut back as after a failed
  // write, then Close. A failed rename is tried once more; when it fails
  // again the journal stays as it is, so that the next run completes the
  // renames.
  // `still_wanted`, when given, is asked after the syncs, just before the
  // renames begin; false drops the commit (kNotWanted), nothing replaced.
  static constexpr int kNotWanted = -1;
  Status Commit(const std::function<bool()>& still_wanted = {});
  // The run failed and the program has cut its files back as it wants them:
  // makes the journal inert and removes it (unless renames it began are
  // still to be completed).
  void Close();

  bool is_open() const;

  // For a run that writes many files it creates itself: the end of such a
  // file is recorded ahead of its writes (by its size, at least 1 MB) instead
  // of at each write, and a roll back removes it when its size is anywhere up
  // to that end. Call after Begin.
  void RecordCreatedEndsAhead();

  // While a journal is open, SIGINT, SIGTERM, SIGHUP and SIGQUIT (each unless
  // ignored) put every tracked file back through the same step as a
  // recovery, remove the journal, and end the process as the signal would.

  struct State;  // the journal's open file and entries (append_journal.cpp)

 private:
  std::unique_ptr<State> state_;
};

}  // namespace dos
