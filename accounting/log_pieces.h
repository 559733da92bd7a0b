#pragma once

// A large log read on several threads at once, to the very totals of one
// reading from its first line to its last.
//
// The log is cut at line starts into pieces, several per thread. A piece's
// first lines belong to a connection that began in an earlier piece: until
// a connection line names a host, its reader keeps their connect time
// aside (as time of an unknown class before its first connection line, of
// that line's class after it). Each piece keeps its own per-host and
// per-forum totals in the order their keys first appeared in it. The pieces
// are merged in order as they are read: the time kept aside goes to the host and class
// the pieces before left, and every record is added to the run's lists,
// new keys appended in the order of their first appearance. Totals are
// whole seconds, so the sums, and the report, come out the same.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "accounting/log_parser.h"
#include "accounting/run_state.h"
#include "platform/dos/dos_date.h"
#include "platform/dos/dos_file.h"

// How a log of `size` bytes is read: in `pieces` pieces on `threads`
// threads, up to one per processor this process may run on; one of each
// where threads gain nothing.
struct PiecePlan {
  unsigned pieces = 1;
  unsigned threads = 1;
};
PiecePlan PlanFor(std::uint64_t size);

// `pieces` - 1 cuts that split `size` bytes evenly.
std::vector<std::uint64_t> EvenCuts(std::uint64_t size, unsigned pieces);

// How the pieces are read: on up to `threads` threads (one a piece by
// default). Each takes the next piece that none has taken; once none is
// left, a piece that a thread has held for longer than `read_again_after`
// (by default twice as long as a piece takes on average: the machine's
// other work holds that thread up) is read once more by a thread with
// nothing left to do, and the reading that ends first counts.
struct PieceReading {
  unsigned threads = ~0u;
  std::optional<std::chrono::nanoseconds> read_again_after;
};

// Threads that read pieces; joined when this goes.
struct PieceThreads {
  PieceThreads() = default;
  PieceThreads(const PieceThreads&) = delete;
  PieceThreads& operator=(const PieceThreads&) = delete;
  ~PieceThreads();
  std::vector<std::thread> threads;
};

// Reads the log `file` of `size` bytes (`lf_line_ends` as its first block
// decides) in pieces cut after the first line end at or after each of
// `cuts` (any offsets, in any order), into `state` as ParseLines on one
// reader over the whole file would. Waits for the pieces, not for the
// threads: a thread may still end a reading of its own after the return,
// on a duplicate of `file` and touching nothing of the caller's; the
// threads are joined when `state->piece_threads` goes.
ParseResult ParseLogInPieces(const dos::File& file, std::uint64_t size, bool lf_line_ends,
                             std::span<const std::uint64_t> cuts, const dos::Date& today, RunState* state,
                             const PieceReading& how = {});
