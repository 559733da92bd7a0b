#include "platform/dos/file_mapping.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/dos/dos_error.h"
#include "platform/dos/fault_injection.h"

namespace dos {

namespace {

// The mapped file, for the SIGBUS handler: a signal handler can only find it
// here. One file is mapped at a time.
std::atomic<char*> mapped_start{nullptr};
std::atomic<std::size_t> mapped_length{0};
std::atomic<bool> mapped_cut_short{false};
struct sigaction previous_bus_action;

// A read past the end of a mapped file that got shorter: zeros take the place
// of the rest of the mapping, so that the read goes on.
void OnBusError(int signal_number, siginfo_t* info, void* context) {
  char* const start = mapped_start.load();
  const std::size_t length = mapped_length.load();
  char* const at = static_cast<char*>(info->si_addr);
  if (start != nullptr && at >= start && at < start + length) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    char* const from = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(at) & ~(page - 1));
    if (mmap(from, static_cast<std::size_t>(start + length - from), PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      mapped_cut_short.store(true);
      return;
    }
  }
  // Not the mapped file's: as without this handler.
  sigaction(SIGBUS, &previous_bus_action, nullptr);
  if ((previous_bus_action.sa_flags & SA_SIGINFO) != 0 && previous_bus_action.sa_sigaction != nullptr) {
    previous_bus_action.sa_sigaction(signal_number, info, context);
  }
}

}  // namespace

FileMapping::~FileMapping() {
  if (data_ == nullptr) return;
  munmap(data_, size_);
  mapped_start.store(nullptr);
  mapped_length.store(0);
  sigaction(SIGBUS, &previous_bus_action, nullptr);
}

bool FileMapping::cut_short() const { return data_ != nullptr && mapped_cut_short.load(); }

Status FileMapping::Map(const File& file, std::size_t size, bool* mapped) {
  *mapped = false;
  if (size == 0 || data_ != nullptr || mapped_start.load() != nullptr || !file.IsRegular()) return {};
  const fault::Verdict verdict = fault::Check(fault::Op::kRead);
  if (verdict.fails()) return Status{ErrorFromErrno(verdict.error)};
  // Populated while read-only, the pages are the file's own; made writable
  // only then, a page is copied when it is first written, not all at once.
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.descriptor(), 0);
  if (map == MAP_FAILED) return {};
  if (mprotect(map, size, PROT_READ | PROT_WRITE) != 0) {
    munmap(map, size);
    return {};
  }
  struct sigaction action = {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  mapped_start.store(static_cast<char*>(map));
  mapped_length.store(size);
  mapped_cut_short.store(false);
  if (sigaction(SIGBUS, &action, &previous_bus_action) != 0) {
    mapped_start.store(nullptr);
    munmap(map, size);
    return {};
  }
  data_ = static_cast<char*>(map);
  size_ = size;
  *mapped = true;
  return {};
}

}  // namespace dos
