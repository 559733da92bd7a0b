#pragma once

#include <string>

#include "platform/dos/dos_file.h"

// Rolling back the run recorded in an append journal. Internal to platform/dos.

namespace dos::journal {

// Rolls back every file of the journal open (and locked) at `journal_fd`,
// whose folder is `directory` (a host path), then empties the journal. A
// damaged journal is reported on standard error and only emptied. A failure to
// cut a file back leaves the journal as it was and is the result.
Status RollBack(int journal_fd, const std::string& directory, const std::string& journal_path);

// One line on standard error, after the program's name.
void Warn(const std::string& text);

}  // namespace dos::journal
