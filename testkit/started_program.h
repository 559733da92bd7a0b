#pragma once

// A program run in the background, for tests that act on it while it runs:
// signal it, feed its input bit by bit, wait for it with a bound.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// The process's environment with `changes` made (an empty optional removes
// the variable), as NAME=VALUE strings for execve.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::optional<std::string>>& changes);

struct StartOptions {
  std::string working_directory;
  // Variables added to (or, with an empty optional, removed from) the environment.
  std::map<std::string, std::optional<std::string>> environment;
  // Standard input from a pipe that Feed writes to; else from /dev/null.
  bool piped_input = false;
  // Where standard output and standard error go; /dev/null when empty.
  std::string output_file;
};

class StartedProgram {
 public:
  StartedProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const StartOptions& options = {});
  // A program still running is killed (SIGKILL) and waited for.
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal_number);
  // Writes all of `bytes` to its standard input (piped_input); false when
  // the pipe is closed.
  bool Feed(std::string_view bytes);
  void CloseInput();
  // False once it has ended.
  bool Running();
  // Waits until it ends; its wait status (WIFEXITED, WTERMSIG, ...).
  int Wait();
  // The wait status, or nothing when it is still running after `timeout`.
  std::optional<int> WaitFor(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::optional<int> status_;
};

}  // namespace testkit
