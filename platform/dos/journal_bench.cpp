// What the append journal costs: Track against an untracked locked open, and a
// tracked write (one journal record first) against an untracked one. Timings
// alternate A B A B ...; each line prints the median ratio, min and max.
//
//   journal_bench [FOLDER]   (default: the system's temporary folder)

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/append_journal.h"
#include "platform/dos/dos_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// An odd count makes the sorted element at kRounds / 2 a true median: with 5 rounds, index 2 is
// the third of five.
constexpr int kRounds = 5;
constexpr int kFiles = 2000;
constexpr int kWrites = 100000;

// Runs on steady_clock, so a change of the system's time during a run cannot distort the result.
// Whatever the callers do before calling this, such as making the folder, is not counted.
double Seconds(const std::function<void()>& body) {
  auto start = Clock::now();
  body();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Called from inside the timed bodies too: exiting at once means no ratio is ever printed from a
// round in which a step did not succeed.
void Fail(const char* what) {
  std::fprintf(stderr, "journal_bench: %s failed\n", what);
  std::exit(1);
}

// kFiles files created (half of them existing before), opened locked, with or
// without tracking.
double OpenFiles(const std::string& folder, bool tracked) {
  // Starting from an empty folder each time gives the tracked and the plain round the same mix of
  // existing and new files.
  fs::remove_all(folder);
  fs::create_directories(folder);
  // Only even numbers are made here, each 13 bytes long, so the timed loop alternates between a
  // file with earlier content and one it has to create.
  for (int i = 0; i < kFiles; i += 2) {
    std::FILE* f = std::fopen((folder + "/L" + std::to_string(i)).c_str(), "wb");
    std::fputs("old section\r\n", f);
    std::fclose(f);
  }
  // Begin and Close are timed along with the opens, so their fixed cost is spread over the kFiles
  // files in the per-file figure.
  return Seconds([&] {
    dos::AppendJournal journal;
    if (tracked && !dos::AppendJournal::Begin(folder, &journal).ok()) Fail("Begin");
    for (int i = 0; i < kFiles; ++i) {
      dos::File file;
      bool created = false;
      std::string path = folder + "/L" + std::to_string(i);
      dos::Status status = tracked ? journal.OpenTracked(path, &file, &created)
                                   : dos::File::OpenOrCreateLocked(path, dos::Access::kAppend, &file, &created);
      if (!status.ok()) Fail("open");
    }
    if (tracked) journal.Close();
  });
}

double Writes(const std::string& folder, bool tracked) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  // Exactly 40 bytes with its CR LF, which the label printed by main relies on.
  const std::string line = "A line of a message, forty bytes long.\r\n";
  return Seconds([&] {
    dos::AppendJournal journal;
    if (tracked && !dos::AppendJournal::Begin(folder, &journal).ok()) Fail("Begin");
    dos::File file;
    bool created = false;
    std::string path = folder + "/REPLY.REP";
    dos::Status status = tracked ? journal.OpenTracked(path, &file, &created)
                                 : dos::File::OpenOrCreateLocked(path, dos::Access::kAppend, &file, &created);
    if (!status.ok()) Fail("open");
    // The one open before this loop is timed too, but spread over kWrites writes it hardly shows
    // in the result.
    for (int i = 0; i < kWrites; ++i) {
      if (!file.WriteAll(line).ok()) Fail("write");
    }
    if (tracked) journal.Close();
  });
}

// kFiles files written, then made durable: by the journal's Commit, or by
// one fsync after another.
double CommitFiles(const std::string& folder, bool journal_commit) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  // Both variants open through the journal and write the same 300 bytes per file before the clock
  // starts; the only difference measured is how the data is made durable.
  dos::AppendJournal journal;
  if (!dos::AppendJournal::Begin(folder, &journal).ok()) Fail("Begin");
  // Keeps every file open until the timed part, where the fsync variant needs them again.
  std::vector<dos::File> files(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    bool created = false;
    if (!journal.OpenTracked(folder + "/L" + std::to_string(i), &files[i], &created).ok()) Fail("open");
    if (!files[i].WriteAll(std::string(300, 'x')).ok()) Fail("write");
  }
  return Seconds([&] {
    if (journal_commit) {
      if (!journal.Commit().ok()) Fail("Commit");
    } else {
      for (dos::File& file : files) {
        if (!file.Sync().ok()) Fail("fsync");
      }
    }
  });
}

// Each round runs both variants back to back and takes their ratio, so a slow spell of the machine
// tends to hit both sides of it. `count` is the number of operations in one run.
void Compare(const char* name, int count, const std::function<double(bool)>& run) {
  std::vector<double> ratios;
  std::vector<double> tracked_times;
  std::vector<double> plain_times;
  for (int round = 0; round < kRounds; ++round) {
    double tracked = run(true);
    double plain = run(false);
    tracked_times.push_back(tracked);
    plain_times.push_back(plain);
    ratios.push_back(tracked / plain);
  }
  // The three lists are sorted separately, so the median times need not come from the same round,
  // and their quotient can differ from the median ratio.
  std::sort(ratios.begin(), ratios.end());
  std::sort(tracked_times.begin(), tracked_times.end());
  std::sort(plain_times.begin(), plain_times.end());
  // Seconds per run to microseconds per operation: a median of 0.5 s over 100000 writes gives 5
  // us.
  double per_tracked = tracked_times[kRounds / 2] / count * 1e6;
  double per_plain = plain_times[kRounds / 2] / count * 1e6;
  std::printf("%-34s tracked/plain median %.2f (min %.2f, max %.2f); %.2f us vs %.2f us each, extra %.2f us\n",
              name, ratios[kRounds / 2], ratios.front(), ratios.back(), per_tracked, per_plain,
              per_tracked - per_plain);
}

}  // namespace

int main(int argc, char** argv) {
  std::string base = argc > 1 ? argv[1] : fs::temp_directory_path().string();
  // The process number keeps two benchmarks running at once from deleting each other's folder.
  std::string folder = base + "/journal-bench-" + std::to_string(getpid());
  std::printf("folder %s, %d rounds\n", base.c_str(), kRounds);
  // The counts in these labels are plain text and have to follow kFiles, kWrites and the line
  // length if those change.
  Compare("open of 2000 files (Track)", kFiles, [&](bool tracked) { return OpenFiles(folder, tracked); });
  Compare("Commit of 2000 files (vs fsyncs)", kFiles, [&](bool tracked) { return CommitFiles(folder, tracked); });
  Compare("100000 writes of 40 bytes", kWrites, [&](bool tracked) { return Writes(folder, tracked); });
  fs::remove_all(folder);
  return 0;
}
