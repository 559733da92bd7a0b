#include "catalog/library_file_set.h"

#include <sys/stat.h>

#include <cstring>

#include "common/dos_text_file.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"

LibraryFileSet::LibraryFileSet(const dos::File& catalog, std::size_t max_open_files)
    : max_open_files_(max_open_files < 1 ? 1 : max_open_files) {
  struct stat st;
  if (fstat(catalog.descriptor(), &st) == 0) catalog_ = {st.st_dev, st.st_ino};
}

// Whatever is still buffered when a run ends early is written out too, so
// each file holds every line that was given to it before the failure.
LibraryFileSet::~LibraryFileSet() { Finish(); }

LibraryFileSet::Selection LibraryFileSet::Select(const std::string& dos_name) {
  Output* output = nullptr;
  if (auto named = by_dos_name_.find(dos_name); named != by_dos_name_.end()) {
    output = named->second;
  } else {
    struct stat st;
    if (stat(dos::MapPath(dos_name).host_path.c_str(), &st) == 0) {
      FileIdentity existing{st.st_dev, st.st_ino};
      if (existing == catalog_) return Selection::kOpenFailed;
      if (auto same = by_identity_.find(existing); same != by_identity_.end()) output = same->second;
    }
    if (output == nullptr) {
      auto created = std::make_unique<Output>();
      created->dos_name = dos_name;
      Selection opened = Open(created.get(), true);
      if (opened != Selection::kSelected) return opened;
      output = created.get();
      outputs_.push_back(std::move(created));
    }
    by_dos_name_[dos_name] = output;
  }
  if (!output->file.is_open()) {
    Selection opened = Open(output, false);
    if (opened != Selection::kSelected) return opened;
  }
  output->last_use = ++uses_;
  selected_ = output;
  return Selection::kSelected;
}

LibraryFileSet::Selection LibraryFileSet::Open(Output* output, bool first_use) {
  if (!MakeRoom().ok()) return Selection::kWriteFailed;
  dos::File file;
  dos::Status status{dos::kFileNotFound};
  if (!first_use) {
    status = dos::File::Open(output->dos_name, dos::Access::kReadWrite, &file);
    if (status.ok()) status = PrepareAppend(&file);
  }
  // A file that cannot be opened for appending is made anew.
  if (!status.ok()) status = dos::File::Create(output->dos_name, &file);
  if (!status.ok()) return Selection::kOpenFailed;
  struct stat st;
  if (fstat(file.descriptor(), &st) == 0) by_identity_[{st.st_dev, st.st_ino}] = output;
  output->file = std::move(file);
  if (!output->buffer) output->buffer = std::make_unique<char[]>(kBufferSize);
  output->buffered = 0;
  ++open_files_;
  return Selection::kSelected;
}

dos::Status LibraryFileSet::WriteOut(Output* output) {
  if (output->buffered == 0) return {};
  std::string_view text(output->buffer.get(), output->buffered);
  output->buffered = 0;
  return output->file.WriteAll(text);
}

dos::Status LibraryFileSet::Close(Output* output) {
  if (!output->file.is_open()) return {};
  dos::Status status = WriteOut(output);
  output->file.Close();
  output->buffer.reset();
  --open_files_;
  if (selected_ == output) selected_ = nullptr;
  return status;
}

dos::Status LibraryFileSet::MakeRoom() {
  if (open_files_ < max_open_files_) return {};
  Output* oldest = nullptr;
  for (const auto& output : outputs_) {
    if (output->file.is_open() && (oldest == nullptr || output->last_use < oldest->last_use)) oldest = output.get();
  }
  return oldest != nullptr ? Close(oldest) : dos::Status{};
}

dos::Status LibraryFileSet::WriteLine(std::string_view line) {
  if (selected_ == nullptr) return dos::Status{dos::kInvalidHandle};
  Output& output = *selected_;
  if (output.buffered + line.size() + 2 > kBufferSize) {
    dos::Status status = Write(line);
    return status.ok() ? Write("\r\n") : status;
  }
  std::memcpy(output.buffer.get() + output.buffered, line.data(), line.size());
  output.buffered += line.size();
  output.buffer[output.buffered++] = '\r';
  output.buffer[output.buffered++] = '\n';
  return {};
}

dos::Status LibraryFileSet::Write(std::string_view text) {
  if (selected_ == nullptr) return dos::Status{dos::kInvalidHandle};
  Output& output = *selected_;
  // Long text goes straight to the file, sparing a copy; short text is
  // gathered so that the file gets few, large writes.
  if (output.buffered + text.size() > kBufferSize || text.size() >= kDirectWrite) {
    dos::Status status = WriteOut(&output);
    if (!status.ok()) return status;
    if (text.size() >= kDirectWrite) return output.file.WriteAll(text);
  }
  std::memcpy(output.buffer.get() + output.buffered, text.data(), text.size());
  output.buffered += text.size();
  return {};
}

dos::Status LibraryFileSet::Finish() {
  dos::Status first_failure;
  for (const auto& output : outputs_) {
    dos::Status status = Close(output.get());
    if (first_failure.ok()) first_failure = status;
  }
  return first_failure;
}
