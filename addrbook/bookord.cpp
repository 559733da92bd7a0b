// bookord: sorts a Telvo address book by surname, in place.
//
// The book is read once, whole, sorted in memory where its lines lie, and
// written to a new file that replaces it only once the last line is on disk.
// Any failure leaves the book as it was.

#include "addrbook/bookord.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "addrbook/book_records.h"
#include "addrbook/book_text.h"
#include "addrbook/line_gather.h"
#include "addrbook/sort_engine.h"
#include "common/console.h"
#include "common/diagnostic.h"
#include "common/file_names.h"
#include "platform/dos/append_journal.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/ending_signals.h"
#include "platform/dos/file_identity.h"
#include "platform/dos/signals_held.h"

namespace {

constexpr std::size_t kWriteBuffer = 1 << 20;
constexpr std::size_t kReadAhead = 64;
constexpr std::size_t kWritebackLines = 1 << 16;
constexpr std::string_view kNoMemory = "Cannot allocate memory";
constexpr std::string_view kChangedMeanwhile = "changed by another program during the sort; left as it was";

// Everything one run owns.
class BookOrd {
 public:
  int Main(int argc, char** argv) { return console_.Finish(Run(argc, argv)); }

 private:
  int Run(int argc, char** argv) {
    if (argc < 2) return Fail("Syntax: BOOKORD [address book path]");
    console_.WritesFiles();
    typed_path_ = argv[1];
    book_path_ = dos::UpperCasePath(typed_path_);

    // A bookimp run that never ended is rolled back first, so that no half
    // entry of it is sorted in.
    if (dos::Status status = dos::AppendJournal::Recover(FolderPart(typed_path_)); !status.ok()) {
      return Fail("Error opening " + book_path_, ReasonText(status));
    }
    // A FIFO, a device or a folder is no book: a FIFO would hold the run
    // until something writes to it, a device may never end.
    if (dos::KindOf(typed_path_) == dos::FileKind::kOther) return NotABook();
    if (dos::Status status = dos::File::Open(typed_path_, dos::Access::kRead, &book_); !status.ok()) {
      return Fail("Error opening " + book_path_, ReasonText(status));
    }
    if (!book_.IsRegular()) return NotABook();
    // From here to the end, a signal that would end the program waits, so
    // that the new book is always either put in place or dropped.
    signals_held_.emplace();
    // The new book is begun at once: that takes the book's lock, and the book
    // is then read through it, so that no other run can change it before the
    // new one replaces it. A book that may not be replaced is still read, as
    // the messages come in the order of the work.
    replacement_status_ = dos::ReplacementFile::Begin(typed_path_, &replacement_);
    replaceable_ = replacement_status_.ok();
    source_ = replaceable_ && replacement_.target().is_open() ? &replacement_.target() : &book_;

    SortStatus status = engine_.SortRecords(
        0, [this] { return Load(); },
        [this](const BookRecord& a, const BookRecord& b) { return lines_->Less(a, b); },
        [this] { Store(); });
    replacement_.Abandon();  // unless it is in place already
    if (interrupted_) signals_held_.reset();  // ends the program as the signal does
    if (!error_.empty()) return Fail(error_, error_reason_);
    if (status != SortStatus::kOk) return Fail("Out of memory during sort", kNoMemory);
    console_.Line("Done.");
    return 0;
  }

  int NotABook() { return Fail("Error opening " + book_path_, "not a regular file"); }

  // The message, and the book and `reason` on standard error when given.
  int Fail(std::string_view message, std::string_view reason = {}) {
    console_.Line(message);
    if (!reason.empty()) Diagnose(console_, typed_path_, reason);
    return 1;
  }

  bool SetError(std::string_view message, std::string_view reason = {}) {
    error_ = message;
    error_reason_ = reason;
    return false;
  }

  // True, after which the run stops, when a signal came to end the program.
  bool Interrupted() {
    if (signals_held_->AnyPending()) interrupted_ = true;
    return interrupted_;
  }

  // The one pass over the book: all of it into memory, every entry into the
  // sort.
  bool Load() {
    dos::Status status = text_.Read(source_);
    if (status.code == dos::kNotEnoughMemory) return SetError("Out of memory for sort", kNoMemory);
    if (!status.ok()) return SetError("Error reading " + book_path_, ReasonText(status));
    if (status = source_->ModifiedAt(&modified_as_read_); !status.ok()) {
      return SetError("Error reading " + book_path_, ReasonText(status));
    }
    if (Interrupted()) return false;
    lines_.emplace(text_.data(), text_.file_size());
    std::size_t entries = 0;
    bool refused = false;
    try {
      text_.ForEachLine([&](std::string_view line, std::size_t slot) {
        BookRecord record;
        if (refused || !lines_->Add(line, slot, &record)) return;
        if (!engine_.PutRecord(record)) refused = true;
        ++entries;
      });
    } catch (const std::bad_alloc&) {
      refused = true;
    }
    // Some of the mapped book could not be read after all: another program
    // cut it short, or the disk failed.
    if (text_.cut_short()) {
      std::uint64_t now = 0;
      if (!source_->Size(&now).ok() || now >= text_.file_size()) {
        return SetError("Error reading " + book_path_, ReasonText({dos::kDiskReadError}));
      }
      return SetError("Out of memory for sort", kChangedMeanwhile);
    }
    if (refused) return SetError("Out of memory for sort", kNoMemory);
    if (entries < 2) return SetError("Less than 2 entries to sort", "fewer than 2 entries to sort");
    return true;
  }

