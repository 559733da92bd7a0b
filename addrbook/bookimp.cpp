#include "addrbook/bookimp.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "addrbook/address_entry.h"
#include "addrbook/line_appender.h"
#include "addrbook/tapcis_line.h"
#include "common/console.h"
#include "common/diagnostic.h"
#include "common/dos_text_file.h"
#include "common/text.h"
#include "platform/dos/append_journal.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/ending_signals.h"

namespace {

constexpr std::string_view kTapcisBook = "USERID.CIS";
constexpr std::string_view kAddressBook = "ADDRBOOK.DB";

constexpr std::string_view kHelp[] = {
    "BOOKIMP - Converts TAPCIS(tm) addressbook file to Telvo 1.0 format.",
    "Syntax: BOOKIMP<cr>",
    "BOOKIMP expects your TAPCIS \"USERID.CIS\" address book file to be in the",
    "current working directory.  The program creates a new \"ADDRBOOK.DB\" file",
    "in the same directory.",
};

// An existing book whose last line has no line end would have the first new
// entry run into that line; end it first.
dos::Status EndLastLine(dos::File* book) {
  std::uint64_t size = 0;
  dos::Status status = book->Size(&size);
  if (!status.ok() || size == 0) return status;
  char tail[2] = {0, 0};
  std::size_t want = size >= 2 ? 2 : 1;
  std::size_t got = 0;
  status = book->Seek(size - want);
  if (status.ok()) status = book->Read(tail + 2 - want, want, &got);
  if (status.ok()) status = book->SeekToEnd(nullptr);
  if (!status.ok()) return status;
  bool ended = tail[1] == '\r' || (tail[0] == '\r' && tail[1] == '\n');
  return ended ? dos::Status{} : book->WriteAll("\r\n");
}

// Opens ADDRBOOK.DB, locked for the run, for adding lines at its end, or
// creates it, and has the journal track it from before its first change.
// `*end` is where its last whole line ends, where the new entries go.
dos::Status OpenAddressBook(dos::AppendJournal* journal, dos::File* book, std::uint64_t* end) {
  *end = 0;
  bool created = false;
  // Named in the journal before it is created, so that a kill in between
  // leaves no empty book behind.
  dos::Status status = journal->OpenTracked(kAddressBook, book, &created);
  if (!status.ok() || created) return status;
  status = PrepareAppend(book);
  if (status.ok()) status = book->Size(end);
  if (status.ok()) {
    status = EndLastLine(book);
    if (!status.ok()) book->Truncate(*end);  // not even half a line end stays
  }
  if (status.ok()) status = book->Size(end);
  return status;
}

// What stopped the run: the file and the failure.
struct Failure {
  std::string_view file;
  dos::Status status;
};

// Converts every line of USERID.CIS; says what failed, if anything did.
std::optional<Failure> Convert() {
  std::unique_ptr<DosTextReader> tapcis;
  if (dos::Status status = DosTextReader::Open(kTapcisBook, &tapcis); !status.ok()) {
    return Failure{kTapcisBook, status};
  }
  // The run's undo journal: a run that does not end (a signal, a kill, a
  // power cut) leaves nothing of itself in the book once the next run has
  // looked. Also rolls back such a run first. Closed (and removed) after a
  // failure's cut-back as the last thing, when it goes.
  dos::AppendJournal journal;
  if (dos::Status status = dos::AppendJournal::Begin("", &journal); !status.ok()) {
    return Failure{kAddressBook, status};
  }
  dos::File book;
  std::uint64_t book_end = 0;
  if (dos::Status status = OpenAddressBook(&journal, &book, &book_end); !status.ok()) {
    return Failure{kAddressBook, status};
  }

  // A failed write cuts the book back to its last whole entry.
  LineAppender writer(&book, book_end);
  std::string line;
  bool end = false;
  while (true) {
    if (dos::Status status = tapcis->ReadLine(&line, &end); !status.ok()) {
      writer.Flush();  // what was converted so far stays
      return Failure{kTapcisBook, status};
    }
    if (end) break;
    std::string_view trimmed = Trim(line);
    if (trimmed.empty()) continue;
    if (dos::Status status = writer.WriteLine(FormatEntry(ConvertTapcisLine(trimmed))); !status.ok()) {
      return Failure{kAddressBook, status};
    }
  }
  // Done means on disk.
  dos::Status status = writer.Flush();
  if (status.ok()) status = journal.Commit();
  if (!status.ok()) return Failure{kAddressBook, status};
  return std::nullopt;
}

int Run(int argc, Console& console) {
  if (argc > 1) {
    for (std::string_view line : kHelp) console.Line(line);
    return 0;
  }
  console.WritesFiles();
  if (std::optional<Failure> failure = Convert()) {
    console.Line("Error");
    Diagnose(console, failure->file, failure->status);
    return 1;  // a failure must not look like success to a calling script
  }
  console.Line("Done.");
  return 0;
}

}  // namespace

int RunBookimp(int argc, char**) {
  dos::TreatFileSizeLimitAsDiskFull();
  dos::IgnoreBrokenPipe();
  Console console;
  return console.Finish(Run(argc, console));
}
