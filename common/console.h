#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Standard output as the DOS console: lines end in CR LF, and progress text
// (a CR and no line end) shows while the work runs. Every write is checked:
// Finish tells whether standard output took everything.
class Console {
 public:
  // How standard output is shown; found from the process when not given.
  struct Options {
    bool terminal = false;  // standard output is a terminal
    bool utf8 = false;      // the locale's character set is UTF-8
  };
  Console();
  explicit Console(const Options& options);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The text, then CR LF. On a terminal, when a progress line is showing (text
  // written by Progress with no line end since), a text that does not itself
  // start with CR or LF first ends that line, so that it reads on its own.
  void Line(std::string_view text = {});
  void Text(std::string_view text);       // the text alone
  // Text that comes from a data file (a name, a title). On a terminal what
  // would steer the terminal or the text instead of showing is shown as
  // visible stand-ins. In a UTF-8 locale those are the PC's glyphs for its
  // bytes (01h as U+263A, 1Bh as U+2190, 84h as U+00E4, ...), for each
  // control byte (00h-1Fh, 7Fh), each byte that is not part of a UTF-8
  // character, and each byte of a C1 control (U+0080-U+009F) or of a
  // bidirectional embedding, override or isolate (U+202A-U+202E,
  // U+2066-U+2069); other UTF-8 characters show as they are. In any other
  // locale each control byte and each byte 80h-9Fh (the C1 controls of an
  // 8-bit character set) is `?`. Redirected: byte for byte.
  void FileText(std::string_view text);
  // The form in which FileText shows `text`, for composing a line or a
  // progress text from it.
  std::string Shown(std::string_view text) const;
  // Text that overwrites itself; flushed at most every few milliseconds so
  // that a fast run does not spend its time on the console.
  void Progress(std::string_view text);
  void Flush();

  // For a program whose work is files: a run that ends well (exit code 0)
  // has written them whatever became of standard output, and Finish says so.
  void WritesFiles() { writes_files_ = true; }

  // Flushes. When any write to standard output failed (a full device, a
  // pipe whose reader has gone), writes one line to standard error naming
  // the reason ("telacct: cannot write standard output: No space left on
  // device", followed by "; the files were written" after a good run of a
  // program that writes files) and returns 1; else returns `exit_code`.
  // Every program's main ends with `return console.Finish(code)` on every
  // way out.
  int Finish(int exit_code);

 private:
  void Put(std::string_view bytes);
  void Note(std::string_view bytes);

  Options options_;
  bool progress_showing_ = false;
  bool writes_files_ = false;
  int write_error_ = 0;  // errno of the first failed write, 0 when none
  std::chrono::steady_clock::time_point last_flush_{};
};
