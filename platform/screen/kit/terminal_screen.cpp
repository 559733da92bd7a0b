/*
 * Turns text-screen calls into escape sequences on one descriptor, and asks the terminal what it
 * can draw. Saving enters the alternate screen and restoring leaves it, with the guard's cleanup
 * and resume strings changed alongside. The probe keeps no state: it writes its queries, then
 * gathers input until the last reply or the deadline.
 */
#include "platform/screen/kit/terminal_screen.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/present/terminal_fit.h"

namespace screen {

// Carries on after short writes and EINTR; any other failure drops the rest unreported, so Save()
// returns true even then.
void TerminalScreen::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = write(output_fd_, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

bool TerminalScreen::Save() {
  // 1049 saves the cursor and switches to the alternate screen.
  std::string_view take = mouse_ ? kScreenWithMouse : kScreenWithoutMouse;
  // Set before the switch, and cleared in Restore() only after switching back, so an exit in
  // between still finds the cleanup in force.
  if (guard_ != nullptr) {
    guard_->SetCleanup(kSavedScreenCleanup);
    guard_->SetResume(take);
  }
  Write(take);
  saved_ = true;
  return true;
}

void TerminalScreen::Restore() {
  if (!saved_) return;
  Write(kSavedScreenCleanup);
  saved_ = false;
  if (guard_ != nullptr) {
    guard_->SetCleanup("");
    guard_->SetResume("");
  }
}

void TerminalScreen::Clear() { Write("\x1b[0m\x1b[H\x1b[2J\x1b[?25h"); }

void TerminalScreen::WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Write(line);
}

void TerminalScreen::Bell() { Write("\a"); }

ProbeAnswers ProbeTerminal(int input_fd, int output_fd, int timeout_ms) {
  static constexpr std::string_view kQueries =
      "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1bP+q636f6c6f7273\x1b\\\x1b[c";
  ProbeAnswers answers;
  std::string_view pending = kQueries;
  while (!pending.empty()) {
    ssize_t done = write(output_fd, pending.data(), pending.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return answers;
    pending.remove_prefix(static_cast<std::size_t>(done));
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string replies;
  while (true) {
    // Recomputed on each pass, so keys typed meanwhile cannot stretch the total wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd entry{input_fd, POLLIN, 0};
    int ready = poll(&entry, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char bytes[512];
    ssize_t got = read(input_fd, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    replies.append(bytes, static_cast<std::size_t>(got));
    bool sixel = false;
    // Parses everything gathered so far, since a reply may be split across reads.
    if (present::ParseDeviceAttributes(replies, &sixel)) {
      answers.sixel = sixel;
      break;
    }
    // Bounds the buffer: at most 4096 + 512 = 4608 bytes.
    if (replies.size() > 4096) break;
  }
  answers.kitty = present::HasKittyReply(replies);
  answers.colours = present::ColourCountReply(replies);
  // Moved last, because both parsers above still need the bytes.
  answers.bytes_read = std::move(replies);
  return answers;
}

}  // namespace screen
