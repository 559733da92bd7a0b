/*
 * Drives a private tmux server, with each tmux command run as a separate process through Run. The
 * pane's script and the test meet in two ways: tmux wait-for channels order the start, and files
 * in `files_` carry the process id, exit status, output and bells back. The constructor returns
 * with the screen painted and the script held at its "go" channel. Go releases the command, after
 * which the other methods poll the files or ask tmux for the screen.
 */
#include "testkit/tmux_pane.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace testkit {

namespace {

// Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

bool HaveProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    if (access((directory + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

TmuxPane::TmuxPane(const std::string& command, const TmuxOptions& options) {
  static std::atomic<int> panes{0};
  // Process id and counter together keep the servers of parallel test programs and of several
  // panes apart.
  socket_ = "testkit-" + std::to_string(getpid()) + "-" + std::to_string(panes++);
  std::string tmux = "tmux -L " + socket_;
  std::string directory = options.working_directory.empty() ? files_.path() : options.working_directory;
  // The outer shell silences itself after saving the terminal as descriptors 3 and 4; the inner
  // one takes it back, writes its own id and execs, so that id stays valid for the command. The
  // status is written under another name and then moved, so WaitDone cannot see a half-written
  // file. The final sleep keeps the pane open for captures after the command ends.
  std::string script =
      "stty -echo\n"  // keys sent ahead are not echoed over the painted screen
      + options.paint + tmux + " wait-for -S painted\n" + tmux + " wait-for go\n" +
      // The shell's own note of a child ended by a signal is no part of the screen.
      "exec 3>&2 4>&1 2>/dev/null 1>/dev/null\n" +
      "sh -c 'exec 2>&3 1>&4 3>&- 4>&-; echo $$ > \"$0\"; exec sh \"$1\"' " + Quote(File("pid")) + " " +
      Quote(File("command.sh")) + "\n" +
      "echo $? > " + Quote(File("status.new")) + "\n" + "mv " + Quote(File("status.new")) + " " +
      Quote(File("status")) + "\n" + tmux + " wait-for -S done\n" + "exec sleep 1000\n";
  WriteFile(File("pane.sh"), script);
  WriteFile(File("command.sh"), "cd " + Quote(directory) + " || exit 126\nTERM=" + Quote(options.term) +
                                    "\nexport TERM\nexec " + command + "\n");
  // The empty configuration keeps the user's own tmux settings out. On a bell the screen is saved
  // before the line is added to "bells", so a test that sees the bell counted can read its screen.
  // The output pipe is requested before Go can release the command.
  Tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(options.width), "-y",
        std::to_string(options.height), "sh " + Quote(File("pane.sh")), ";", "set", "-g", "escape-time", "10", ";",
        "set", "-g", "monitor-bell", "on", ";", "set", "-g", "bell-action", "any", ";", "set", "-g", "visual-bell",
        "off", ";", "set-hook", "-g", "alert-bell",
        "capture-pane -e -b bellscreen ; save-buffer -b bellscreen " + Quote(File("bell.screen")) +
            " ; run-shell \"echo bell >> " + File("bells") + "\"",
        ";", "pipe-pane", "-o", "cat >> " + Quote(File("output"))});
  // tmux remembers a signal sent before anyone waits, so the script may get here first.
  Tmux({"wait-for", "painted"});
  // tmux may still be reading the last of the painting.
  WaitFor([&] {
    painted_screen = Capture();
    painted_cursor = Cursor();
    return painted_screen.find(options.painted_mark) != std::string::npos;
  });
}

// The server is stopped before `files_` is destroyed, since members go after the destructor's
// body.
TmuxPane::~TmuxPane() { Tmux({"kill-server"}); }

RunResult TmuxPane::Tmux(const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"-u", "-L", socket_};
  all.insert(all.end(), arguments.begin(), arguments.end());
  RunOptions options;
  options.environment["LANG"] = "C.UTF-8";
  options.environment["TMUX"] = std::nullopt;  // a server of our own, also when the tests run in tmux
  options.timeout_seconds = 40;
  // Run does not search the PATH, so env is started to find tmux there.
  return Run("/usr/bin/env", [&] {
    std::vector<std::string> command = {"tmux"};
    command.insert(command.end(), all.begin(), all.end());
    return command;
  }(), options);
}

void TmuxPane::Go() { Tmux({"wait-for", "-S", "go"}); }

bool TmuxPane::WaitDone(int seconds) {
  return WaitFor([&] { return ReadFile(File("status")).has_value(); }, seconds);
}

int TmuxPane::Status() {
  std::optional<std::string> status = ReadFile(File("status"));
  return status ? std::atoi(status->c_str()) : -1;
}

pid_t TmuxPane::Pid() {
  std::optional<std::string> pid;
  // The shell creates the file before echo fills it, so an empty one is not yet an answer.
  WaitFor([&] { return (pid = ReadFile(File("pid"))) && !pid->empty(); });
  return pid ? static_cast<pid_t>(std::atoi(pid->c_str())) : -1;
}

std::string TmuxPane::Capture(bool escapes) {
  std::vector<std::string> arguments = {"capture-pane", "-p"};
  if (escapes) arguments.push_back("-e");
  return Tmux(arguments).stdout_bytes;
}

std::string TmuxPane::Cursor() {
  return Tmux({"display", "-p", "#{cursor_x},#{cursor_y},#{cursor_flag},#{alternate_on}"}).stdout_bytes;
}

void TmuxPane::Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  Tmux(arguments);
}

void TmuxPane::Bytes(const std::string& bytes) {
  std::vector<std::string> arguments = {"send-keys", "-H"};
  // Each byte becomes one hexadecimal argument: an escape sequence "\x1b[A" is sent as 1b 5b 41.
  for (unsigned char byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    arguments.push_back(hex);
  }
  Tmux(arguments);
}

std::string TmuxPane::Output() { return ReadFile(File("output")).value_or(""); }

int TmuxPane::Bells() {
  std::string bells = ReadFile(File("bells")).value_or("");
  int count = 0;
  for (char c : bells) count += c == '\n';
  return count;
}

bool TmuxPane::WaitForBell(int seconds) {
  return WaitFor([&] { return Bells() > 0; }, seconds);
}

std::string TmuxPane::ScreenAtBell() { return ReadFile(File("bell.screen")).value_or(""); }

bool TmuxPane::WaitFor(const std::function<bool()>& done, int seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look catches a condition that came true during the final sleep, and gives `seconds`
  // of 0 a single check.
  return done();
}

}  // namespace testkit
