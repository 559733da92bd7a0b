#pragma once

// For the address book tests that interrupt a run from outside: start a
// program in the background, and how long one run takes.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace addrbook_test {

// Starts `program` with `arguments` in `directory`, its standard output
// thrown away; returns its process id.
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& directory) {
  pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return child;
}

// Waits for the program to end; its wait status.
inline int WaitFor(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// How long one run of `program` takes on `files` in a fresh directory.
inline std::chrono::microseconds RunTime(const std::string& program, const std::vector<std::string>& arguments,
                                         const std::map<std::string, std::string>& files) {
  testkit::TempDir dir;
  for (const auto& [name, bytes] : files) testkit::WriteFile(dir / name, bytes);
  auto start = std::chrono::steady_clock::now();
  testkit::Run(program, arguments, {.working_directory = dir.path()});
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace addrbook_test
