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
// A file rewritten in place gets its saved copy (open at `saved_fd`, in the
// folder of journals) written back over it and is cut to its old size.
Outcome PutBack(const Entry& entry, int folder_fd, int fd, bool roll_forward, int journal_fd, int saved_fd = -1);

// Rolls back (or forward) every file of the journal open (and locked) at
// `journal_fd`, then makes it inert (empty, synced). A damaged journal is
// reported on standard error and only emptied. A failure to put a file back
// leaves the journal as it was and is the result. `state_folder` is the
// identity of the folder that holds journals: a record naming a file there is
// left alone. Called with signals blocked; `waiting_mask` is the signal mask
// while it waits for a file's lock.
Status RollBack(int journal_fd, const std::string& journal_path, const FileIdentity& state_folder,
                const sigset_t& waiting_mask);

}  // namespace dos::journal
