#include "catalog/library_file_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "catalog/directory_index.h"
#include "common/diagnostic.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"

namespace {

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names, through any links, so that a link stays a link.
std::string RealPath(const std::string& host_path) {
  char resolved[PATH_MAX];
  if (realpath(host_path.c_str(), resolved) == nullptr) return host_path;
  return resolved;
}

// Where the new version of `target` is written until the run ends.
std::string NewVersionPath(const std::string& target) {
  std::size_t slash = target.rfind('/');
  std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return directory + "." + name + ".new";
}

// Makes a rename within `directory` survive a power cut.
void SyncDirectory(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

LibraryFileSet::LibraryFileSet(const dos::File& catalog, std::string journal_directory)
    : journal_directory_(std::move(journal_directory)) {
  struct stat st;
  if (fstat(catalog.descriptor(), &st) == 0) catalog_ = {st.st_dev, st.st_ino};
}

LibraryFileSet::~LibraryFileSet() { Finish(false); }

LibraryFileSet::Selection LibraryFileSet::Select(std::size_t name_number, const std::string& dos_name) {
  if (name_number >= by_name_number_.size()) by_name_number_.resize(name_number + 1);
  Output* output = by_name_number_[name_number];
  if (output == nullptr) {
    if (auto named = by_dos_name_.find(dos_name); named != by_dos_name_.end()) output = named->second;
  }
  if (output == nullptr) {
    std::size_t separator = dos_name.find_last_of("/\\");
    std::string_view name = separator == std::string::npos ? std::string_view(dos_name)
                                                            : std::string_view(dos_name).substr(separator + 1);
    DirectoryIndex& directory = IndexOf(separator == std::string::npos ? "" : dos_name.substr(0, separator + 1));
    std::string existing = directory.Find(name);
    struct stat st;
    if (!existing.empty() && stat(existing.c_str(), &st) == 0) {
      FileIdentity identity{st.st_dev, st.st_ino};
      if (identity == catalog_) return Failed(Selection::kOpenFailed, "is the catalog being split");
      if (auto same = by_identity_.find(identity); same != by_identity_.end()) output = same->second;
    }
    if (output == nullptr) {
      // Room first, so that a failure to make it leaves the file untouched.
      dos::Status room = SizeBlocks(outputs_.size() + 1);
      if (room.ok()) room = MakeRoom();
      if (!room.ok()) return Failed(Selection::kWriteFailed, ReasonText(room));
      auto started = std::make_unique<Output>();
      Selection selection = Start(dos_name, name, existing, directory, started.get());
      if (selection != Selection::kSelected) return selection;
      output = started.get();
      output->number = static_cast<std::uint32_t>(outputs_.size());
      outputs_.push_back(std::move(started));
    }
    by_dos_name_[dos_name] = output;
  }
  by_name_number_[name_number] = output;
  if (!output->file.is_open()) {
    Selection selection = Reopen(output);
    if (selection != Selection::kSelected) return selection;
  }
  output->last_use = ++uses_;
  selected_ = output;
  return Selection::kSelected;
}

DirectoryIndex& LibraryFileSet::IndexOf(const std::string& dos_directory) {
  auto [index, added] = directories_.try_emplace(dos_directory);
  if (added) index->second = std::make_unique<DirectoryIndex>(dos::MapPath(dos_directory));
  return *index->second;
}

LibraryFileSet::Selection LibraryFileSet::Start(const std::string& dos_name, std::string_view name,
                                                const std::string& host_path, DirectoryIndex& directory,
                                                Output* output) {
  // The journal is begun with the first library file, so that a catalog
  // without any needs no writable folder; it first rolls back a run that
  // never ended.
  if (!journal_.is_open()) {
    if (dos::Status status = dos::AppendJournal::Begin(journal_directory_, &journal_); !status.ok()) {
      return Failed(Selection::kOpenFailed, ReasonText(status));
    }
    // Every file the run writes is one it creates (a new file, or the new
    // version of an earlier one): removing it undoes the run.
    journal_.RecordCreatedEndsAhead();
  }
  struct stat st;
  if (host_path.empty()) {
    // Only a file that does not exist is created in place.
    output->write_path = dos_name;
    dos::MappedPath mapped = directory.Map(name);
    Selection selection = OpenWithRoom(output, [&] { return OpenNew(dos_name, mapped, &output->file); });
    if (selection != Selection::kSelected) return selection;
    directory.Add(name);
    if (fstat(output->file.descriptor(), &st) == 0) by_identity_[{st.st_dev, st.st_ino}] = output;
    return Selection::kSelected;
  }
  if (stat(host_path.c_str(), &st) != 0) return Failed(Selection::kOpenFailed, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) {
    return Failed(Selection::kOpenFailed, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
  }
  // Held open for its lock; opening it for writing refuses a file its owner
  // may not write.
  Selection selection = OpenWithRoom(
      output, [&] { return dos::File::OpenLocked(host_path, dos::Access::kWrite, &output->target); });
  if (selection != Selection::kSelected) return selection;
  output->target_path = RealPath(host_path);
  output->write_path = NewVersionPath(output->target_path);
  // In the folder the index lists (no link to elsewhere), the index maps
  // the new version's name too.
  std::string folder = DirectoryOf(output->target_path);
  bool listed = !directory.real_directory().empty() && folder == directory.real_directory();
  std::string new_name = output->write_path.substr(output->write_path.rfind('/') + 1);
  if (listed) {
    if (auto match = directory.Match(new_name)) output->write_path = (folder == "/" ? "" : folder) + "/" + *match;
  }
  dos::MappedPath mapped =
      listed ? dos::MappedPath{output->write_path, true} : dos::MapPath(output->write_path);
  selection = OpenWithRoom(output, [&] { return OpenNew(output->write_path, mapped, &output->file); });
  if (selection != Selection::kSelected) return selection;
  if (listed) directory.Add(output->write_path.substr(output->write_path.rfind('/') + 1));
  // The new version takes the place of the old one with its mode and owner.
  if (fchmod(output->file.descriptor(), st.st_mode & 07777) != 0) {}
  if (fchown(output->file.descriptor(), st.st_uid, st.st_gid) != 0) {}
  by_identity_[{st.st_dev, st.st_ino}] = output;
  return Selection::kSelected;
}

LibraryFileSet::Selection LibraryFileSet::Reopen(Output* output) {
  if (!output->target_path.empty() && !output->target.is_open()) {
    Selection selection = OpenWithRoom(output, [&] {
      return dos::File::OpenLocked(output->target_path, dos::Access::kWrite, &output->target);
    });
    if (selection != Selection::kSelected) return selection;
  }
  // This run wrote the file, so it ends after a whole line and holds no
  // Ctrl-Z: it is appended to as it stands, never made anew.
  return OpenWithRoom(output, [&] {
    bool created = false;
    dos::Status status = journal_.OpenTracked(output->write_path, &output->file, &created);
    // It was there when this run wrote it: one that has gone is not made anew.
    if (status.ok() && created) status = dos::Status{dos::kFileNotFound};
    return status;
  });
}

dos::Status LibraryFileSet::OpenNew(const std::string& dos_path, const dos::MappedPath& mapped, dos::File* file) {
  bool created = false;
  dos::Status status = journal_.OpenTracked(dos_path, mapped, file, &created);
  // One left by a run that ended before it was tracked starts empty.
  if (status.ok() && !created) status = file->Truncate(0);
  return status;
}

template <typename OpenFunction>
LibraryFileSet::Selection LibraryFileSet::OpenWithRoom(Output* output, OpenFunction&& open) {
  while (true) {
    dos::Status status = open();
    if (status.ok()) return Selection::kSelected;
    // The journal's record of a new file may fail as a write does.
    if (status.code == dos::kShortWrite || status.code == dos::kDiskWriteError) {
      return Failed(Selection::kWriteFailed, ReasonText(status));
    }
    if (status.code != dos::kTooManyOpenFiles) return Failed(Selection::kOpenFailed, ReasonText(status));
    Output* oldest = nullptr;
    for (const auto& candidate : outputs_) {
      if (candidate.get() == output || !(candidate->file.is_open() || candidate->target.is_open())) continue;
      if (oldest == nullptr || candidate->last_use < oldest->last_use) oldest = candidate.get();
    }
    if (oldest == nullptr) return Failed(Selection::kOpenFailed, ReasonText(status));
    if (dos::Status closed = CloseFiles(oldest); !closed.ok()) return Failed(Selection::kWriteFailed, ReasonText(closed));
  }
}

dos::Status LibraryFileSet::SizeBlocks(std::size_t libraries) {
  std::size_t size = BlockSizeFor(libraries);
  if (size >= block_size_) return {};
  dos::Status first_failure;
  for (const auto& output : outputs_) {
    if (output->pending == 0) continue;
    dos::Status status = WriteOut(output.get());
    if (first_failure.ok()) first_failure = status;
  }
  block_size_ = size;
  block_count_ = static_cast<std::uint32_t>(kBufferMemory / size);
  free_blocks_ = kNoBlock;
  untouched_blocks_ = 0;
  most_blocks_ = 0;
  return first_failure;
}

dos::Status LibraryFileSet::MakeRoom() {
  if (free_blocks_ != kNoBlock || untouched_blocks_ < block_count_) return {};
  while (by_blocks_[most_blocks_] == kNoBlock) --most_blocks_;
  return WriteOut(outputs_[by_blocks_[most_blocks_]].get());
}

void LibraryFileSet::CountBlocks(Output* output, std::uint32_t blocks) {
  const std::uint32_t number = output->number;
  if (alike_.size() <= number) alike_.resize(outputs_.size(), {kNoBlock, kNoBlock});
  auto& [previous, next] = alike_[number];
  if (output->blocks > 0) {
    if (previous != kNoBlock) alike_[previous].second = next;
    else by_blocks_[output->blocks] = next;
    if (next != kNoBlock) alike_[next].first = previous;
  }
  output->blocks = blocks;
  previous = next = kNoBlock;
  if (blocks == 0) return;
  next = by_blocks_[blocks];
  if (next != kNoBlock) alike_[next].first = number;
  by_blocks_[blocks] = number;
  most_blocks_ = std::max(most_blocks_, blocks);
}

dos::Status LibraryFileSet::Append(Output* output, std::string_view text) {
  while (!text.empty()) {
    std::size_t room = output->blocks * block_size_ - output->pending;
    if (room == 0) {
      if (free_blocks_ == kNoBlock && untouched_blocks_ == block_count_) {
        // Making room may write out this very file: look again.
        if (dos::Status status = MakeRoom(); !status.ok()) return status;
        continue;
      }
      if (pool_ == nullptr) {
        // Not zeroed: a block takes memory only once it is used.
        pool_.reset(new char[kBufferMemory]);
        next_block_.resize(kMostBlocks);
        by_blocks_.assign(kMostBlocks + 1, kNoBlock);
      }
      std::uint32_t block = free_blocks_;
      if (block != kNoBlock) free_blocks_ = next_block_[block];
      else block = untouched_blocks_++;
      next_block_[block] = kNoBlock;
      if (output->blocks == 0) output->first_block = block;
      else next_block_[output->last_block] = block;
      output->last_block = block;
      CountBlocks(output, output->blocks + 1);
      room = block_size_;
    }
    std::size_t part = std::min(room, text.size());
    std::memcpy(pool_.get() + std::size_t{output->last_block} * block_size_ + (block_size_ - room), text.data(),
                part);
    output->pending += part;
    text.remove_prefix(part);
  }
  return {};
}

dos::Status LibraryFileSet::WriteOut(Output* output, std::string_view more, std::string_view last) {
  struct iovec parts[kLargestPending / kSmallestBlock + 3];
  std::size_t count = 0;
  std::size_t left = output->pending;
  for (std::uint32_t block = output->first_block; left > 0; block = next_block_[block]) {
    std::size_t part = std::min(left, block_size_);
    parts[count++] = {pool_.get() + std::size_t{block} * block_size_, part};
    left -= part;
  }
  for (std::string_view text : {more, last}) {
    if (!text.empty()) parts[count++] = {const_cast<char*>(text.data()), text.size()};
  }
  dos::Status status = output->file.WriteAll(parts, count);
  if (!status.ok()) {
    output->failed = true;
    NoteFailedFile(*output);
  }
  if (output->blocks > 0) {
    next_block_[output->last_block] = free_blocks_;
    free_blocks_ = output->first_block;
    output->first_block = output->last_block = kNoBlock;
    CountBlocks(output, 0);
  }
  output->pending = 0;
  return status;
}

dos::Status LibraryFileSet::CloseFiles(Output* output) {
  dos::Status status;
  if (output->pending > 0) status = WriteOut(output);
  output->file.Close();
  output->target.Close();
  if (selected_ == output) selected_ = nullptr;
  return status;
}

dos::Status LibraryFileSet::PutInPlace(Output* output) {
  dos::Status status = output->file.Sync();
  if (status.ok() && ::rename(dos::MapPath(output->write_path).host_path.c_str(), output->target_path.c_str()) != 0) {
    status = dos::Status{dos::ErrorFromErrno(errno, true), errno};
  }
  if (!status.ok()) NoteFailedFile(*output);
  return status;
}

dos::Status LibraryFileSet::Finish(bool run_succeeded) {
  if (finished_) return {};
  finished_ = true;
  dos::Status first_failure;
  auto note = [&first_failure](dos::Status status) {
    if (first_failure.ok()) first_failure = status;
  };
  for (const auto& output : outputs_) {
    if (output->pending > 0) note(WriteOut(output.get()));
  }
  // Writing back to disk starts for every file at once, so that the syncs
  // below (and the journal's) mostly find it done, instead of waiting for
  // each file in turn.
  for (const auto& output : outputs_) {
    output->file.StartWriteBack();
  }
  // The files written in place are closed: the journal syncs them through
  // their names.
  for (const auto& output : outputs_) {
    if (output->target_path.empty()) CloseFiles(output.get());
  }
  // Only once every file is written do the new versions take the place of
  // the earlier files, so that a run that ends before leaves them all. They
  // are renamed while open, before the journal ends: it syncs them through
  // their descriptors, and a run that ends in between is rolled back for the
  // files not renamed yet. Those that cannot be open at once for want of
  // descriptors are renamed after the journal has ended.
  std::vector<Output*> renaming;
  std::vector<Output*> later;
  for (const auto& output : outputs_) {
    if (output->target_path.empty()) continue;
    if (output->failed) {
      // A new version that could not be written whole is dropped: the
      // earlier file stays as it was.
      CloseFiles(output.get());
      ::unlink(dos::MapPath(output->write_path).host_path.c_str());
      continue;
    }
    if (!output->file.is_open()) {
      bool created = false;
      dos::Status status = journal_.OpenTracked(output->write_path, &output->file, &created);
      if (!status.ok()) {
        later.push_back(output.get());
        continue;
      }
    }
    renaming.push_back(output.get());
  }
  // The journal needs a descriptor of its own to sync the closed files.
  if (!later.empty() && !renaming.empty()) {
    renaming.back()->file.Close();
    later.push_back(renaming.back());
    renaming.pop_back();
  }
  std::set<std::string> renamed_in;
  for (Output* output : renaming) {
    dos::Status placed = PutInPlace(output);
    if (placed.ok()) renamed_in.insert(DirectoryOf(output->target_path));
    note(placed);
  }
  if (journal_.is_open()) {
    if (run_succeeded && first_failure.ok()) note(journal_.Commit());
    journal_.Close();  // also after a failed Commit: the files stay as they are
  }
  for (const auto& output : outputs_) CloseFiles(output.get());
  for (Output* output : later) {
    dos::Status placed = dos::File::Open(output->write_path, dos::Access::kWrite, &output->file);
    if (placed.ok()) placed = PutInPlace(output);
    if (placed.ok()) renamed_in.insert(DirectoryOf(output->target_path));
    output->file.Close();
    note(placed);
  }
  for (const std::string& directory : renamed_in) SyncDirectory(directory);
  return first_failure;
}

dos::Status LibraryFileSet::WriteLine(std::string_view line) {
  if (selected_ == nullptr) return dos::Status{dos::kInvalidHandle};
  Output& output = *selected_;
  if (output.pending + line.size() + 2 >= kLargestPending) return WriteOut(&output, line, "\r\n");
  dos::Status status = Append(&output, line);
  return status.ok() ? Append(&output, "\r\n") : status;
}

dos::Status LibraryFileSet::Write(std::string_view text) {
  if (selected_ == nullptr) return dos::Status{dos::kInvalidHandle};
  Output& output = *selected_;
  // Long text goes straight to the file with what waits for it, sparing a
  // copy; short text is gathered, so that the file gets few, large writes.
  if (text.size() >= kDirectWrite || output.pending + text.size() >= kLargestPending) {
    return WriteOut(&output, text);
  }
  return Append(&output, text);
}
