/*
 * Asks the system for huge pages behind large buffers, ignoring a refusal.
 */
#include "platform/dos/memory_advice.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace dos {

void AdviseHugePages(const void* data, std::size_t bytes) {
  constexpr std::size_t kWorthIt = std::size_t{2} << 20;  // one huge page
  if (bytes < kWorthIt) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  // Both ends round inward to whole pages: with 4096-byte pages, a start at 5000 moves to 8192.
  std::uintptr_t begin = (address + page - 1) & ~(page - 1);
  std::uintptr_t end = (address + bytes) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace dos
