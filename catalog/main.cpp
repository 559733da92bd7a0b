// libcut: splits a forum library catalog into one file per library, beside
// the catalog and named after it (FORUM.CAT gives FORUM.L1, FORUM.L2, ...).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/library_file_name.h"
#include "catalog/library_file_set.h"
#include "catalog/library_header.h"
#include "common/console.h"
#include "common/counted_string.h"
#include "common/dos_text_file.h"
#include "common/file_names.h"
#include "platform/dos/dos_file.h"

namespace {

constexpr std::string_view kBanner = "LibCut 1.1 (10-Apr-92) - large catalog splitter utility for Telvo";
constexpr std::string_view kSyntax = "Syntax: LIBCUT [catalog file pathname(.CAT)]";

using PathText = CountedString<79>;
using LibraryText = CountedString<kMaxLibraryName>;

// Writes the error line; the run ends with exit code 1.
int Fail(Console& console, std::string_view message) {
  console.Line(message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  dos::TreatFileSizeLimitAsDiskFull();
  Console console;
  console.Line(kBanner);
  if (argc < 2) return Fail(console, kSyntax);

  // The typed name keeps its case: "libcut forum" reads forum.CAT.
  const std::string catalog_path = PathText(AddMissingExtension(PathText(argv[1]).view(), "CAT")).str();
  std::unique_ptr<DosTextReader> catalog;
  if (!DosTextReader::Open(catalog_path, &catalog).ok()) return Fail(console, "Error opening " + catalog_path);

  LibraryFileSet libraries(catalog->file());
  LibraryFileNames file_names(catalog_path);
  // None until the first header: lines before it are not copied anywhere.
  std::optional<LibraryText> current_library;
  std::string_view line;
  std::string progress;
  while (true) {
    // Lines that pass unchanged are copied many at a time.
    std::string_view plain;
    if (current_library) {
      auto other_header = [&](std::string_view catalog_line) {
        std::optional<std::string_view> named = LibraryOfHeader(catalog_line);
        return named && *named != current_library->view();
      };
      if (!catalog->ReadRun(other_header, &plain).ok()) return Fail(console, "Error reading " + catalog_path);
    }
    if (!plain.empty()) {
      if (!libraries.Write(plain).ok()) return Fail(console, "Error writing output file");
      continue;
    }
    bool end = false;
    if (!catalog->ReadLine(&line, &end).ok()) return Fail(console, "Error reading " + catalog_path);
    if (end) break;
    std::optional<std::string_view> library = LibraryOfHeader(line);
    // A header that names the current library again is an ordinary line.
    if (library && (!current_library || current_library->view() != *library)) {
      current_library = LibraryText(*library);
      progress.assign("\rProcessing lib ").append(current_library->view());
      console.Progress(progress);
      switch (libraries.Select(file_names.Of(current_library->view()))) {
        case LibraryFileSet::Selection::kSelected: break;
        case LibraryFileSet::Selection::kOpenFailed: return Fail(console, "Error opening output file");
        case LibraryFileSet::Selection::kWriteFailed: return Fail(console, "Error writing output file");
      }
      if (!libraries.WriteLine("").ok()) return Fail(console, "Error writing output file");
    }
    if (current_library && !libraries.WriteLine(line).ok()) return Fail(console, "Error writing output file");
  }
  if (!libraries.Finish().ok()) return Fail(console, "Error writing output file");
  console.Text("\r\n");
  console.Line("Done.");
  return 0;
}
