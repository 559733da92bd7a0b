#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

// An undo journal for runs that append to files holding the user's data, so
// that a run that does not end (kill -9, a power cut, Ctrl-C) leaves those
// files as they were before it, once the next run has looked.
//
// One hidden file, `.telvo-journal`, in the folder of the files; its own lock
// lets one run at a time use that folder's journal. It holds, per file the run
// writes: the file's name, device and inode, its size before the run (or that
// the run created it), the bytes at its end that a Ctrl-Z cut may remove (at
// most 128), and the range the file's end may lie in while the run's latest
// write is under way, with the first bytes of that write.
//
// A roll back leaves a file as it was before the run only when it finds the
// file as the run left it: same inode, and its size the end of the run's last
// whole write, or within the write under way with that write's first bytes.
// Anything else (the file was appended to, cut or replaced since): the file is
// left as it is, with one line on standard error. A damaged journal: one line
// on standard error, nothing is cut. A journal whose last entry is incomplete
// (the run ended while adding it) is read without that entry: its file had
// not been written yet.
//
// Order of locks: Begin (or Recover) first, then open and lock the files.
//
// The record of a file the run creates is synced before the first write that
// may reach the disk, not in Track. A failed Commit leaves the journal open.
// One journal per process. Messages on standard error (after "NAME: "): "damaged undo journal FOLDER/.telvo-journal
// ignored: no file cut back", "PATH changed after an interrupted run: left as
// it is", "PATH was removed after an interrupted run: not restored", "PATH
// cannot be written after an interrupted run: left as it is".
namespace dos {

class AppendJournal {
 public:
  AppendJournal();
  ~AppendJournal();  // Close()
  AppendJournal(const AppendJournal&) = delete;
  AppendJournal& operator=(const AppendJournal&) = delete;

  // Starts the run's journal in `directory` (DOS path of the folder that holds
  // the files this run will append to or create; "" = current). Waits while
  // another run holds it. First rolls back a run that never ended (see
  // Recover). Installs the signal handling described below. In a folder the
  // user may not write (no journal can be made there) the run goes on with
  // the journal in memory only: signals still cut the files back, a kill -9
  // is not undone.
  static Status Begin(std::string_view directory, AppendJournal* journal);
  // Rolls back an interrupted run's journal in `directory`, if any, and
  // removes it; for programs that rewrite such a file through a new version
  // before they read it. Call before taking the lock of any file in that folder.
  static Status Recover(std::string_view directory);

  // Before the first write to `file` (open, locked; before the Ctrl-Z cut, so
  // that the cut bytes are restored by a roll back). `created`: this run
  // created it. Durable before it returns (one append to the journal and one
  // fdatasync); for a file the run created, durable before the first write
  // through it (one fdatasync then covers every file tracked so far, so that
  // a run creating many files syncs the journal once per batch). From then on every write, CopyRange and Truncate through
  // `file` records the range of its expected end in the journal first (one
  // pwrite, not synced). Tracking a file the journal already knows (the same
  // inode, opened again) only ties the new File to it.
  Status Track(File* file, bool created);
  // Opens `dos_path` as File::OpenOrCreateLocked does (Access::kAppend) and
  // tracks it. A file it creates is named in the journal (one pwrite, not
  // synced) before it exists, so that a kill between the create and the end
  // of Track leaves no empty file behind, as Track after a create would.
  Status OpenTracked(std::string_view dos_path, File* file, bool* created);
  // The same for a caller that already knows what MapPath(dos_path) gives
  // (from a listing of the folder it keeps up to date), sparing the folder
  // scan that mapping a name not yet there costs.
  Status OpenTracked(std::string_view dos_path, const MappedPath& mapped, File* file, bool* created);

  // The run ended well: syncs every tracked file (also those closed since)
  // and the folders of the files it created, then removes the journal and
  // syncs its folder. On failure the journal stays open: cut back as after a
  // failed write, then Close.
  Status Commit();
  // The run failed and the program has cut its files back as it wants them:
  // removes the journal.
  void Close();

  bool is_open() const;

  // For a run that writes many files it creates itself: the end of such a
  // file is recorded ahead of its writes (by its size, at least 1 MB) instead
  // of at each write, and a roll back removes it when its size is anywhere up
  // to that end. Only a file grown past that end since the run is left as it
  // is. Call after Begin.
  void RecordCreatedEndsAhead();

  // While a journal is open, SIGINT, SIGTERM and SIGHUP (each unless ignored
  // when Begin ran) cut every tracked file back to its size before the run,
  // restore the Ctrl-Z tail, remove the files the run created, remove the
  // journal, and end the process as the signal would. One journal at a time
  // may be open in a process.

  struct State;  // the journal's open file and entries (append_journal.cpp)

 private:
  friend class File;
  Status JournalName(const std::string& host_path, std::string* name) const;
  Status Expect(std::uint32_t entry, std::uint64_t low, std::uint64_t high, const void* head,
                std::size_t head_size);
  void Detach(std::uint32_t entry);
  void Reattach(std::uint32_t entry, File* file);

  std::unique_ptr<State> state_;
};

}  // namespace dos
