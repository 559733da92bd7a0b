#include "addrbook/book_text.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "common/dos_text_file.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/fault_injection.h"
#include "platform/dos/memory_advice.h"

namespace {

// The mapped book, for the SIGBUS handler: a signal handler can only find it
// here. One book is mapped at a time.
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
  // Not the book's: as without this handler.
  sigaction(SIGBUS, &previous_bus_action, nullptr);
  if ((previous_bus_action.sa_flags & SA_SIGINFO) != 0 && previous_bus_action.sa_sigaction != nullptr) {
    previous_bus_action.sa_sigaction(signal_number, info, context);
  }
}

}  // namespace

BookText::~BookText() {
  if (mapped_ == nullptr) return;
  munmap(mapped_, file_size_);
  mapped_start.store(nullptr);
  mapped_length.store(0);
  sigaction(SIGBUS, &previous_bus_action, nullptr);
}

bool BookText::cut_short() const { return mapped_ != nullptr && mapped_cut_short.load(); }

dos::Status BookText::Map(dos::File* file, std::size_t size, bool* mapped) {
  *mapped = false;
  struct stat info;
  if (size == 0 || mapped_start.load() != nullptr || fstat(file->descriptor(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return {};
  }
  // Mapping reads the file: it is a read for the fault seam.
  const dos::fault::Verdict verdict = dos::fault::Check(dos::fault::Op::kRead);
  if (verdict.fails()) return dos::Status{dos::ErrorFromErrno(verdict.error)};
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_POPULATE, file->descriptor(), 0);
  if (map == MAP_FAILED) return {};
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
  mapped_ = static_cast<char*>(map);
  file_size_ = size;
  *mapped = true;
  return {};
}

dos::Status BookText::Read(dos::File* file) {
  std::uint64_t size = 0;
  dos::Status status = file->Size(&size);
  if (!status.ok()) return status;
  bool mapped = false;
  status = Map(file, static_cast<std::size_t>(size), &mapped);
  if (!status.ok()) return status;
  if (mapped) {
    const void* ctrl_z = std::memchr(mapped_, kCtrlZ, file_size_);
    text_size_ = ctrl_z != nullptr ? static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - mapped_) : file_size_;
    return {};
  }
  // One byte more than the file holds, to see its end without growing.
  std::size_t capacity = static_cast<std::size_t>(size) + 1;
  std::size_t filled = 0;
  bytes_.reset(static_cast<char*>(std::malloc(capacity)));
  if (bytes_ == nullptr) return dos::Status{dos::kNotEnoughMemory};
  dos::AdviseHugePages(bytes_.get(), capacity);
  while (true) {
    if (filled == capacity) {
      // The file grew while it was read.
      std::size_t grown = capacity + capacity / 2 + 4096;
      char* bigger = static_cast<char*>(std::realloc(bytes_.get(), grown));
      if (bigger == nullptr) return dos::Status{dos::kNotEnoughMemory};
      bytes_.release();
      bytes_.reset(bigger);
      capacity = grown;
    }
    std::size_t got = 0;
    status = file->Read(bytes_.get() + filled, capacity - filled, &got);
    if (!status.ok()) return status;
    if (got == 0) break;
    filled += got;
  }
  file_size_ = filled;
  const void* ctrl_z = std::memchr(bytes_.get(), kCtrlZ, filled);
  text_size_ = ctrl_z != nullptr ? static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - bytes_.get()) : filled;
  return {};
}
