#pragma once

// A large log read on several threads at once, to the very totals of one
// reading from its first line to its last.
//
// The log is cut at line starts into pieces, one per thread. A piece's
// first lines belong to a connection that began in an earlier piece: until
// a connection line names a host, its reader keeps their connect time
// aside (as time of an unknown class before its first connection line, of
// that line's class after it). Each piece keeps its own per-host and
// per-forum totals in the order their keys first appeared in it. The pieces
// are then merged in order: the time kept aside goes to the host and class
// the pieces before left, and every record is added to the run's lists,
// new keys appended in the order of their first appearance. Totals are
// whole seconds, so the sums, and the report, come out the same.

#include <cstdint>
#include <span>
#include <vector>

#include "accounting/log_parser.h"
#include "accounting/run_state.h"
#include "platform/dos/dos_date.h"
#include "platform/dos/dos_file.h"

// The number of pieces to read a log of `size` bytes in: up to one per
// processor this process may run on, and 1 where threads gain nothing.
unsigned PiecesFor(std::uint64_t size);

// `pieces` - 1 cuts that split `size` bytes evenly.
std::vector<std::uint64_t> EvenCuts(std::uint64_t size, unsigned pieces);

// Reads the log `file` of `size` bytes (`lf_line_ends` as its first block
// decides) in pieces cut after the first line end at or after each of
// `cuts` (any offsets, in any order), each piece on a thread of its own,
// into `state` as ParseLines on one reader over the whole file would.
ParseResult ParseLogInPieces(const dos::File& file, std::uint64_t size, bool lf_line_ends,
                             std::span<const std::uint64_t> cuts, const dos::Date& today, RunState* state);
