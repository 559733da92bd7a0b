#pragma once

#include <cstddef>

// Hints to the system about memory and files; nothing changes when the
// system says no.

namespace dos {

// Asks for huge pages behind a large buffer about to be filled (at least
// 2 MiB; saves most of the page faults of filling it).
void AdviseHugePages(const void* data, std::size_t bytes);

}  // namespace dos
