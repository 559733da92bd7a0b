#pragma once

// What every harness needs around one run of a program's logic: a private
// directory entered for the run and emptied after it, a private state folder
// ($XDG_STATE_HOME, where the undo journals go), and standard output sent
// nowhere while the program writes its lines.

#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

class ScratchRun {
 public:
  ScratchRun();
  ~ScratchRun();
  ScratchRun(const ScratchRun&) = delete;
  ScratchRun& operator=(const ScratchRun&) = delete;

  // Creates `name` in the directory with exactly these bytes.
  void WriteFile(const std::string& name, std::string_view bytes);
  // The bytes of `name`, or nothing when it is absent.
  bool ReadFile(const std::string& name, std::string* bytes) const;
  // The process's own state folder.
  std::string StateHome() const;

 private:
  int saved_directory_ = -1;
  int saved_stdout_ = -1;
};

// Calls `program_main` as the shell would call the program named by the
// first word.
int RunMain(int (*program_main)(int, char**), const std::vector<std::string>& words);

// One input split into files at kFileSeparator: the first `count - 1` files
// end at a separator, the last takes the rest. Files the input does not reach
// are absent (fewer parts are returned).
inline constexpr std::string_view kFileSeparator = "\n==> next file <==\n";
std::vector<std::string_view> SplitFiles(std::string_view input, std::size_t count);

}  // namespace fuzz
