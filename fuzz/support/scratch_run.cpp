/*
 * Runs a program's main inside a process-wide temporary directory and puts the surroundings back
 * afterwards. A ScratchRun must exist before files are written or RunMain is called, since
 * relative names resolve against the directory its constructor enters. Its destructor restores
 * standard output and the working directory, and empties the scratch directory but not the state
 * folder, which lasts until the process exits.
 */
#include "fuzz/support/scratch_run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fuzz {
namespace {

// The directory of this process, removed when the process ends normally.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "telvo-fuzz-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so the pattern holds the real path only after this
    // call.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const std::filesystem::path& ScratchPath() {
  // Made on first use and shared by later runs; an abort skips the destructor and leaves the
  // directory on disk.
  static const ScratchDirectory directory;
  return directory.path();
}

// The state folder (undo journals) of the process: its own, never the home's.
const std::filesystem::path& StatePath() {
  static const ScratchDirectory directory;
  return directory.path();
}

}  // namespace

ScratchRun::ScratchRun() {
  const std::filesystem::path& path = ScratchPath();
  setenv("XDG_STATE_HOME", StatePath().c_str(), 1);
  saved_directory_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (saved_directory_ < 0 || chdir(path.c_str()) != 0) std::abort();
  // Text buffered earlier must leave before the descriptor changes, or it would go to /dev/null.
  std::fflush(stdout);
  saved_stdout_ = dup(STDOUT_FILENO);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_stdout_ < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0) std::abort();
  close(null);
}

ScratchRun::~ScratchRun() {
  // The program's buffered lines must drain into /dev/null before the real output returns.
  std::fflush(stdout);
  dup2(saved_stdout_, STDOUT_FILENO);
  close(saved_stdout_);
  // The next run starts from an empty directory.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(ScratchPath(), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
  if (fchdir(saved_directory_) != 0) std::abort();
  close(saved_directory_);
}

std::string ScratchRun::StateHome() const { return StatePath().string(); }

void ScratchRun::WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also shows here, because writing to an unopened stream fails.
  if (!file) std::abort();
}

bool ScratchRun::ReadFile(const std::string& name, std::string* bytes) const {
  std::ifstream file(name, std::ios::binary);
  if (!file) return false;
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

int RunMain(int (*program_main)(int, char**), const std::vector<std::string>& words) {
  // argv needs writable strings that outlive the call; two words give argc 2 and a null argv[2].
  std::vector<std::string> copies(words);
  std::vector<char*> argv;
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  return program_main(static_cast<int>(copies.size()), argv.data());
}

std::vector<std::string_view> SplitFiles(std::string_view input, std::size_t count) {
  std::vector<std::string_view> files;
  // With count 3 and one separator, two views come back; empty input still gives one empty file.
  // The views point into the caller's bytes.
  while (files.size() + 1 < count) {
    std::size_t at = input.find(kFileSeparator);
    if (at == std::string_view::npos) break;
    files.push_back(input.substr(0, at));
    input.remove_prefix(at + kFileSeparator.size());
  }
  files.push_back(input);
  return files;
}

}  // namespace fuzz
