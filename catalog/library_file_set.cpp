#include "catalog/library_file_set.h"

#include <algorithm>
#include <cstring>

#include "common/diagnostic.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"

LibraryFileSet::LibraryFileSet(const dos::File& catalog, std::string journal_directory)
    : journal_directory_(std::move(journal_directory)) {
  catalog.Identity(&catalog_);
}

LibraryFileSet::~LibraryFileSet() { Finish(); }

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
    dos::FolderIndex& directory = IndexOf(separator == std::string::npos ? "" : dos_name.substr(0, separator + 1));
    std::string existing = directory.Find(name);
    dos::FileIdentity identity;
    if (!existing.empty() && dos::IdentityOfPath(existing, &identity).ok()) {
      if (identity.SameFileAs(catalog_)) return Failed(Selection::kOpenFailed, "is the catalog being split");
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
      not_written_.push_back(output);
    }
    by_dos_name_[dos_name] = output;
  }
  by_name_number_[name_number] = output;
  if (!Writer(*output).is_open()) {
    Selection selection = Reopen(output);
    if (selection != Selection::kSelected) return selection;
  }
  output->last_use = ++uses_;
  selected_ = output;
  return Selection::kSelected;
}

dos::FolderIndex& LibraryFileSet::IndexOf(const std::string& dos_directory) {
  auto [index, added] = directories_.try_emplace(dos_directory);
  if (added) index->second = std::make_unique<dos::FolderIndex>(dos::MapPath(dos_directory));
  return *index->second;
}

LibraryFileSet::Selection LibraryFileSet::Start(const std::string& dos_name, std::string_view name,
                                                const std::string& host_path, dos::FolderIndex& directory,
                                                Output* output) {
  // The journal is begun with the first library file, so that a catalog
  // without any needs no writable folder; it first rolls back (or forward) a
  // run that never ended.
  if (!files_.is_open()) {
    if (dos::Status status = files_.Begin(journal_directory_); !status.ok()) {
      return Failed(Selection::kOpenFailed, ReasonText(status));
    }
    // Every file the run writes is one it creates (a new file, or the new
    // version of an earlier one): removing it undoes the run.
    files_.journal().RecordCreatedEndsAhead();
  }
  dos::FileIdentity identity;
  output->replacing = !host_path.empty();
  output->write_back = WriteBackPacer(&Writer(*output));
  if (!output->replacing) {
    // Only a file that does not exist is created in place.
    output->write_path = dos_name;
    dos::MappedPath mapped = directory.Map(name);
    bool identified = false;
    Selection selection = OpenWithRoom(
        output, [&] { return OpenNew(dos_name, mapped, directory, &output->file, &identity, &identified); });
    if (selection != Selection::kSelected) return selection;
    directory.Add(name);
    if (identified) by_identity_[identity] = output;
    return Selection::kSelected;
  }
  // A new version beside the earlier run's file (through a link: beside its
  // target), which takes its place when the run ends; the earlier file is
  // held open for its lock meanwhile. A file its owner may not write is
  // refused.
  Selection selection = OpenWithRoom(
      output, [&] { return dos::ReplacementFile::Begin(host_path, &files_, &output->replacement); });
  if (selection != Selection::kSelected) return selection;
  if (output->replacement.target().Identity(&identity).ok()) by_identity_[identity] = output;
  return Selection::kSelected;
}

LibraryFileSet::Selection LibraryFileSet::Reopen(Output* output) {
  if (output->replacing) return OpenWithRoom(output, [&] { return output->replacement.Resume(); });
  // This run wrote the file, so it ends after a whole line and holds no
  // Ctrl-Z: it is appended to as it stands, never made anew.
  return OpenWithRoom(output, [&] {
    bool created = false;
    dos::Status status = files_.journal().OpenTracked(output->write_path, &output->file, &created);
    // It was there when this run wrote it: one that has gone is not made anew.
    if (status.ok() && created) status = dos::Status{dos::kFileNotFound};
    return status;
  });
}

