/*
 * Starts a program with fork and execve and keeps hold of its process id, its input pipe and, once
 * it has ended, its wait status. The constructor prepares environment, arguments and pipe, then
 * forks; the other methods act on what it left. Running and Wait both reap the child and store the
 * status, so a process is reaped once and later calls answer from the stored value. When the start
 * failed, the process id is not positive and the methods treat the program as not running.
 */
#include "testkit/started_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

extern char** environ;

namespace testkit {

std::vector<std::string> EnvironmentWith(const std::map<std::string, std::optional<std::string>>& changes) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    std::size_t equals = text.find('=');
    // Splits at the first '=', so "A=b=c" gives the name A and the value "b=c"; an entry without
    // '=' is dropped.
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::vector<std::string> strings;
  for (const auto& [name, value] : variables) strings.push_back(name + "=" + value);
  return strings;
}

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const StartOptions& options) {
  // Everything the child needs is made before the fork (a child of a
  // threaded process may not allocate before exec).
  std::vector<std::string> environment = EnvironmentWith(options.environment);
  std::vector<char*> envp;
  // These pointers reach into the strings of `environment`, which must stay unchanged until execve
  // has used them.
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int input[2] = {-1, -1};
  if (options.piped_input && pipe2(input, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  const char* output = options.output_file.empty() ? "/dev/null" : options.output_file.c_str();
  pid_ = fork();
  if (pid_ == 0) {
    int in = options.piped_input ? input[0] : open("/dev/null", O_RDONLY);
    int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(126);
    // The copies on 0, 1 and 2 survive execve while the O_CLOEXEC originals close; were the child
    // to keep the pipe's write end, it would never see the end of its own input.
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (pid_ < 0) ADD_FAILURE() << "fork failed";
  if (options.piped_input) {
    close(input[0]);
    input_ = input[1];
    signal(SIGPIPE, SIG_IGN);  // a program that ended makes Feed fail, not the test
  }
}

StartedProgram::~StartedProgram() {
  CloseInput();
  if (pid_ > 0 && Running()) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

void StartedProgram::Signal(int signal_number) {
  // An ended program not yet waited for takes the signal without effect.
  if (pid_ > 0 && !status_) {
    // Without a stored status the child has not been reaped, so its process id cannot have passed
    // to another process.
    EXPECT_EQ(kill(pid_, signal_number), 0) << "kill " << signal_number;
  }
}

bool StartedProgram::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    if (input_ < 0) return false;
    ssize_t n = write(input_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A pipe may take only part of the bytes, so the loop goes on with the rest.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void StartedProgram::CloseInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

bool StartedProgram::Running() {
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child runs and its process id once it has ended, which
  // also reaps it.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  status_ = status;
  return false;
}

int StartedProgram::Wait() {
  if (pid_ > 0 && !status_) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
  }
  return status_.value_or(-1);
}

std::optional<int> StartedProgram::WaitFor(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running()) {
    // Running is asked before the clock, so a program that has ended is reported even with a
    // timeout of zero.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

}  // namespace testkit
