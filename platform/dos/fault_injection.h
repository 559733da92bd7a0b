#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// A test seam: makes chosen operations of platform/dos fail, as a full disk,
// a failing device or a kill would, so that tests can check what a program
// leaves behind at every point where it touches a file.
//
// The seam exists only in the builds the tests run (the test executables, and
// the programs' twins in test-bin/, link fault_injection.cpp). The programs
// that are installed and packaged link fault_injection_off.cpp instead: there
// every operation goes ahead, and nothing reads TELVO_FAULT.
//
// With the seam, the environment variable TELVO_FAULT is read once, at the
// first operation. Unset or empty, the seam costs one test of a cached flag
// per operation.
// Its value is a comma-separated list of items:
//
//   OP:N[:MODE]     the Nth call of OP in this process (counted from 1) fails
//   OP:N+[:MODE]    the Nth call and every later one fail
//   report          at exit, one line on standard error with the count of
//                   calls of every OP, e.g. "fault counts: open=2 create=1 ..."
//
// OP is one of
//   open       opening an existing file or directory (also the folder a
//              file is synced through, and a lock's file)
//   create     creating a file (O_CREAT, O_TMPFILE, a temporary name)
//   read       read, pread
//   write      write, pwrite (also the journal's records)
//   fsync      fsync, fdatasync
//   close      close (the descriptor is closed all the same)
//   rename     rename (also a rename inside a folder)
//   ftruncate  ftruncate
//   link       linkat
//   lock       taking a file's lock
//   copy       copy_file_range (and each step of its read/write fallback)
//   unlink     removing a name
//   any        every call of any of the above, counted together
// MODE is one of
//   enospc     fail with ENOSPC (the default)
//   eio        fail with EIO
//   emfile     fail with EMFILE
//   short      write, read or copy only half of what was asked (a write or
//              copy of one byte fails with ENOSPC), and the next write or
//              copy fails with ENOSPC, as on a disk that just got full; for
//              the other operations as eio
//   unsupported  fail with EOPNOTSUPP, as a file system without the feature
//              (for create: one without unnamed files, O_TMPFILE)
//   kill       the process sends itself SIGKILL just before the call
//   stop       the process sends itself SIGSTOP just before the call, which
//              then goes ahead once it is continued (SIGCONT): a test may
//              change files at that point
//   a MODE followed by "+" (enospc+, eio+, ...) is the same as OP:N+:MODE
//
// Examples: "write:3", "fsync:1:eio", "write:10:kill", "rename:1,report",
// "any:25+:eio". A value that does not read ends the program with a message
// on standard error and exit code 2, so that a mistyped test cannot pass.

namespace dos::fault {

enum class Op : std::uint8_t {
  kOpen, kCreate, kRead, kWrite, kFsync, kClose, kRename, kFtruncate, kLink, kLock, kCopy, kUnlink,
};
constexpr int kOpCount = 12;

// What the seam decided for one call: go ahead, fail with `error` (an errno
// value), or do only part of a read or write.
struct Verdict {
  int error = 0;
  bool shorten = false;
  bool fails() const { return error != 0; }
};

namespace internal {
// 0: TELVO_FAULT not read yet; 1: unset (the seam is off, and always so in a
// build without it); 2: armed.
extern std::atomic<int> armed_state;
Verdict CheckSlow(Op op);
}  // namespace internal

// Counts the call and says whether it is to fail. Called by platform/dos just
// before each operation of the kinds listed above.
inline Verdict Check(Op op) {
  if (internal::armed_state.load(std::memory_order_relaxed) == 1) return {};
  return internal::CheckSlow(op);
}

// The rest exists only in builds with the seam.

// For unit tests inside one process: replaces the rules (as TELVO_FAULT would
// give them) and sets every count to 0. An empty text turns the seam off.
// Returns false, changing nothing, when the text does not read.
bool Configure(std::string_view rules_text);

// The number of calls of `op` counted since the rules were last set.
std::uint64_t CallCount(Op op);

// The name of an operation as the syntax above spells it.
std::string_view OpName(Op op);

}  // namespace dos::fault