  // The bytes from the first Ctrl-Z of the book to its end; empty when
  // there is none, or when only Ctrl-Z bytes follow (the end mark of a DOS
  // text, which the sorted book does without).
  std::string_view HiddenTail() {
    std::string_view tail(text_.data() + text_.text_size(), text_.file_size() - text_.text_size());
    return tail.find_first_not_of(kCtrlZ) == std::string_view::npos ? std::string_view() : tail;
  }

  // True when the book is still the file that was read, as it was read (a
  // program that does not lock it may have changed it meanwhile).
  bool BookUnchanged() {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    dos::FileIdentity held;
    dos::FileIdentity named;
    return source_->Size(&size).ok() && size == text_.file_size() && source_->ModifiedAt(&modified).ok() &&
           modified == modified_as_read_ && source_->Identity(&held).ok() &&
           dos::IdentityOfPath(replacement_.target_path(), &named).ok() && held.SameFileAs(named);
  }

  // The sorted entries into the new book, which replaces the old one only
  // when all of it is written.
  void Store() {
    if (Interrupted()) return;
    if (!replaceable_) {
      SetError("Error creating " + book_path_, ReasonText(replacement_status_));
      return;
    }
    LineGather writer(&replacement_.file(), kWriteBuffer);
    // In sorted order the lines lie all over memory: they are asked for a
    // few records ahead so that writing does not wait for each.
    BookRecord ahead[kReadAhead];
    std::size_t fetched = 0;
    auto fetch = [&] {
      BookRecord& slot = ahead[fetched % kReadAhead];
      if (!engine_.GetRecord(&slot)) return false;
      lines_->Prefetch(slot);
      ++fetched;
      return true;
    };
    while (fetched < kReadAhead && fetch()) {
    }
    for (std::size_t written = 0; written < fetched; ++written) {
      if (dos::Status status = writer.WriteLine(lines_->Line(ahead[written % kReadAhead])); !status.ok()) {
        SetError("Error writing " + book_path_, ReasonText(status));
        return;  // the replacement goes, the book stays
      }
      if (written % kWritebackLines == kWritebackLines - 1) {
        if (Interrupted()) return;
        // Sends what is written so far on its way to the disk, so that the
        // final flush has less to wait for.
        replacement_.file().StartWriteBack();
      }
      fetch();
    }
    // Behind a Ctrl-Z before the end of the book, the text is over for every
    // reader of it: the Ctrl-Z and what follows it are kept as they stand,
    // after the sorted entries.
    std::string_view hidden = HiddenTail();
    dos::Status written = writer.Flush();
    if (written.ok() && !hidden.empty()) written = replacement_.file().WriteAll(hidden);
    if (!written.ok()) {
      SetError("Error writing " + book_path_, ReasonText(written));
      return;
    }
    // The new book goes to the disk first, so that the look at the old one
    // below comes just before the rename.
    if (dos::Status status = replacement_.file().Sync(); !status.ok()) {
      SetError("Error writing " + book_path_, ReasonText(status));
      return;
    }
    if (Interrupted()) return;
    // The old book stays open past the rename: what a program that does not
    // lock it added in the instant between the last look and the rename is
    // in the old file only, and goes to the end of the new book.
    // (Rewritten in place, the book stays the same file: nothing to keep.)
    dos::File old_book;
    bool kept_open = !replacement_.in_place() && source_->Duplicate(&old_book).ok();
    // A book that changed meanwhile would lose the change: it stays as it
    // is. The look comes just before the new book takes its place. The DOS
    // message is all the DOS program could say; the line on standard error
    // says what happened.
    dos::Status committed = replacement_.Commit([this] { return BookUnchanged(); });
    if (committed.code == dos::AppendJournal::kNotWanted) {
      SetError("Out of memory for sort", kChangedMeanwhile);
      return;
    }
    if (!committed.ok()) {
      SetError("Error writing " + book_path_, ReasonText(committed));
      return;
    }
    if (kept_open) KeepLateAdditions(old_book);
  }

  // Appends to the new book what the old one, still open as `old_book`, got
  // beyond what was read.
  void KeepLateAdditions(dos::File& old_book) {
    std::uint64_t size = 0;
    std::string late;
    if (old_book.Size(&size).ok() && size > text_.file_size()) {
      late.resize(static_cast<std::size_t>(size - text_.file_size()));
      std::size_t got = 0;
      if (!old_book.ReadAt(text_.file_size(), late.data(), late.size(), &got).ok()) got = 0;
      late.resize(got);
    }
    old_book.Close();
    if (late.empty()) return;
    dos::File book;
    dos::Status status = dos::File::OpenLocked(replacement_.target_path(), dos::Access::kAppend, &book);
    if (status.ok()) status = book.WriteAll(late);
    if (status.ok()) status = book.Sync();
    if (!status.ok()) {
      SetError("Error writing " + book_path_, ReasonText(status));
    }
  }

  Console console_;
  // The book is opened as typed, which finds it whatever the case of its
  // name, and named with its ASCII letters upper-cased in messages, as on
  // DOS.
  std::string typed_path_;
  std::string book_path_;
  dos::File book_;
  std::optional<dos::SignalsHeld> signals_held_;
  bool interrupted_ = false;
  dos::ReplacementFile replacement_;
  bool replaceable_ = false;
  dos::File* source_ = nullptr;  // where the book is read from
  BookText text_;
  std::int64_t modified_as_read_ = 0;
  std::optional<BookLines> lines_;
  SortEngine<BookRecord> engine_;
  std::string error_;  // the message that ends the run, once set
  std::string error_reason_;  // why, for standard error; empty when the message says it all
  dos::Status replacement_status_;
};

}  // namespace

int RunBookord(int argc, char** argv) {
  // Instead of ending the program with the new book half written.
  dos::TreatFileSizeLimitAsDiskFull();
  dos::IgnoreBrokenPipe();
  BookOrd run;
  return run.Main(argc, argv);
}
