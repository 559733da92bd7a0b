#pragma once

#include <signal.h>

#include <string>

#include "platform/dos/dos_file.h"
#include "platform/dos/journal_records.h"

// Putting back what a run recorded in its undo journal. Internal to
// platform/dos.

namespace dos::journal {

enum class Outcome {
  kDone,      // put back (or nothing was left to do)
  kRemoved,   // the file is gone: nothing to put back
  kChanged,   // not the file the run left: left as it is
  kReadOnly,  // may not be written now: left as it is
  kFailed,    // a call failed (errno says why): try again later
};

// Puts one file back as it was before the run: the one step that the signal
// handler and the next run's recovery share. Async-signal-safe. `folder_fd`
// is the entry's folder; `fd`, when not -1, the file open for reading and
// writing (else it is opened by name, never through a link). Acts only when
// the file is still the run's: same identity, its end where the run left it,
// the run's own first bytes. An appended file gets its saved tail written
// back in place (over the bytes it has) before it is cut to its old size,
// each step synced; it is never made longer. A created file is removed.
// `roll_forward`: the run's renames had begun, so a new version takes its
// target's place and a created file stays. `journal_fd` (-1: none) holds the
// entry's slot at `entry.slot_offset`: marked there once the checks have
// passed, so that a put back stopped half way is done again the same way.
// A file rewritten in place gets its old contents back from `saved_fd`, the
// saved copy (written over the file from its start, then the file cut to its
// old length, each step synced), when the run cut it or wrote it; once the
// run's commit began it keeps its new contents.
Outcome PutBack(const Entry& entry, int folder_fd, int fd, bool roll_forward, int journal_fd, int saved_fd = -1);

// Opens the saved copy `name` in the folder of journals at `state_folder_fd`
// for reading: only a plain file of this user's with one link. -1 when none.
int OpenSavedCopy(int state_folder_fd, const char* name);

// Rolls back (or forward) every file of the journal open (and locked) at
// `journal_fd`, then makes it inert (empty, synced). A damaged journal is
// reported on standard error and only emptied. A failure to put a file back
// leaves the journal as it was and is the result. `state_folder` is the
// identity of the folder that holds journals: a record naming a file there is
// left alone; `state_folder_fd` that folder open, where the saved copies of
// files rewritten in place are (see RemoveSavedCopies). Called with signals
// blocked; `waiting_mask` is the signal mask while it waits for a file's lock.
Status RollBack(int journal_fd, const std::string& journal_path, const FileIdentity& state_folder,
                int state_folder_fd, const sigset_t& waiting_mask);

// The saved copies of the journal `journal_name` are named
// `JOURNAL.saved-XXXXXX` in the folder of journals. Once that journal is
// inert (and its lock held), removes every one left: by a commit, a roll back
// or a run that ended before recording it.
std::string SavedCopyPrefix(const std::string& journal_name);
void RemoveSavedCopies(int state_folder_fd, const std::string& journal_name);

}  // namespace dos::journal
