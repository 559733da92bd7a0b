#include "platform/screen/terminal_guard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace screen {
namespace {

// A pseudo-terminal whose far end a child process takes over.
struct Pty {
  Pty() { EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    close(master);
    close(slave);
  }
  // What the child wrote, read until `wanted` appears or five seconds pass
  // (a loaded machine may leave the child unscheduled for a while).
  std::string ReadUntil(const std::string& wanted) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (got.find(wanted) == std::string::npos && Clock::now() < deadline) {
      pollfd entry{master, POLLIN, 0};
      if (poll(&entry, 1, 50) <= 0) continue;
      char bytes[256];
      ssize_t n = read(master, bytes, sizeof bytes);
      if (n > 0) got.append(bytes, static_cast<std::size_t>(n));
    }
    std::string all = got;
    got.clear();
    return all;
  }
  bool Echoes() const {
    termios modes{};
    tcgetattr(slave, &modes);
    return (modes.c_lflag & ECHO) != 0 && (modes.c_lflag & ICANON) != 0;
  }
  int master = -1;
  int slave = -1;
  std::string got;
};

// waitpid with a bound: a child that neither stops nor ends within ten
// seconds is killed, so that a fault fails the test instead of hanging it.
pid_t WaitFor(pid_t child, int* status, int options) {
  for (int i = 0; i < 1000; ++i) {
    pid_t got = waitpid(child, status, options | WNOHANG);
    if (got != 0) return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, status, 0);
  return -1;
}

// Runs in the child: engages a raw guard on the pty with a cleanup and a
// resume string, says "ready", then loops; after a continue it redraws
// ("redrawn"), and ends on "q" from the terminal.
[[noreturn]] void GuardedChild(int slave) {
  // A group of its own whose parent (the test) is in another group of the
  // session, as a shell's job is: the kernel discards a stop signal sent to
  // an orphaned group, which the test's own group may be under a runner.
  setpgid(0, 0);
  auto guard = TerminalGuard::Engage({slave, slave, true, true});
  if (!guard) _exit(3);
  guard->SetCleanup("<cleanup>");
  guard->SetResume("<resume>");
  guard->SetRedraw([slave] { (void)!write(slave, "<redrawn>", 9); });
  (void)!write(slave, "ready", 5);
  for (;;) {
    guard->ServiceContinue();
    pollfd entry{slave, POLLIN, 0};
    if (poll(&entry, 1, 20) > 0) {
      char c = 0;
      if (read(slave, &c, 1) == 1 && c == 'q') break;
    }
  }
  guard.reset();
  _exit(0);
}

TEST(TerminalGuard, EndingSignalsPutTheTerminalBackThenEndTheProcess) {
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(number));
    Pty pty;
    pid_t child = fork();
    if (child == 0) GuardedChild(pty.slave);
    ASSERT_EQ(pty.ReadUntil("ready"), "ready");
    EXPECT_FALSE(pty.Echoes()) << "raw while guarded";
    kill(child, number);
    int status = 0;
    ASSERT_EQ(WaitFor(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), number);
    EXPECT_EQ(pty.ReadUntil("<cleanup>"), "<cleanup>");
    EXPECT_TRUE(pty.Echoes()) << "modes not put back";
  }
}

TEST(TerminalGuard, StopPutsTheTerminalBackAndContinueTakesItAgain) {
  Pty pty;
  pid_t child = fork();
  if (child == 0) GuardedChild(pty.slave);
  ASSERT_EQ(pty.ReadUntil("ready"), "ready");

  kill(child, SIGTSTP);
  int status = 0;
  ASSERT_EQ(WaitFor(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(pty.ReadUntil("<cleanup>"), "<cleanup>");
  EXPECT_TRUE(pty.Echoes()) << "stopped with the terminal still raw";

  kill(child, SIGCONT);
  EXPECT_EQ(pty.ReadUntil("<redrawn>"), "<resume><redrawn>");
  EXPECT_FALSE(pty.Echoes()) << "raw mode not taken again";

  // A second stop works the same way; then the normal end.
  kill(child, SIGTSTP);
  ASSERT_EQ(WaitFor(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(pty.ReadUntil("<cleanup>"), "<cleanup>");
  kill(child, SIGCONT);
  EXPECT_EQ(pty.ReadUntil("<redrawn>"), "<resume><redrawn>");
  ASSERT_EQ(write(pty.master, "q", 1), 1);
  ASSERT_EQ(WaitFor(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(pty.ReadUntil("<cleanup>"), "<cleanup>");
  EXPECT_TRUE(pty.Echoes());
}

TEST(TerminalGuard, OneGuardAtATimeAndRestoreOnlyOnce) {
  Pty pty;
  auto first = TerminalGuard::Engage({pty.slave, pty.slave, false, false});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(TerminalGuard::Engage({pty.slave, pty.slave, false, false}), nullptr);
  first->SetCleanup("one");
  first->SetCleanup("two");
  first->Restore();
  first->Restore();
  first.reset();
  EXPECT_EQ(pty.ReadUntil("two"), "two");
  auto again = TerminalGuard::Engage({pty.slave, pty.slave, false, false});
  EXPECT_NE(again, nullptr) << "a new guard once the first has gone";
}

}  // namespace
}  // namespace screen
