// bookord: sorts a Telvo address book by surname, in place.
//
//   bookord ADDRBOOK.DB
//
// The book is read twice (to count its entries, then to load them), sorted in
// memory, and written to a new file beside it that replaces it only once the
// last line is on disk. Any failure leaves the book as it was.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "addrbook/book_records.h"
#include "addrbook/sort_engine.h"
#include "common/console.h"
#include "common/dos_text_file.h"
#include "common/text.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

namespace {

constexpr std::size_t kMaxBookPath = 80;
constexpr std::size_t kWriteBuffer = 1 << 20;
constexpr std::size_t kReadAhead = 16;
constexpr std::size_t kWritebackLines = 1 << 16;

// Holds back the signals that end a program while the new book is written, so
// that its temporary file is always either put in place or removed. A signal
// that came meanwhile takes effect when they are let go.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal_number);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

  // True when one of them came and will end the program once let go (it is
  // neither ignored nor held back by whoever started the program).
  bool AnyPending() const {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      if (!sigismember(&pending, signal_number) || sigismember(&previous_, signal_number)) continue;
      struct sigaction action;
      if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) return true;
    }
    return false;
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// The path to replace the book at. A book reached through a symbolic link is
// replaced where it really is, so that the link stays a link.
std::string ReplacementPath(const std::string& book_path) {
  std::string host_path = dos::MapPath(book_path).host_path;
  struct stat st;
  if (lstat(host_path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return book_path;
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(host_path.c_str(), nullptr), &std::free);
  // A name with a backslash would read as a directory separator.
  if (resolved == nullptr || std::string_view(resolved.get()).find('\\') != std::string_view::npos) {
    return book_path;
  }
  return resolved.get();
}

// Everything one run owns.
class BookOrd {
 public:
  int Main(int argc, char** argv) {
    if (argc < 2) return Fail("Syntax: BOOKORD [address book path]");
    typed_path_ = std::string(std::string_view(argv[1]).substr(0, kMaxBookPath));
    book_path_ = UpperCase(typed_path_);

    if (!CountEntries()) return Fail(error_);
    if (entry_count_ < 2) return Fail("Less than 2 entries to sort");

    SortStatus status = engine_.SortRecords(
        entry_count_, [this] { return Load(); },
        [this](const BookRecord& a, const BookRecord& b) { return lines_.Less(a, b); },
        [this] { Store(); });
    if (!error_.empty()) return Fail(error_);
    if (status != SortStatus::kOk) return Fail("Out of memory during sort");
    console_.Line("Done.");
    return 0;
  }

 private:
  int Fail(std::string_view message) {
    console_.Line(message);
    return 1;
  }

  bool SetError(std::string_view message) {
    error_ = message;
    return false;
  }

  // First pass: the number of entries, and the size of the book to make
  // room for it.
  bool CountEntries() {
    std::unique_ptr<DosTextReader> reader;
    if (!DosTextReader::Open(typed_path_, &reader).ok()) return SetError("Error opening " + book_path_);
    std::uint64_t count = 0;
    std::string line;
    bool end = false;
    while (true) {
      if (!reader->ReadLine(&line, &end).ok()) return SetError("Error reading " + book_path_);
      if (end) break;
      if (!Trim(line).empty()) ++count;
    }
    if (count > SortEngine<BookRecord>::kMaxIndex - 1) return SetError("Out of memory during sort");
    entry_count_ = static_cast<std::uint32_t>(count);
    reader->file().Size(&book_size_);
    return true;
  }

  // Second pass: every entry into the sort.
  bool Load() {
    std::unique_ptr<DosTextReader> reader;
    if (!DosTextReader::Open(typed_path_, &reader).ok()) return SetError("Error opening " + book_path_);
    try {
      lines_.Reserve(entry_count_, book_size_);
    } catch (const std::exception&) {
      // Only a head start; the lines still grow one by one.
    }
    std::string line;
    bool end = false;
    while (true) {
      if (!reader->ReadLine(&line, &end).ok()) return SetError("Error reading " + book_path_);
      if (end) break;
      std::string_view trimmed = Trim(line);
      if (trimmed.empty()) continue;
      BookRecord record;
      try {
        record = lines_.Add(trimmed);
      } catch (const std::bad_alloc&) {
        return SetError("Out of memory for sort");
      }
      if (!engine_.PutRecord(record)) return SetError("Out of memory for sort");
    }
    return true;
  }

  // The sorted entries into a new book that replaces the old one only when
  // all of it is written.
  void Store() {
    SignalsHeld signals_held;
    dos::ReplacementFile replacement;
    if (!dos::ReplacementFile::Begin(ReplacementPath(typed_path_), &replacement).ok()) {
      SetError("Error creating " + book_path_);
      return;
    }
    DosTextWriter writer(&replacement.file(), kWriteBuffer);
    // In sorted order the lines lie all over memory: they are asked for a
    // few records ahead so that writing does not wait for each.
    BookRecord ahead[kReadAhead];
    std::size_t fetched = 0;
    auto fetch = [&] {
      BookRecord& slot = ahead[fetched % kReadAhead];
      if (!engine_.GetRecord(&slot)) return false;
      lines_.Prefetch(slot);
      ++fetched;
      return true;
    };
    while (fetched < kReadAhead && fetch()) {
    }
    for (std::size_t written = 0; written < fetched; ++written) {
      if (!writer.Write(lines_.LineWithEnd(ahead[written % kReadAhead])).ok()) {
        SetError("Error writing " + book_path_);
        return;  // the replacement goes, the book stays
      }
      // Sends what is written so far on its way to the disk, so that the
      // final flush has less to wait for.
      if (written % kWritebackLines == kWritebackLines - 1) {
        sync_file_range(replacement.file().descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE);
      }
      fetch();
    }
    if (!writer.Flush().ok()) {
      SetError("Error writing " + book_path_);
      return;
    }
    // Interrupted: the new book goes, and the signal ends the program with the
    // old one in place.
    if (signals_held.AnyPending()) return;
    if (!replacement.Commit().ok()) SetError("Error writing " + book_path_);
  }

  Console console_;
  // The book is opened as typed, which finds it whatever the case of its
  // name, and named upper-cased in messages, as on DOS. (Upper-casing the
  // path itself could turn a UTF-8 name such as "à" into another one.)
  std::string typed_path_;
  std::string book_path_;
  std::uint32_t entry_count_ = 0;
  std::uint64_t book_size_ = 0;
  BookLines lines_;
  SortEngine<BookRecord> engine_;
  std::string error_;  // the message that ends the run, once set
};

}  // namespace

int main(int argc, char** argv) {
  // Instead of ending the program with the new book half written.
  dos::TreatFileSizeLimitAsDiskFull();
  BookOrd run;
  return run.Main(argc, argv);
}
