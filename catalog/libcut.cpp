#include "catalog/libcut.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/library_file_name.h"
#include "catalog/library_file_set.h"
#include "catalog/library_header.h"
#include "common/console.h"
#include "common/diagnostic.h"
#include "common/counted_string.h"
#include "common/dos_text_file.h"
#include "common/file_names.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/ending_signals.h"

namespace {

constexpr std::string_view kBanner = "LibCut 1.1 (10-Apr-92) - large catalog splitter utility for Telvo";
constexpr std::string_view kSyntax = "Syntax: LIBCUT [catalog file pathname(.CAT)]";
constexpr std::string_view kErrorOpeningCatalog = "Error opening ";  // + the catalog path
constexpr std::string_view kErrorReadingCatalog = "Error reading ";  // + the catalog path
constexpr std::string_view kErrorOpeningOutput = "Error opening output file";
constexpr std::string_view kErrorWritingOutput = "Error writing output file";
constexpr std::string_view kProcessing = "\rProcessing lib ";  // + the library
constexpr std::string_view kDone = "Done.";

using LibraryText = CountedString<kMaxLibraryName>;

// Writes the error line, and the file and the reason on standard error
// when there is one; the run ends with exit code 1.
int Fail(Console& console, std::string_view message, std::string_view path = {}, std::string_view file = {},
         std::string_view reason = {}) {
  console.Text(message);
  console.Line(path);
  if (!file.empty()) Diagnose(console, file, reason);
  return console.Finish(1);
}

}  // namespace

int RunLibcut(int argc, char** argv) {
  dos::TreatFileSizeLimitAsDiskFull();
  dos::IgnoreBrokenPipe();
  // Every library file stays open for the run.
  dos::RaiseOpenFileLimit();
  Console console;
  console.Line(kBanner);
  if (argc < 2) return Fail(console, kSyntax);
  console.WritesFiles();

  // The typed name keeps its case: "libcut forum" reads forum.CAT. It is
  // never cut, however long.
  const std::string catalog_path = AddMissingExtension(argv[1], "CAT");
  std::unique_ptr<DosTextReader> catalog;
  if (dos::Status status = DosTextReader::Open(catalog_path, &catalog); !status.ok()) {
    return Fail(console, kErrorOpeningCatalog, catalog_path, catalog_path, ReasonText(status));
  }

  LibraryFileSet libraries(catalog->file(), std::string(FolderPart(catalog_path)));
  LibraryFileNames file_names(catalog_path);
  // None until the first named header: lines before it are not copied
  // anywhere.
  std::optional<LibraryText> current_library;
  std::string library_file;  // the file of the current library, for messages
  // A write may fail on another library's file, written out to make room.
  auto failed_file = [&]() -> const std::string& {
    return libraries.failed_file().empty() ? library_file : libraries.failed_file();
  };
  auto fail_writing = [&](dos::Status status) {
    return Fail(console, kErrorWritingOutput, {}, failed_file(), ReasonText(status));
  };
  std::string_view line;
  std::string progress;
  while (true) {
    // Lines that pass unchanged are copied many at a time.
    std::string_view plain;
    if (current_library) {
      std::string_view current = current_library->view();
      auto other_header = [current](std::string_view catalog_line) {
        return IsHeaderOfAnotherLibrary(catalog_line, current);
      };
      if (dos::Status status = catalog->ReadRun(other_header, &plain); !status.ok()) {
        return Fail(console, kErrorReadingCatalog, catalog_path, catalog_path, ReasonText(status));
      }
    }
    if (!plain.empty()) {
      if (dos::Status status = libraries.Write(plain); !status.ok()) return fail_writing(status);
      continue;
    }
    bool end = false;
    if (dos::Status status = catalog->ReadLine(&line, &end); !status.ok()) {
      return Fail(console, kErrorReadingCatalog, catalog_path, catalog_path, ReasonText(status));
    }
    if (end) break;
    std::optional<std::string_view> library = LibraryOfHeader(line);
    // A header without a name ends the current library: its section, up to
    // the next named header, is not copied anywhere.
    if (library && library->empty()) {
      current_library.reset();
      continue;
    }
    // A header that names the current library again is an ordinary line.
    if (library && (!current_library || current_library->view() != *library)) {
      current_library = LibraryText(*library);
      // The name comes from the catalog: on a terminal its control bytes
      // are shown, not sent.
      progress.assign(kProcessing).append(console.Shown(current_library->view()));
      console.Progress(progress);
      std::size_t name_number = file_names.Number(current_library->view());
      library_file = file_names.Name(name_number);
      switch (libraries.Select(name_number, library_file)) {
        case LibraryFileSet::Selection::kSelected: break;
        case LibraryFileSet::Selection::kOpenFailed:
          return Fail(console, kErrorOpeningOutput, {}, library_file, libraries.failure_reason());
        case LibraryFileSet::Selection::kWriteFailed:
          return Fail(console, kErrorWritingOutput, {}, failed_file(), libraries.failure_reason());
      }
      if (dos::Status status = libraries.WriteLine(""); !status.ok()) return fail_writing(status);
    }
    if (current_library) {
      if (dos::Status status = libraries.WriteLine(line); !status.ok()) return fail_writing(status);
    }
  }
  if (dos::Status status = libraries.Finish(); !status.ok()) return fail_writing(status);
  console.Text("\r\n");
  console.Line(kDone);
  return console.Finish(0);
}
