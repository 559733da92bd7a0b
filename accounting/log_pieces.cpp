#include "accounting/log_pieces.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "accounting/pricing.h"
#include "common/dos_text_file.h"

namespace {

// Measured on a 15-processor machine: a log of 1 MiB reads 0.15 ms slower
// on two threads than on one, one of 2 MiB as fast, one of 4 MiB 0.65 ms
// faster on four.
constexpr std::uint64_t kSmallestParallelLog = std::uint64_t{2} << 20;
// A thread costs its start, and each one more is one more that the
// machine's other work can hold up: a thread for each MiB up to eight (a
// 4 MiB log reads faster on four threads than on two; at a million lines,
// 22 MB, eight threads end sooner than fifteen on a busy machine, and as
// soon on an idle one), and beyond 32 MiB one for each 4 MiB.
constexpr std::uint64_t kBytesPerThread = std::uint64_t{1} << 20;
constexpr std::uint64_t kThreadsBelowLargeLog = 8;
constexpr std::uint64_t kLargeLog = std::uint64_t{32} << 20;
constexpr std::uint64_t kBytesPerThreadInLargeLog = std::uint64_t{4} << 20;
// Beyond this many threads the reads of the page cache no longer get faster.
constexpr std::uint64_t kMostThreads = 16;
// Several pieces a thread, so that the threads end close together, but
// each piece costs about 30 us to start and to add.
constexpr std::uint64_t kBytesPerPiece = std::uint64_t{512} << 10;
constexpr std::uint64_t kFewestPiecesPerThread = 4;
constexpr std::uint64_t kMostPiecesPerThread = 8;

// One piece of the log and what its reader found.
struct Piece {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  // The piece's own totals, and the host and class at its end.
  std::vector<HostUsage> hosts;
  std::vector<ForumUsage> forums;
  Seconds non_auto_seconds = 0;
  std::int16_t current_host = 0;
  bool prime = true;
  // Until a connection line names a host, connect time belongs to the
  // connection an earlier piece left open: of its class until the piece's
  // first connection line (`unknown_class`), then of the line's class.
  bool names_class = false;    // a connection line was read
  bool names_host = false;     // one of them named the current host
  bool earlier_host = false;   // a connect-time line came before that
  Seconds unknown_class = 0;
  Seconds earlier_prime = 0;
  Seconds earlier_non_prime = 0;
  bool met_ctrl_z = false;
  ParseResult result;
};

// The offset just after the first line end at or after `at` (with CR line
// ends, after the LF of a CR LF); `size` when there is none.
std::uint64_t LineStartAfter(const dos::File& file, std::uint64_t size, bool lf_line_ends, std::uint64_t at,
                             dos::Status* status) {
  constexpr std::size_t kWindow = 4096;
  const char line_end = lf_line_ends ? '\n' : '\r';
  char window[kWindow + 1];
  while (at < size) {
    std::size_t got = 0;
    *status = file.ReadAt(at, window, static_cast<std::size_t>(std::min<std::uint64_t>(kWindow + 1, size - at)), &got);
    if (!status->ok()) return size;
    if (got == 0) return size;  // the file got shorter
    const std::size_t searched = std::min(got, kWindow);
    const char* hit = static_cast<const char*>(std::memchr(window, line_end, searched));
    if (hit == nullptr) {
      at += searched;
      continue;
    }
    const std::size_t after = static_cast<std::size_t>(hit - window) + 1;
    std::uint64_t start = at + after;
    if (!lf_line_ends && start < size) {
      char next = window[after];
      if (after >= got) {
        *status = file.ReadAt(start, &next, 1, &got);
        if (!status->ok()) return size;
        if (got == 0) next = '\0';
      }
      if (next == '\n') ++start;
    }
    return start;
  }
  return size;
}

// Reads the piece with `work`, a thread's state kept from one piece to the
// next so that its lists keep their room: each piece would otherwise
// build them anew. The host records take only their seconds to the run's,
// so `work` has no host table.
void ReadPiece(const dos::File& file, bool lf_line_ends, const dos::Date& today, const std::atomic<bool>& needless,
               RunState* work, Piece* piece) {
  try {
    work->current_host = 0;
    work->prime = true;
    work->non_auto_seconds = 0;
    work->host_usage.Clear();
    work->forum_usage.Clear();
    DosTextReader reader(file, piece->begin, piece->end, lf_line_ends);
    RunState& state = *work;
    std::string_view line;
    bool end = false;
    while (!piece->names_host) {
      dos::Status status = reader.ReadLine(&line, &end);
      if (!status.ok()) {
        piece->result = ParseResult{ParseOutcome::kReadError, status};
        return;
      }
      if (end) break;
      if (line.empty()) continue;
      if (line[0] == '$') {
        piece->names_class = true;
        piece->names_host = ConnectionLineByRules(line, today, &state);
      } else if (line[0] == '!') {
        const Seconds seconds = ConnectTimeByRules(line);
        piece->earlier_host = true;
        (!piece->names_class ? piece->unknown_class : state.prime ? piece->earlier_prime : piece->earlier_non_prime) +=
            seconds;
      } else {
        ParseLogLineByRules(line, today, &state);  // a line that no connection changes
      }
    }
    if (piece->names_host) piece->result = ParseLines(&reader, today, &state, &needless);
    piece->met_ctrl_z = reader.met_ctrl_z();
    piece->hosts = state.host_usage.records();
    piece->forums = state.forum_usage.records();
    piece->non_auto_seconds = state.non_auto_seconds;
    piece->current_host = state.current_host;
    piece->prime = state.prime;
  } catch (const std::bad_alloc&) {
    piece->result = ParseResult{ParseOutcome::kOutOfMemory, {}};
  }
}

// Finds the piece's ends, then reads it.
void CutAndRead(const dos::File& file, std::uint64_t size, bool lf_line_ends, std::uint64_t begin_cut,
                std::uint64_t end_cut, bool first, bool last, const dos::Date& today,
                const std::atomic<bool>& needless, RunState* work, Piece* piece) {
  dos::Status status;
  piece->begin = first ? 0 : LineStartAfter(file, size, lf_line_ends, begin_cut, &status);
  if (status.ok()) piece->end = last ? size : LineStartAfter(file, size, lf_line_ends, end_cut, &status);
  if (!status.ok()) {
    piece->result = ParseResult{ParseOutcome::kReadError, status};
    return;
  }
  ReadPiece(file, lf_line_ends, today, needless, work, piece);
}

// Adds a piece's totals to the run's `state`, and the host and class it
// leaves.
void AddPiece(const Piece& piece, RunState* state) {
  auto usage_of = [state](std::int16_t host) -> HostUsage& {
    return state->host_usage.FindOrAdd(host, [&] { return NewHostUsage(host, state->rates, state->hosts); });
  };
  if (piece.earlier_host && state->current_host != 0) {
    HostUsage& usage = usage_of(state->current_host);
    (state->prime ? usage.prime_seconds : usage.non_prime_seconds) += piece.unknown_class;
    usage.prime_seconds += piece.earlier_prime;
    usage.non_prime_seconds += piece.earlier_non_prime;
  }
  for (const HostUsage& from : piece.hosts) {
    HostUsage& usage = usage_of(from.host_number);
    usage.prime_seconds += from.prime_seconds;
    usage.non_prime_seconds += from.non_prime_seconds;
  }
  for (const ForumUsage& from : piece.forums) {
    ForumUsage& forum = state->forum_usage.FindOrAdd(from.name.view(), [&] { return ForumUsage{from.name, 0}; });
    forum.seconds += from.seconds;
  }
  state->non_auto_seconds += piece.non_auto_seconds;
  if (piece.names_class) state->prime = piece.prime;
  if (piece.names_host) state->current_host = piece.current_host;
}

// A piece's place in a reading. Its first reader takes it in turn; a piece
// that one reader holds for much longer than pieces take (its thread was
// held up by the machine's other work) is read once more by a thread with
// nothing left to do, and the first reading to end is the piece's.
struct Slot {
  std::atomic<std::int64_t> taken_at{0};  // steady-clock nanoseconds; 0 until taken
  std::atomic<bool> read_twice{false};
  std::atomic<int> ended{-1};         // the reading that ended first, once one has
  std::atomic<bool> needless{false};  // set once one has: the other reads no further
  Piece readings[2];                  // the first reader's and the second's
};

// A reading of a log in pieces, shared with the threads that read them;
// the last to let go of it frees it. The caller waits for the pieces, not
// for the threads: a thread that starts late finds no piece left, and one
// that lost a race to read a piece twice may still be reading its copy, so
// the reading has a file of its own where it starts threads. The pieces are added to the caller's
// state in order as they are read, by the thread that read one when no
// other is adding, and the rest by the caller: only until the last piece
// is counted as read.
struct Reading {
  dos::File own_file;  // the caller's, duplicated
  const dos::File* file = nullptr;
  std::uint64_t size = 0;
  bool lf_line_ends = false;
  dos::Date today;
  RatesRecord rates;
  std::vector<std::uint64_t> cuts;  // sorted
  std::vector<Slot> slots;
  std::atomic<bool> open{false};  // set once the caller has started every thread
  std::atomic<std::size_t> next_piece{0};
  std::atomic<std::size_t> pieces_read{0};
  std::mutex waiting;  // for `all_read`, which wakes threads waiting for pieces held up elsewhere
  std::condition_variable all_read;
  std::atomic<std::int64_t> reading_time{0};  // nanoseconds, of all the pieces read
  std::int64_t read_again_after = -1;          // nanoseconds; -1 for twice the average
  std::mutex adding;  // held to add pieces to `into`, and for the members below
  RunState* into = nullptr;
  std::size_t pieces_added = 0;
  bool all_added = false;  // up to a failed piece, or one a Ctrl-Z ended
  ParseResult result;
};

// Adds the pieces read, in order, from the first not yet added up to one
// not yet read. `adding` is held.
void AddReadPieces(Reading& reading) {
  while (!reading.all_added && reading.pieces_added < reading.slots.size()) {
    const Slot& slot = reading.slots[reading.pieces_added];
    const int ended = slot.ended.load(std::memory_order_acquire);
    if (ended < 0) return;
    const Piece& piece = slot.readings[ended];
    ++reading.pieces_added;
    if (piece.result.outcome != ParseOutcome::kDone) {
      reading.result = piece.result;
      reading.all_added = true;
      return;
    }
    try {
      AddPiece(piece, reading.into);
    } catch (const std::bad_alloc&) {
      reading.result = ParseResult{ParseOutcome::kOutOfMemory, {}};
      reading.all_added = true;
      return;
    }
    reading.all_added = piece.met_ctrl_z;
  }
}

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reads piece `i` (`second`: once more) and, when no other reading of it
// has ended, makes it the piece's.
void ReadSlot(Reading& reading, std::size_t i, bool second, RunState* work) {
  const std::size_t count = reading.slots.size();
  Slot& slot = reading.slots[i];
  const std::int64_t start = Now();
  CutAndRead(*reading.file, reading.size, reading.lf_line_ends, i == 0 ? 0 : reading.cuts[i - 1],
             i + 1 < count ? reading.cuts[i] : reading.size, i == 0, i + 1 == count, reading.today,
             slot.needless, work, &slot.readings[second]);
  int none = -1;
  if (!slot.ended.compare_exchange_strong(none, second, std::memory_order_acq_rel)) return;
  slot.needless.store(true, std::memory_order_relaxed);
  reading.reading_time.fetch_add(Now() - start, std::memory_order_relaxed);
  if (std::unique_lock lock(reading.adding, std::try_to_lock); lock.owns_lock()) AddReadPieces(reading);
  // The caller may go on once the last piece is counted: nothing of its
  // own may be touched after that.
  if (reading.pieces_read.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
    reading.pieces_read.notify_all();
    { std::lock_guard lock(reading.waiting); }
    reading.all_read.notify_all();
  }
}

// A piece another thread has held for longer than `read_again_after`, or
// than twice as long as a piece takes on average, not yet read twice;
// `*recheck_at` when none is.
std::optional<std::size_t> OverduePiece(Reading& reading, std::int64_t now, std::int64_t* recheck_at) {
  std::int64_t overdue_after = reading.read_again_after;
  if (overdue_after < 0) {
    constexpr std::int64_t kShortest = 50'000;  // also for the first pieces, before an average is known
    const std::size_t read = reading.pieces_read.load(std::memory_order_acquire);
    overdue_after = std::max(read == 0 ? 0 : 2 * reading.reading_time.load(std::memory_order_relaxed) /
                                                 static_cast<std::int64_t>(read),
                             kShortest);
  }
  *recheck_at = now + overdue_after;
  for (std::size_t i = 0; i < reading.slots.size(); ++i) {
    Slot& slot = reading.slots[i];
    if (slot.ended.load(std::memory_order_acquire) >= 0 || slot.read_twice.load(std::memory_order_relaxed)) continue;
    const std::int64_t taken_at = slot.taken_at.load(std::memory_order_relaxed);
    if (taken_at == 0) continue;
    if (now - taken_at < overdue_after) {
      *recheck_at = std::min(*recheck_at, taken_at + overdue_after);
      continue;
    }
    if (!slot.read_twice.exchange(true, std::memory_order_relaxed)) return i;
  }
  return std::nullopt;
}

// A thread's part: the next piece nobody has taken while there is one,
// then a piece held up elsewhere, until every piece is read.
void TakePieces(Reading& reading) {
  const std::size_t count = reading.slots.size();
  RunState work;
  work.rates = reading.rates;
  for (std::size_t i; (i = reading.next_piece.fetch_add(1, std::memory_order_relaxed)) < count;) {
    reading.slots[i].taken_at.store(Now(), std::memory_order_relaxed);
    ReadSlot(reading, i, false, &work);
  }
  while (reading.pieces_read.load(std::memory_order_acquire) < count) {
    std::int64_t recheck_at = 0;
    if (std::optional<std::size_t> overdue = OverduePiece(reading, Now(), &recheck_at)) {
      ReadSlot(reading, *overdue, true, &work);
      continue;
    }
    const std::int64_t wait = std::clamp<std::int64_t>(recheck_at - Now(), 10'000, 1'000'000);
    std::unique_lock lock(reading.waiting);
    reading.all_read.wait_for(lock, std::chrono::nanoseconds(wait), [&] {
      return reading.pieces_read.load(std::memory_order_acquire) >= count;
    });
  }
}

}  // namespace

PiecePlan PlanFor(std::uint64_t size) {
  if (size < kSmallestParallelLog) return PiecePlan{};
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int processors = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  const std::uint64_t wanted = size < kLargeLog ? std::min(size / kBytesPerThread, kThreadsBelowLargeLog)
                                                : size / kBytesPerThreadInLargeLog;
  const std::uint64_t threads =
      std::min<std::uint64_t>({wanted, static_cast<std::uint64_t>(std::max(processors, 1)), kMostThreads});
  if (threads < 2) return PiecePlan{};
  PiecePlan plan;
  plan.threads = static_cast<unsigned>(threads);
  plan.pieces = static_cast<unsigned>(
      std::clamp(size / kBytesPerPiece, threads * kFewestPiecesPerThread, threads * kMostPiecesPerThread));
  return plan;
}

std::vector<std::uint64_t> EvenCuts(std::uint64_t size, unsigned pieces) {
  std::vector<std::uint64_t> cuts;
  for (unsigned i = 1; i < pieces; ++i) cuts.push_back(size / pieces * i + size % pieces * i / pieces);
  return cuts;
}

PieceThreads::~PieceThreads() {
  for (std::thread& thread : threads) thread.join();
}

ParseResult ParseLogInPieces(const dos::File& file, std::uint64_t size, bool lf_line_ends,
                             std::span<const std::uint64_t> cuts, const dos::Date& today, RunState* state,
                             const PieceReading& how) {
  try {
    auto reading = std::make_shared<Reading>();
    reading->size = size;
    reading->lf_line_ends = lf_line_ends;
    reading->today = today;
    reading->cuts.assign(cuts.begin(), cuts.end());
    std::sort(reading->cuts.begin(), reading->cuts.end());
    reading->rates = state->rates;
    reading->into = state;
    reading->slots = std::vector<Slot>(reading->cuts.size() + 1);
    if (how.read_again_after) reading->read_again_after = std::max<std::int64_t>(how.read_again_after->count(), 0);
    // Without a file of its own (no descriptor left), this thread reads
    // every piece with the caller's.
    const bool own_file = file.Duplicate(&reading->own_file).ok();
    reading->file = own_file ? &reading->own_file : &file;
    const std::size_t threads = own_file ? std::clamp<std::size_t>(how.threads, 1, reading->slots.size()) : 0;
    std::size_t started = 0;
    try {
      if (!state->piece_threads) state->piece_threads = std::make_shared<PieceThreads>();
      std::vector<std::thread>& started_threads = state->piece_threads->threads;
      started_threads.reserve(started_threads.size() + threads);
      // A thread started waits for the others to be started: reading at
      // once, it could take the processor of the thread starting them.
      for (; started < threads; ++started) {
        started_threads.emplace_back([reading] {
          reading->open.wait(false, std::memory_order_acquire);
          TakePieces(*reading);
        });
      }
    } catch (const std::system_error&) {
      // No more threads: those started read every piece.
    } catch (const std::bad_alloc&) {
    }
    reading->open.store(true, std::memory_order_release);
    reading->open.notify_all();
    // This thread reads only when it could start none: held up while
    // holding a piece, it would hold up the whole reading.
    if (started == 0) TakePieces(*reading);
    const std::size_t count = reading->slots.size();
    for (std::size_t read; (read = reading->pieces_read.load(std::memory_order_acquire)) < count;) {
      reading->pieces_read.wait(read, std::memory_order_acquire);
    }
    std::lock_guard lock(reading->adding);
    AddReadPieces(*reading);
    return reading->result;
  } catch (const std::bad_alloc&) {
    return ParseResult{ParseOutcome::kOutOfMemory, {}};
  }
}