dos::Status LibraryFileSet::OpenNew(const std::string& dos_path, const dos::MappedPath& mapped,
                                    const dos::FolderIndex& directory, dos::File* file, dos::FileIdentity* identity,
                                    bool* identified) {
  // The folder's index holds no such name: the file is made in the folder
  // directly, its identity taken once. A name that is there after all takes
  // the general way.
  const std::string& folder = directory.real_directory();
  if (mapped.directory_found && !folder.empty()) {
    std::size_t slash = mapped.host_path.rfind('/');
    std::string name = slash == std::string::npos ? mapped.host_path : mapped.host_path.substr(slash + 1);
    dos::Status status = files_.journal().CreateTracked(folder, name, mapped.host_path, file, identity);
    *identified = status.ok();
    if (status.code != dos::kFileExists) return status;
  }
  bool created = false;
  dos::Status status = files_.journal().OpenTracked(dos_path, mapped, file, &created);
  // One left by a run that ended before it was tracked starts empty.
  if (status.ok() && !created) status = file->Truncate(0);
  if (status.ok()) *identified = file->Identity(identity).ok();
  return status;
}

bool LibraryFileSet::HoldsDescriptors(Output& output) {
  return output.file.is_open() || output.replacement.file().is_open() || output.replacement.target().is_open();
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
      if (candidate.get() == output || !HoldsDescriptors(*candidate)) continue;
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
    dos::Status status = WriteOut(output.get(), Amount::kAll);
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
  // A file written up to an aligned end may keep its last block: until one
  // is free, the file that holds the most then is written too.
  while (free_blocks_ == kNoBlock && untouched_blocks_ == block_count_) {
    while (by_blocks_[most_blocks_] == kNoBlock) --most_blocks_;
    if (dos::Status status = Flush(outputs_[by_blocks_[most_blocks_]].get()); !status.ok()) return status;
  }
  return {};
}

