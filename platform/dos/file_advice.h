#pragma once

#include <cstddef>

#include "platform/dos/dos_file.h"

// Hints to the system about how a program is going to use memory and files.
// Only hints: nothing changes when the system does not take them.

namespace dos {

// Asks for huge pages behind a large buffer that is about to be filled,
// which saves most of the page faults of filling it.
void AdviseHugePages(const void* data, std::size_t bytes);

// Starts writing what the file holds so far out to the disk, without waiting
// for it, so that a later Sync has less to wait for.
void StartWriteback(const File& file);

}  // namespace dos
