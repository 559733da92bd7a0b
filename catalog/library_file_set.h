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

#include "common/write_back_pacer.h"
#include "platform/dos/append_journal.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/file_identity.h"
#include "platform/dos/folder_index.h"
#include "platform/dos/replacement_file.h"

// The library files of one run. The first section that goes to a file in the
// run starts it anew; every later section that goes to the same file is added
// at its end, so no section is lost and a second run gives the same files.
// "The same file" is the file on disk: names that differ only in letter case,
// or links to one file, share it.
//
// A file that did not exist is created. A file that an earlier run left is
// not touched until the run ends: its new text goes to a new version beside
// it (dos::ReplacementFile), and Finish puts every new version in place
// together (dos::ReplacementSet), so that a run that is interrupted leaves
// the earlier files as they were, or, once the renames began, is completed
// by the next run: never a mix of old and new.
//
// Each file is tracked by the folder's undo journal before its first write,
// so that a run that never ends is rolled back by the next one: the files it
// created (new files and new versions) are removed, and the earlier files,
// untouched, stay as they were.
//
// Every file stays open for the run, and locked while it is open. When the
// system has no descriptor left, the least recently used file is closed and
// opened again when its library comes back; this run wrote it, so it is
// appended to as it stands. Text waiting to be written is kept per file in
// blocks of one pool of fixed size; when no block is free, the file that
// holds the most is written out. So memory stays small however many
// libraries there are, and writes stay few and large.
class LibraryFileSet {
 public:
  // `catalog` is the open catalog, which is never made a library file;
  // `journal_directory` (a DOS path, "" for the current folder) the folder of
  // the library files, where the journal is kept.
  LibraryFileSet(const dos::File& catalog, std::string journal_directory);
  ~LibraryFileSet();
  LibraryFileSet(const LibraryFileSet&) = delete;
  LibraryFileSet& operator=(const LibraryFileSet&) = delete;

  enum class Selection {
    kSelected,
    kOpenFailed,   // the file cannot be opened or created, or it is the catalog
    kWriteFailed,  // writing out another file, to make room for this one, failed
  };
  // Makes `dos_name` the file that WriteLine writes to: started at its first
  // use in the run, appended to after that. `name_number` stands for the
  // name: the same number for the same name every time, numbers counted
  // from 0 (names that differ may still reach one file).
  Selection Select(std::size_t name_number, const std::string& dos_name);
  // Writes a line to the selected file. A failure may show at a later call,
  // when buffered text is written out.
  dos::Status WriteLine(std::string_view line);
  // Writes text that already holds its line ends to the selected file.
  dos::Status Write(std::string_view text);
  // Writes out every buffered line, then commits the set: every file synced,
  // the new versions of files that an earlier run left put in place
  // together, the journal ended; reports the first failure, but still
  // finishes the other files (a new version that could not be written whole
  // is dropped). The destructor finishes a run that failed the same way, so
  // that each file holds every line given to it before the failure.
  dos::Status Finish();
  // Why the last Select that failed did: the system's reason, or what the
  // file is ("is the catalog being split").
  const std::string& failure_reason() const { return failure_reason_; }
  // The library file that a write reported by WriteLine, Write or Finish
  // failed on first; empty when none did.
  const std::string& failed_file() const { return failed_file_; }

 private:
  // The pool of write blocks. A file's text is written once kLargestPending
  // bytes wait; text of kDirectWrite bytes or more goes straight from where
  // it lies, with what waits before it, but only once the file was written
  // to: before, its text waits up to kLargestPending, and when it is
  // written, so is every other file not written yet. The journal makes a
  // file's record durable before its first byte is written, so the records
  // of the many files begun meanwhile share one sync instead of one each.
  // When the pool is full, the file holding the most is written: then
  // files hold about half of what that one does, so with many libraries a
  // write carries about twice the pool's equal share. A write ends where
  // the file's size is a multiple of the largest power of two up to half of
  // it (at most kLargestAlignment and half of a file's share of the pool,
  // at least a page; the rest waits on in the pool), so that the system's
  // page cache takes it in large pieces. The end of the run writes all.
  // Blocks are as large as lets the files' last, partly filled blocks take
  // at most an eighth of the pool (large blocks make fewer pieces to
  // gather); as more libraries come, they get smaller, down to
  // kSmallestBlock.
  static constexpr std::size_t kBufferMemory = 1 << 22;
  static constexpr std::size_t kLargestBlock = 1 << 14;
  static constexpr std::size_t kSmallestBlock = 1 << 9;
  static constexpr std::size_t kLargestPending = 1 << 17;
  static constexpr std::size_t kDirectWrite = 1 << 15;
  static constexpr std::size_t kMostPending = kLargestPending + kDirectWrite;  // and a block more
  static constexpr std::size_t kPage = 1 << 12;
  static constexpr std::size_t kLargestAlignment = 1 << 16;
  // The block size for a run with `libraries` files.
  static constexpr std::size_t BlockSizeFor(std::size_t libraries) {
    std::size_t size = kLargestBlock;
    while (size > kSmallestBlock && libraries * size > kBufferMemory / 4) size /= 2;
    return size;
  }

  static constexpr std::size_t kMostBlocks = kBufferMemory / kSmallestBlock;
  static constexpr std::uint32_t kNoBlock = ~std::uint32_t{0};

