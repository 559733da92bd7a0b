#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos/dos_file.h"

// The library files of one run. The first section that goes to a file in the
// run creates it (replacing what an earlier run left); every later section
// that goes to the same file is added at its end, so no section is lost and a
// second run gives the same files. "The same file" is the file on disk: names
// that differ only in letter case, or links to one file, share it.
//
// Files stay open with their buffers between sections, up to a limit; beyond
// it the least recently used one is written out and closed, and opened again
// for appending when its library comes back.
class LibraryFileSet {
 public:
  // `catalog` is the open catalog, which is never made a library file.
  explicit LibraryFileSet(const dos::File& catalog, std::size_t max_open_files = 64);
  ~LibraryFileSet();
  LibraryFileSet(const LibraryFileSet&) = delete;
  LibraryFileSet& operator=(const LibraryFileSet&) = delete;

  enum class Selection {
    kSelected,
    kOpenFailed,   // the file can be neither opened nor created, or it is the catalog
    kWriteFailed,  // writing out another file, to make room for this one, failed
  };
  // Makes `dos_name` the file that WriteLine writes to: created at its first
  // use in the run, appended to after that.
  Selection Select(const std::string& dos_name);
  // Writes a line to the selected file. A failure may show at a later call,
  // when buffered text is written out.
  dos::Status WriteLine(std::string_view line);
  // Writes text that already holds its line ends to the selected file.
  dos::Status Write(std::string_view text);
  // Writes out every buffered line and closes the files; reports the first
  // failure, but still writes out the other files.
  dos::Status Finish();

 private:
  using FileIdentity = std::pair<dev_t, ino_t>;

  // Text waiting to be written is kept per file, so that a section adds to
  // its file's buffer and most writes are whole buffers.
  static constexpr std::size_t kBufferSize = 1 << 16;
  static constexpr std::size_t kDirectWrite = 1 << 15;

  struct Output {
    std::string dos_name;  // the name it was created under
    dos::File file;        // closed while the file is not among the open ones
    std::unique_ptr<char[]> buffer;
    std::size_t buffered = 0;
    std::uint64_t last_use = 0;
  };

  Selection Open(Output* output, bool first_use);
  dos::Status Close(Output* output);  // writes out and closes; close failures ignored
  static dos::Status WriteOut(Output* output);  // writes the buffer; it is empty afterwards
  dos::Status MakeRoom();

  FileIdentity catalog_{};
  std::size_t max_open_files_;
  std::size_t open_files_ = 0;
  std::uint64_t uses_ = 0;
  std::vector<std::unique_ptr<Output>> outputs_;  // in order of creation
  std::unordered_map<std::string, Output*> by_dos_name_;  // every name met in the run
  std::map<FileIdentity, Output*> by_identity_;
  Output* selected_ = nullptr;
};