dos::Status LibraryFileSet::Flush(Output* output, std::string_view more) {
  if (output->written) return WriteOut(output, Amount::kToAlignedEnd, more);
  dos::Status first_failure;
  for (Output* waiting : not_written_) {
    if (waiting == output || waiting->written || waiting->pending == 0) continue;
    dos::Status status = WriteOut(waiting, Amount::kToAlignedEnd);
    if (first_failure.ok()) first_failure = status;
  }
  not_written_.clear();
  dos::Status status = WriteOut(output, Amount::kToAlignedEnd, more);
  return first_failure.ok() ? status : first_failure;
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
    std::size_t room = output->blocks * block_size_ - output->first_offset - output->pending;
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

std::size_t LibraryFileSet::HeldBack(std::uint64_t end, std::size_t size, std::size_t largest_unit) {
  // The largest power of two up to half the text, and no smaller than a page.
  std::size_t unit = kLargestAlignment;
  while (unit > largest_unit && unit >= kPage) unit /= 2;
  while (unit > kPage && unit * 2 > size) unit /= 2;
  if (unit < kPage || unit * 2 > size) return 0;
  return static_cast<std::size_t>((end + size) % unit);
}

dos::Status LibraryFileSet::WriteOut(Output* output, Amount amount, std::string_view more) {
  std::size_t keep = 0;
  if (amount == Amount::kToAlignedEnd) {
    // What is held back waits in the pool: at most half a file's share.
    keep = HeldBack(output->end, output->pending + more.size(), kBufferMemory / 2 / outputs_.size());
    // Held back from the text waiting, or else from `more`, never from both.
    if (!more.empty() && keep > more.size()) keep = 0;
  }
  const std::size_t taken = more.empty() ? output->pending - keep : output->pending;
  const std::string_view more_taken = more.substr(0, more.size() - (more.empty() ? 0 : keep));
  struct iovec parts[kMostPending / kSmallestBlock + 3];
  std::size_t count = 0;
  std::size_t left = taken;
  std::size_t offset = output->first_offset;
  for (std::uint32_t block = output->first_block; left > 0; block = next_block_[block]) {
    std::size_t part = std::min(left, block_size_ - offset);
    parts[count++] = {pool_.get() + std::size_t{block} * block_size_ + offset, part};
    left -= part;
    offset = 0;
  }
  if (!more_taken.empty()) parts[count++] = {const_cast<char*>(more_taken.data()), more_taken.size()};
  dos::Status status = Writer(*output).WriteAll(parts, count);
  output->written = true;
  if (status.ok()) {
    output->end += taken + more_taken.size();
    output->write_back.Wrote(taken + more_taken.size());
  } else {
    // Nothing more goes to the file: what it held back is dropped with it.
    output->failed = true;
    NoteFailedFile(*output);
  }
  FreeWritten(output, status.ok() ? taken : output->pending);
  // The end of `more` held back waits in the pool.
  if (status.ok() && more_taken.size() < more.size()) status = Append(output, more.substr(more_taken.size()));
  return status;
}

void LibraryFileSet::FreeWritten(Output* output, std::size_t written) {
  if (output->blocks == 0) return;
  if (written == output->pending) {
    next_block_[output->last_block] = free_blocks_;
    free_blocks_ = output->first_block;
    output->first_block = output->last_block = kNoBlock;
    output->first_offset = 0;
    output->pending = 0;
    CountBlocks(output, 0);
    return;
  }
  // The blocks written whole go back; the text left starts in the next.
  std::size_t through = output->first_offset + written;
  std::uint32_t freed = 0;
  while (through >= block_size_) {
    std::uint32_t block = output->first_block;
    output->first_block = next_block_[block];
    next_block_[block] = free_blocks_;
    free_blocks_ = block;
    through -= block_size_;
    ++freed;
  }
  output->first_offset = static_cast<std::uint32_t>(through);
  output->pending -= written;
  CountBlocks(output, output->blocks - freed);
}

dos::Status LibraryFileSet::CloseFiles(Output* output) {
  dos::Status status;
  if (output->pending > 0) status = WriteOut(output, Amount::kAll);
  output->file.Close();
  output->replacement.Suspend();
  if (selected_ == output) selected_ = nullptr;
  return status;
}

dos::Status LibraryFileSet::Finish() {
  if (finished_) return {};
  finished_ = true;
  dos::Status first_failure;
  auto note = [&first_failure](dos::Status status) {
    if (first_failure.ok()) first_failure = status;
  };
  for (const auto& output : outputs_) {
    if (output->pending > 0) note(WriteOut(output.get(), Amount::kAll));
  }
  // A new version that could not be written whole is dropped: the earlier
  // file stays as it was.
  for (const auto& output : outputs_) {
    if (output->replacing && output->failed) output->replacement.Abandon();
  }
  // The files are closed (the commit syncs them through their names, so
  // that a low limit of open files leaves it room); the earlier files stay
  // open, locked, until their new versions are in place.
  for (const auto& output : outputs_) Writer(*output).Close();
  // The set commits as one: every file synced (those closed for want of
  // descriptors through their names), then the new versions take the place
  // of the earlier files together, so that a run that ends before leaves
  // them all and one that ends during the renames is completed by the next.
  // A failed run still puts in place what it wrote whole, so that each file
  // holds every line given to it before the failure.
  if (files_.is_open()) note(files_.Commit());
  for (const auto& output : outputs_) {
    output->file.Close();
    output->replacement.Abandon();  // only the lock is left to release
  }
  files_.Abandon();
  return first_failure;
}

dos::Status LibraryFileSet::WriteLine(std::string_view line) {
  if (selected_ == nullptr) return dos::Status{dos::kInvalidHandle};
  Output& output = *selected_;
  dos::Status status = Append(&output, line);
  if (status.ok()) status = Append(&output, "\r\n");
  if (status.ok() && output.pending >= kLargestPending) status = Flush(&output);
  return status;
}

dos::Status LibraryFileSet::Write(std::string_view text) {
  if (selected_ == nullptr) return dos::Status{dos::kInvalidHandle};
  Output& output = *selected_;
  // Long text goes straight to the file with what waits for it, sparing a
  // copy; short text is gathered, so that the file gets few, large writes.
  if (text.size() >= kDirectWrite && (output.written || output.pending + text.size() >= kLargestPending)) {
    return Flush(&output, text);
  }
  dos::Status status = Append(&output, text);
  if (status.ok() && output.pending >= kLargestPending) status = Flush(&output);
  return status;
}