  struct Output {
    // What every section uses first, together.
    std::uint64_t last_use = 0;
    // Its text waiting to be written: a chain of pool blocks, all full but
    // the last.
    std::size_t pending = 0;  // bytes
    std::uint32_t blocks = 0;
    std::uint32_t first_block = kNoBlock;
    std::uint32_t last_block = kNoBlock;
    std::uint32_t first_offset = 0;  // where the text starts in its first block
    std::uint64_t end = 0;           // the file's size after this run's writes
    std::uint32_t number = 0;  // its place in outputs_
    bool written = false;      // its first write was made
    bool failed = false;       // a write to it failed
    bool replacing = false;    // an earlier run's file: written through `replacement`
    dos::File file;            // a file created in place; closed while descriptors are short
    std::string write_path;    // DOS path of a file created in place
    dos::ReplacementFile replacement;  // the new version of an earlier run's file
    // Starts the disk writing the file as it grows, so that the sync at the
    // end finds little left (set when the file is started).
    WriteBackPacer write_back{nullptr};
  };

  // The file that takes `output`'s text.
  static dos::File& Writer(Output& output) { return output.replacing ? output.replacement.file() : output.file; }
  static bool HoldsDescriptors(Output& output);
  dos::FolderIndex& IndexOf(const std::string& dos_directory);
  // Starts the file of `dos_name` (`name` in `directory`), which reaches the
  // existing `host_path` (empty when none).
  Selection Start(const std::string& dos_name, std::string_view name, const std::string& host_path,
                  dos::FolderIndex& directory, Output* output);
  Selection Reopen(Output* output);
  // Creates (or empties) `dos_path`, which maps to `mapped` in `directory`,
  // locked and tracked by the journal; `*identified` when `*identity` is its.
  dos::Status OpenNew(const std::string& dos_path, const dos::MappedPath& mapped, const dos::FolderIndex& directory,
                      dos::File* file, dos::FileIdentity* identity, bool* identified);
  // Runs `open` and, while it fails for want of descriptors, closes the least
  // recently used open file and tries again.
  template <typename OpenFunction>
  Selection OpenWithRoom(Output* output, OpenFunction&& open);
  // Makes sure a block is free, flushing the file that holds the most when
  // none is.
  dos::Status MakeRoom();
  // WriteOut (up to an aligned end unless `more` is given), first of every
  // other file not written yet when `output` is one.
  dos::Status Flush(Output* output, std::string_view more = {});
  // Adds `text` to the text waiting for `output`.
  dos::Status Append(Output* output, std::string_view text);
  enum class Amount { kAll, kToAlignedEnd };
  // Writes the text waiting for `output` (all of it, or up to an aligned
  // end, see above), then `more` (straight from where it lies; with it, all
  // is written); the blocks written go back to the pool.
  dos::Status WriteOut(Output* output, Amount amount, std::string_view more = {});
  // How many of the last of `size` bytes written at `end` stay, to end the
  // write aligned (to at most `largest_unit`).
  static std::size_t HeldBack(std::uint64_t end, std::size_t size, std::size_t largest_unit);
  // Gives back the blocks that held the first `written` bytes waiting.
  void FreeWritten(Output* output, std::size_t written);
  void CountBlocks(Output* output, std::uint32_t blocks);  // moves it to its new list
  // Makes the blocks the size that suits `libraries` files, writing out
  // every file's text when they get smaller.
  dos::Status SizeBlocks(std::size_t libraries);
  dos::Status CloseFiles(Output* output);  // writes out and closes; close failures ignored

  std::string journal_directory_;
  dos::ReplacementSet files_;  // before the outputs, whose new versions it holds
  dos::FileIdentity catalog_;
  std::uint64_t uses_ = 0;
  std::vector<std::unique_ptr<Output>> outputs_;  // in order of first use
  std::vector<Output*> not_written_;               // files whose first write is still to come
  std::vector<Output*> by_name_number_;
  std::unordered_map<std::string, Output*> by_dos_name_;  // every name met in the run
  std::map<dos::FileIdentity, Output*> by_identity_;
  std::unordered_map<std::string, std::unique_ptr<dos::FolderIndex>> directories_;  // by DOS path
  std::unique_ptr<char[]> pool_;            // kBufferMemory bytes, made at the first use
  std::size_t block_size_ = kLargestBlock;
  std::uint32_t block_count_ = kBufferMemory / kLargestBlock;
  std::vector<std::uint32_t> next_block_;   // per block: the next of its chain
  std::uint32_t free_blocks_ = kNoBlock;    // chain of blocks given back
  std::uint32_t untouched_blocks_ = 0;      // blocks from here on are not in use
  // Per number of blocks, a list of the files holding that many (by their
  // numbers, linked through alike_: previous and next), kNoBlock for none.
  std::vector<std::uint32_t> by_blocks_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> alike_;
  std::uint32_t most_blocks_ = 0;           // no file holds more
  Output* selected_ = nullptr;
  std::string failure_reason_;
  std::string failed_file_;
  Selection Failed(Selection selection, std::string_view reason) {
    failure_reason_ = reason;
    return selection;
  }
  void NoteFailedFile(Output& output) {
    if (failed_file_.empty()) failed_file_ = output.replacing ? output.replacement.target_path() : output.write_path;
  }
  bool finished_ = false;
};
