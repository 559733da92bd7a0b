#pragma once

#include <chrono>
#include <string_view>

// Standard output as the DOS console: lines end in CR LF, and progress text
// (a CR and no line end) shows while the work runs.
class Console {
 public:
  Console() = default;
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Line(std::string_view text = {});  // the text, then CR LF
  void Text(std::string_view text);       // the text alone
  // Text that overwrites itself; flushed at most every few milliseconds so
  // that a fast run does not spend its time on the console.
  void Progress(std::string_view text);
  void Flush();

 private:
  std::chrono::steady_clock::time_point last_flush_{};
};
