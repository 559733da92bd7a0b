#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Files opened by DOS path name, with results in DOS error numbers.

namespace dos {

// The outcome of a file operation: 0, or the DOS error number.
struct Status {
  int code = 0;
  bool ok() const { return code == 0; }
};

// Makes a file-size limit (ulimit -f) show as a short write, as a full disk
// does, instead of ending the program. Called once at the start of a program
// that writes files.
void TreatFileSizeLimitAsDiskFull();

// File attribute bits as DOS reports them.
constexpr std::uint8_t kAttributeReadOnly = 0x01;
constexpr std::uint8_t kAttributeVolumeLabel = 0x08;
constexpr std::uint8_t kAttributeDirectory = 0x10;
constexpr std::uint8_t kAttributeArchive = 0x20;

// The DOS attributes of an existing file or directory. A file whose owner may
// not write it is read-only.
Status GetAttributes(std::string_view dos_path, std::uint8_t* attributes);

enum class Access { kRead, kWrite, kReadWrite };

// An open file. Move-only; closes itself, ignoring failures, like every
// program's close.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens an existing file. Writing a read-only file is access denied (5),
  // whoever runs the program; a directory is never a file (5 as well).
  static Status Open(std::string_view dos_path, Access access, File* file);
  // Creates a file for reading and writing, emptying an existing one. An
  // existing read-only file is access denied (5).
  static Status Create(std::string_view dos_path, File* file);

  // Reads up to `size` bytes; `*got` is 0 at the end of the file.
  Status Read(void* buffer, std::size_t size, std::size_t* got);
  // Writes `size` bytes. A full disk or a file-size limit is not an error: it
  // shows as `*written` below `size`, as on DOS.
  Status Write(const void* buffer, std::size_t size, std::size_t* written);
  // Writes all of `data`, turning a short write into error 160.
  Status WriteAll(std::string_view data);
  Status Seek(std::uint64_t position);
  Status SeekToEnd(std::uint64_t* position);
  Status Position(std::uint64_t* position) const;
  Status Size(std::uint64_t* size) const;
  Status Truncate(std::uint64_t size);
  Status Sync();
  void Close();

  bool is_open() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  const std::string& host_path() const { return host_path_; }

 private:
  friend class ReplacementFile;
  File(int fd, std::string host_path) : fd_(fd), host_path_(std::move(host_path)) {}
  int fd_ = -1;
  std::string host_path_;
};

// A new version of a file, written beside it under a temporary name and put in
// place only by Commit, so that a failure at any point leaves the old file
// exactly as it was. Without Commit the temporary file is removed.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ~ReplacementFile();

  // Starts the new version of `dos_path`. A read-only target is access
  // denied (5); a missing directory is path not found (3).
  static Status Begin(std::string_view dos_path, ReplacementFile* replacement);
  File& file() { return file_; }
  // Flushes the new version to disk and renames it over the target.
  Status Commit();
  // Drops the new version, leaving the target untouched.
  void Abandon();

 private:
  File file_;
  std::string temporary_path_;
  std::string target_path_;
};

}  // namespace dos
