#pragma once

// What stands in for the PC's text screen: a terminal, or plain standard
// output when there is none.

#include <functional>
#include <string_view>
#include <utility>

namespace screen {

class TextScreen {
 public:
  virtual ~TextScreen() = default;
  virtual bool Save() = 0;     // false when the copy cannot be made
  virtual void Restore() = 0;  // the saved screen, cursor position and a visible cursor back
  virtual void Clear() = 0;    // cursor to the top-left corner
  virtual void WriteLine(std::string_view text) = 0;  // the text, then CR LF
  virtual void Bell() = 0;
};

// Writes one line of text (without its line end) to standard output.
using LineWriter = std::function<void(std::string_view line)>;

// Standard output as a stream of lines: there is no screen to save or clear
// and no bell to ring. Lines go through `write_line` (the program's console,
// which checks its output) when there is one, else straight to stdout.
class PlainTextScreen final : public TextScreen {
 public:
  explicit PlainTextScreen(LineWriter write_line = {}) : write_line_(std::move(write_line)) {}
  bool Save() override { return true; }
  void Restore() override {}
  void Clear() override {}
  void WriteLine(std::string_view text) override;
  void Bell() override {}

 private:
  LineWriter write_line_;
};

}  // namespace screen
