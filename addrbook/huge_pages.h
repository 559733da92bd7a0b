#pragma once

#include <cstddef>

// Asks the system to back a large buffer that is about to be filled with
// huge pages, which saves most of the page faults of filling it. Only a
// hint: nothing changes when the system says no.
void AdviseHugePages(const void* data, std::size_t bytes);
