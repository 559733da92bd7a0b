// telacct /R as a person uses it: in an 80 x 25 terminal (tmux, each test
// on a server of its own), typing, moving between fields, accepting and
// aborting, and checking the screen, the rates file and the terminal after.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accounting/rates_file.h"
#include "testkit/testkit.h"
#include "testkit/tmux_pane.h"

namespace {

// Writes `text` over a screen line from 1-based `column` on; the line holds
// UTF-8 frame characters, each one column wide.
std::string Overwrite(const std::string& line, int column, const std::string& text) {
  std::size_t start = 0;
  for (int seen = 1; seen < column && start < line.size(); ++seen) {
    ++start;
    while (start < line.size() && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) ++start;
  }
  std::string result = line.substr(0, start);
  while (result.size() < start) result += ' ';
  result += text;
  std::size_t end = start;
  for (std::size_t columns = 0; columns < text.size() && end < line.size(); ++columns) {
    ++end;
    while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
  }
  if (end < line.size()) result += line.substr(end);
  return result;
}

// The form as it first shows, with the default rates.
const char* const kDefaultScreen[25] = {
    "",
    "",
    "",
    "",
    "",
    "     ╔═════════════════════ Online Rates Information ═════════════════════╗",
    "     ║ 300bps Prime Time hourly rate      6.00   Network surcharge   0.30 ║",
    "     ║ 300bps Non-Prime hourly rate       6.00   Network surcharge   0.30 ║",
    "     ║                                                                    ║",
    "     ║ 1200bps Prime Time hourly rate    12.50   Network surcharge   0.30 ║",
    "     ║ 1200bps Non-Prime hourly rate     12.50   Network surcharge   0.30 ║",
    "     ║                                                                    ║",
    "     ║ 2400bps Prime Time hourly rate    12.50   Network surcharge   0.30 ║",
    "     ║ 2400bps Non-Prime hourly rate     12.50   Network surcharge   0.30 ║",
    "     ║                                                                    ║",
    "     ║ 9600bps Prime Time hourly rate    22.50   Network surcharge   0.30 ║",
    "     ║ 9600bps Non-Prime hourly rate     22.50   Network surcharge   0.30 ║",
    "     ║                                                                    ║",
    "     ║ Prime Time Starts 08:00:00                Prime Time Ends 19:00:00 ║",
    "     ╚═══════════════════ <F10> Accepts, <Esc> Aborts ════════════════════╝",
    "",
    "",
    "",
    "",
    "",
};

// Screen cells (1-based) of the fields: the window's inside starts at column
// 7, row 7.
struct Cell {
  int row;
  int column;
};
constexpr Cell kRate300Prime{7, 41};
constexpr Cell kSurcharge300Prime{7, 68};
constexpr Cell kRate300NonPrime{8, 41};
constexpr Cell kRate1200Prime{10, 41};
constexpr Cell kSurcharge9600NonPrime{17, 68};
constexpr Cell kPrimeStarts{19, 26};
constexpr Cell kPrimeEnds{19, 66};

class Screen {
 public:
  Screen() : lines_(std::begin(kDefaultScreen), std::end(kDefaultScreen)) {}
  Screen& Show(Cell cell, const std::string& text) {
    lines_[cell.row - 1] = Overwrite(lines_[cell.row - 1], cell.column, text);
    return *this;
  }
  // The frame's bottom edge with `title` centred in it in place of the keys.
  Screen& BottomEdge(const std::string& title) {
    constexpr std::size_t kWidth = 70;
    std::size_t start = (kWidth - title.size()) / 2;
    auto frame = [](std::size_t count) {
      std::string line;
      for (std::size_t i = 0; i < count; ++i) line += "═";
      return line;
    };
    lines_[19] = "     ╚" + frame(start - 1) + title + frame(kWidth - 1 - start - title.size()) + "╝";
    return *this;
  }
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines_) text += line + "\n";
    return text;
  }

 private:
  std::vector<std::string> lines_;
};

std::string CursorAt(Cell cell) { return std::to_string(cell.column - 1) + "," + std::to_string(cell.row - 1); }

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// telacct with `arguments` in `work`, in a tmux pane of its own (testkit's
// driver: the pane paints a screen first, which telacct must leave as it
// found it). Standard output goes to a file; `limits` are shell commands run
// just before telacct, with its output through a pipe, which a file-size
// limit does not touch. `as_job`: a shell with job control runs telacct as
// a job of its own, and brings it back with fg after a stop once the test
// calls Continue(). `runner`: shell words put before telacct (another user).
class TmuxForm {
 public:
  TmuxForm(const std::string& work, const std::vector<std::string>& arguments, int width = 80, int height = 25,
           const std::string& term = "tmux-256color", const std::string& limits = "", bool as_job = false,
           const std::string& runner = "")
      : runner_(runner),
        pane_(as_job ? JobCommand(arguments) : Command(arguments, limits), Options(work, width, height, term)),
        as_job_(as_job) {}

  void Go() { pane_.Go(); }
  void GoAndWaitForForm() {
    Go();
    EXPECT_TRUE(WaitFor([&] { return Capture().find("Online Rates Information") != std::string::npos; }))
        << Capture();
  }
  // Waits for telacct to end; its exit status as the shell saw it.
  int WaitForExit() {
    EXPECT_TRUE(pane_.WaitDone()) << "telacct did not end";
    return pane_.Status();
  }
  std::string Stdout() { return testkit::ReadFile(control_ / "stdout").value_or("<none>"); }
  // The pipe of a run with limits may still be passing the last bytes on.
  void ExpectStdout(const std::string& expected) {
    WaitFor([&] { return Stdout() == expected; });
    EXPECT_EQ(Stdout(), expected);
  }
  // Standard error goes to a file, so that its line does not stay on the
  // screen; the pipe of a run with limits may still be passing it on.
  std::string Stderr() { return testkit::ReadFile(control_ / "stderr").value_or("<none>"); }
  void ExpectStderr(const std::string& expected) {
    WaitFor([&] { return Stderr() == expected; });
    EXPECT_EQ(Stderr(), expected);
  }
  pid_t Pid() {
    if (!as_job_) return pane_.Pid();
    std::optional<std::string> pid;
    WaitFor([&] { return (pid = testkit::ReadFile(control_ / "job.pid")) && !pid->empty(); });
    return pid ? static_cast<pid_t>(std::atoi(pid->c_str())) : -1;
  }
  // For a job: whether it has stopped, and letting the shell continue it.
  bool Stopped() { return testkit::ReadFile(control_ / "stopped").has_value(); }
  void Continue() { testkit::WriteFile(control_ / "continue", ""); }

  std::string Capture(bool escapes = false) { return pane_.Capture(escapes); }
  // The cursor's column and row (0-based).
  std::string CursorCell() {
    std::string cursor = pane_.Cursor();
    return cursor.substr(0, cursor.find(',', cursor.find(',') + 1));
  }
  bool Bell() { return pane_.Bells() > 0; }

  void Keys(const std::vector<std::string>& keys) { pane_.Keys(keys); }
  void Type(const std::string& text) { Keys({"-l", text}); }
  void Bytes(const std::vector<std::string>& hex) {
    std::string bytes;
    for (const std::string& byte : hex) bytes += static_cast<char>(std::stoi(byte, nullptr, 16));
    pane_.Bytes(bytes);
  }
  // A left click (press and release) on a cell, as ncurses asks tmux to
  // report it (X10 mouse mode).
  void Click(Cell cell) {
    auto at = [&](int button) {
      return std::string{'\033', '[', 'M', static_cast<char>(32 + button), static_cast<char>(cell.column + 32),
                         static_cast<char>(cell.row + 32)};
    };
    pane_.Bytes(at(0) + at(3));
  }

  // Polls until `done` holds; false after a generous time.
  static bool WaitFor(const std::function<bool()>& done) { return testkit::TmuxPane::WaitFor(done, 10); }
  // Waits until the screen shows `expected` with the cursor on `cursor`.
  void ExpectScreen(const Screen& expected, Cell cursor) {
    WaitFor([&] { return Capture() == expected.Text() && CursorCell() == CursorAt(cursor); });
    EXPECT_EQ(Capture(), expected.Text());
    EXPECT_EQ(CursorCell(), CursorAt(cursor));
  }
  // The terminal shows what it showed before telacct ran, colours and cursor.
  void ExpectRestored() {
    EXPECT_EQ(Capture(true), pane_.painted_screen);
    EXPECT_EQ(pane_.Cursor(), pane_.painted_cursor);
    EXPECT_EQ(pane_.painted_cursor, "29,11,1,0\n");
  }

 private:
  std::string Command(const std::vector<std::string>& arguments, const std::string& limits) {
    std::string telacct = runner_ + Quoted(TELACCT_BIN);
    for (const std::string& argument : arguments) telacct += " " + Quoted(argument);
    std::string out = Quoted(control_ / "stdout");
    std::string err = Quoted(control_ / "stderr");
    if (limits.empty()) return telacct + " > " + out + " 2> " + err;
    // The limits would stop the writes to files: the output goes through pipes.
    std::string pipe = control_ / "pipe";
    std::string error_pipe = control_ / "error-pipe";
    mkfifo(pipe.c_str(), 0600);
    mkfifo(error_pipe.c_str(), 0600);
    return "sh -c " + Quoted("cat < " + Quoted(pipe) + " > " + out + " & cat < " + Quoted(error_pipe) + " > " + err +
                             " & exec > " + Quoted(pipe) + " 2> " + Quoted(error_pipe) + "; " + limits + "exec " +
                             telacct);
  }
  std::string JobCommand(const std::vector<std::string>& arguments) {
    std::string telacct = Quoted(TELACCT_BIN);
    for (const std::string& argument : arguments) telacct += " " + Quoted(argument);
    std::string script =
        "exec 2>/dev/null\n"
        "sh -c " + Quoted("echo $$ > " + Quoted(control_ / "job.pid") + "; exec " + telacct + " > " +
                          Quoted(control_ / "stdout")) + "\n"
        "status=$?\n"
        "while [ $status -eq 148 ]; do\n"
        "  touch " + Quoted(control_ / "stopped") + "\n"
        "  while [ ! -e " + Quoted(control_ / "continue") + " ]; do sleep 0.02; done\n"
        "  rm -f " + Quoted(control_ / "continue") + " " + Quoted(control_ / "stopped") + "\n"
        "  fg >/dev/null\n"
        "  status=$?\n"
        "done\n"
        "exit $status\n";
    testkit::WriteFile(control_ / "job.sh", script);
    // Only an interactive shell hands the terminal to its foreground job.
    return "bash --norc --noprofile -i " + Quoted(control_ / "job.sh");
  }
  static testkit::TmuxOptions Options(const std::string& work, int width, int height, const std::string& term) {
    testkit::TmuxOptions options;
    options.width = width;
    options.height = height;
    options.term = term;
    options.working_directory = work;
    return options;
  }

  std::string runner_;
  testkit::TempDir control_;  // before the pane, which runs the command built in it
  testkit::TmuxPane pane_;
  bool as_job_;
};

const std::string kBanner = "TELACCT 1.1 (14-Mar-92) - Accounting log utility for Telvo\r\n\r\n";

std::string RatesBytes(const RatesRecord& rates) {
  std::uint8_t bytes[kRatesRecordSize];
  EncodeRates(rates, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

class RatesFormTmuxTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::HaveProgram("tmux")) GTEST_SKIP() << "tmux is not installed (apt-get install tmux): the form is not tested";
  }
  testkit::TempDir work_;
};

TEST_F(RatesFormTmuxTest, AcceptingTheUntouchedFormWritesTheDefaults) {
  TmuxForm form(work_.path(), {"/R"});
  form.GoAndWaitForForm();
  form.ExpectScreen(Screen(), kRate300Prime);
  form.Keys({"F10"});
  EXPECT_EQ(form.WaitForExit(), 0);
  form.ExpectStdout(kBanner);
  const unsigned char expected[104] = {
      0x83, 0x00, 0x00, 0x00, 0x00, 0x40, 0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19, 0x83, 0x00, 0x00, 0x00, 0x00, 0x40,
      0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19, 0x84, 0x00, 0x00, 0x00, 0x00, 0x48, 0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19,
      0x84, 0x00, 0x00, 0x00, 0x00, 0x48, 0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19, 0x84, 0x00, 0x00, 0x00, 0x00, 0x48,
      0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19, 0x84, 0x00, 0x00, 0x00, 0x00, 0x48, 0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19,
      0x85, 0x00, 0x00, 0x00, 0x00, 0x34, 0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19, 0x85, 0x00, 0x00, 0x00, 0x00, 0x34,
      0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19, 0x80, 0x70, 0x00, 0x00, 0x30, 0x0B, 0x01, 0x00};
  EXPECT_EQ(testkit::ReadTree(work_.path()),
            (std::map<std::string, std::string>{{"TELVO.RAT", std::string(expected, expected + 104)}}));
  form.ExpectRestored();
}

TEST_F(RatesFormTmuxTest, TypedValuesAreSavedAsTheyShow) {
  RatesRecord old_rates = DefaultRates();
  old_rates.bps9600.non_prime_surcharge = 1.25;
  testkit::WriteFile(work_ / "telvo.rat", RatesBytes(old_rates));  // found whatever its case
  TmuxForm form(work_.path(), {"-r"});
  form.GoAndWaitForForm();
  form.ExpectScreen(Screen().Show(kSurcharge9600NonPrime, "  1.25"), kRate300Prime);

  form.Type("7.5");         // replaces 6.00
  form.Keys({"Tab"});       // to the prime surcharge
  form.Keys({"Down"});      // the field below it
  form.Keys({"BTab"});      // back to the left column
  form.Type("123.456");     // the sixth digit does not fit
  form.Keys({"Enter", "Enter"});  // to the 1200 bps prime rate
  form.Keys({"End", "BSpace", "BSpace", "BSpace", "BSpace"});
  form.Type("9");           // 12.50 became 9.
  form.Click(kPrimeStarts);
  form.Type("000000");
  form.Click(kPrimeEnds);
  form.Keys({"Right", "Right"});  // onto the minutes
  form.Type("15");
  Screen typed = Screen()
                     .Show(kRate300Prime, "  7.50")
                     .Show(kRate300NonPrime, "123.45")
                     .Show(kRate1200Prime, "  9.00")
                     .Show(kSurcharge9600NonPrime, "  1.25")
                     .Show(kPrimeStarts, "00:00:00")
                     .Show(kPrimeEnds, "19:15:00");
  form.ExpectScreen(typed, Cell{kPrimeEnds.row, kPrimeEnds.column + 6});
  form.Keys({"F10"});
  EXPECT_EQ(form.WaitForExit(), 0);
  form.ExpectStdout(kBanner);

  RatesRecord saved = old_rates;
  saved.bps300.prime_rate = 7.5;
  saved.bps300.non_prime_rate = 123.45;
  saved.bps1200.prime_rate = 9;
  saved.prime_starts = 0;
  saved.prime_ends = 19 * 3600 + 15 * 60;
  EXPECT_EQ(testkit::ReadTree(work_.path()), (std::map<std::string, std::string>{{"telvo.rat", RatesBytes(saved)}}));
  form.ExpectRestored();
}

TEST_F(RatesFormTmuxTest, EscLeavesTheRatesFileAsItWas) {
  struct Start {
    const char* what;
    std::map<std::string, std::string> files;
  };
  std::string long_file = RatesBytes(DefaultRates()) + std::string(96, 'x');
  const Start starts[] = {{"no rates file", {}}, {"a 200-byte rates file", {{"TELVO.RAT", long_file}}}};
  // Ctrl-C, which the raw terminal passes on as a key, ends the form as Esc does.
  for (const Start& start : starts) for (const char* key : {"Escape", "C-c"}) {
    SCOPED_TRACE(std::string(start.what) + ", " + key);
    testkit::TempDir work;
    for (const auto& [name, bytes] : start.files) testkit::WriteFile(work / name, bytes);
    TmuxForm form(work.path(), {"/R"});
    form.GoAndWaitForForm();
    form.Type("99");
    form.Keys({"Tab"});
    form.Type("1");
    form.ExpectScreen(Screen().Show(kRate300Prime, " 99.00").Show(kSurcharge300Prime, "1  .  "),
                      Cell{kSurcharge300Prime.row, kSurcharge300Prime.column + 1});
    form.Keys({key});
    EXPECT_EQ(form.WaitForExit(), 0);
    form.ExpectStdout(kBanner);
    EXPECT_EQ(testkit::ReadTree(work.path()), start.files);
    form.ExpectRestored();
  }
}

TEST_F(RatesFormTmuxTest, WhatAFieldCannotTakeRingsTheBellAndChangesNothing) {
  TmuxForm form(work_.path(), {"/R"});
  form.GoAndWaitForForm();
  form.ExpectScreen(Screen(), kRate300Prime);
  std::string shown = form.Capture(true);
  ASSERT_FALSE(form.Bell());

  form.Type("x");
  EXPECT_TRUE(TmuxForm::WaitFor([&] { return form.Bell(); })) << "no bell for a letter in a number";
  EXPECT_EQ(form.Capture(true), shown);
  EXPECT_EQ(form.CursorCell(), CursorAt(kRate300Prime));

  // F1 asks for help, which does nothing; a click beside the fields neither.
  form.Keys({"F1"});
  form.Click(Cell{12, 10});
  form.Keys({"Tab"});  // the keys before it were read when the cursor moves on
  form.ExpectScreen(Screen(), kSurcharge300Prime);
}

TEST_F(RatesFormTmuxTest, AnImpossibleValueKeepsTheCursorInItsField) {
  TmuxForm form(work_.path(), {"/R"});
  form.GoAndWaitForForm();
  form.Click(kPrimeStarts);
  form.Type("25");  // over 08:00:00
  form.Keys({"Tab"});
  EXPECT_TRUE(TmuxForm::WaitFor([&] { return form.Bell(); })) << "no bell for 25 hours";
  Screen impossible = Screen().Show(kPrimeStarts, "25:00:00");
  form.ExpectScreen(impossible, Cell{kPrimeStarts.row, kPrimeStarts.column + 3});
  form.Keys({"F10"});
  form.Keys({"Escape"});
  EXPECT_EQ(form.WaitForExit(), 0);
  EXPECT_EQ(testkit::ReadTree(work_.path()), (std::map<std::string, std::string>{}));
}

TEST_F(RatesFormTmuxTest, EveryAcceptKeySaves) {
  struct Accept {
    const char* what;
    std::vector<std::string> hex;
  };
  const Accept accepts[] = {
      {"F10", {"1b", "5b", "32", "31", "7e"}},
      {"Ctrl-Enter as DOS sent it (LF)", {"0a"}},
      {"Ctrl-Enter, extended keys", {"1b", "5b", "31", "33", "3b", "35", "75"}},
      {"Ctrl-Enter, xterm modifyOtherKeys", {"1b", "5b", "32", "37", "3b", "35", "3b", "31", "33", "7e"}},
      {"Ctrl-K D", {"0b", "64"}},
      {"Ctrl-K Q", {"0b", "51"}},
      {"Ctrl-K Ctrl-D", {"0b", "04"}},
  };
  for (const Accept& accept : accepts) {
    SCOPED_TRACE(accept.what);
    testkit::TempDir work;
    TmuxForm form(work.path(), {"/R"});
    form.GoAndWaitForForm();
    form.Type("5");
    form.Bytes(accept.hex);
    EXPECT_EQ(form.WaitForExit(), 0);
    RatesRecord saved = DefaultRates();
    saved.bps300.prime_rate = 5;
    EXPECT_EQ(testkit::ReadFile(work / "TELVO.RAT"), RatesBytes(saved));
  }
}

TEST_F(RatesFormTmuxTest, KeysTheFormDoesNotKnowAreIgnoredWhole) {
  struct Unknown {
    const char* what;
    std::vector<std::string> keys;  // for send-keys; "-H" first for raw bytes
  };
  const Unknown unknowns[] = {
      {"Alt+x", {"M-x"}},
      {"Alt+F10", {"M-F10"}},
      {"Ctrl-1 under modifyOtherKeys", {"-H", "1b", "5b", "32", "37", "3b", "35", "3b", "34", "39", "7e"}},
      {"Ctrl-Tab under modifyOtherKeys", {"-H", "1b", "5b", "32", "37", "3b", "35", "3b", "39", "7e"}},
      {"a keypad key", {"-H", "1b", "4f", "6a"}},
      {"a string sequence", {"-H", "1b", "5d", "32", "3b", "78", "07"}},
  };
  for (const Unknown& unknown : unknowns) {
    SCOPED_TRACE(unknown.what);
    testkit::TempDir work;
    TmuxForm form(work.path(), {"/R"});
    form.GoAndWaitForForm();
    form.Type("5");
    form.Keys(unknown.keys);
    form.Type("1");  // a byte of the sequence left over would be typed too
    form.ExpectScreen(Screen().Show(kRate300Prime, "51 .  "),
                      Cell{kRate300Prime.row, kRate300Prime.column + 2});
    form.Keys({"F10"});
    EXPECT_EQ(form.WaitForExit(), 0);
    RatesRecord saved = DefaultRates();
    saved.bps300.prime_rate = 51;
    EXPECT_EQ(testkit::ReadTree(work.path()), (std::map<std::string, std::string>{{"TELVO.RAT", RatesBytes(saved)}}));
    form.ExpectRestored();
  }
}

TEST_F(RatesFormTmuxTest, ADigitTooManyBeforeThePointIsRefused) {
  TmuxForm form(work_.path(), {"/R"});
  form.GoAndWaitForForm();
  form.Type("9876");
  EXPECT_TRUE(TmuxForm::WaitFor([&] { return form.Bell(); })) << "no bell for a fourth digit";
  form.ExpectScreen(Screen().Show(kRate300Prime, "987.  "), Cell{kRate300Prime.row, kRate300Prime.column + 3});
  form.Type(".543");
  form.ExpectScreen(Screen().Show(kRate300Prime, "987.54"), Cell{kRate300Prime.row, kRate300Prime.column + 6});
  form.Keys({"F10"});
  EXPECT_EQ(form.WaitForExit(), 0);
  RatesRecord saved = DefaultRates();
  saved.bps300.prime_rate = 987.54;
  EXPECT_EQ(testkit::ReadTree(work_.path()), (std::map<std::string, std::string>{{"TELVO.RAT", RatesBytes(saved)}}));
}

TEST_F(RatesFormTmuxTest, ASignalPutsTheTerminalBackAndSavesNothing) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    testkit::TempDir work;
    TmuxForm form(work.path(), {"/R"});
    form.GoAndWaitForForm();
    form.Type("42");
    form.Click(kPrimeEnds);  // the mouse is on, the cursor moved
    form.ExpectScreen(Screen().Show(kRate300Prime, " 42.00"), kPrimeEnds);
    ASSERT_EQ(kill(form.Pid(), signal_number), 0);
    EXPECT_EQ(form.WaitForExit(), 128 + signal_number);
    form.ExpectStdout(kBanner);
    EXPECT_EQ(testkit::ReadTree(work.path()), (std::map<std::string, std::string>{}));
    form.ExpectRestored();
  }
}

// Stopped (SIGTSTP, as job control sends it, or Ctrl-Z typed into the raw
// terminal), the form leaves the terminal as it found it; brought back with
// fg, it takes the terminal again and is drawn anew with what was typed.
TEST_F(RatesFormTmuxTest, AStopGivesTheTerminalBackAndContinuingTakesItAgain) {
  if (!testkit::HaveProgram("bash")) GTEST_SKIP() << "bash is not installed";
  for (bool by_key : {false, true}) {
  SCOPED_TRACE(by_key ? "Ctrl-Z" : "SIGTSTP");
  testkit::TempDir work;
  TmuxForm form(work.path(), {"/R"}, 80, 25, "tmux-256color", "", true);
  form.GoAndWaitForForm();
  form.Type("42");
  form.Keys({"Tab"});
  Screen typed = Screen().Show(kRate300Prime, " 42.00");
  form.ExpectScreen(typed, kSurcharge300Prime);
  if (by_key) {
    form.Keys({"C-z"});
  } else {
    ASSERT_EQ(kill(-form.Pid(), SIGTSTP), 0);
  }
  ASSERT_TRUE(TmuxForm::WaitFor([&] { return form.Stopped(); }));
  EXPECT_TRUE(TmuxForm::WaitFor([&] { return form.Capture().find("Online") == std::string::npos; }));
  form.ExpectRestored();  // the shell's screen, the cursor shown, no alternate screen
  form.Continue();
  form.ExpectScreen(typed, kSurcharge300Prime);
  form.Type("1");
  form.Keys({"F10"});
  EXPECT_EQ(form.WaitForExit(), 0);
  RatesRecord saved = DefaultRates();
  saved.bps300.prime_rate = 42;
  saved.bps300.prime_surcharge = 1;
  EXPECT_EQ(testkit::ReadTree(work.path()), (std::map<std::string, std::string>{{"TELVO.RAT", RatesBytes(saved)}}));
  form.ExpectRestored();
  }
}

// A weekday's connections at all hours; with the default window only the one
// at noon is prime.
const std::string kWeekLog =
    "$ Telvo (1) 16-Mar-92 00:00:00\r\n! 01:00:00\r\n"
    "$ Telvo (1) 17-Mar-92 03:15:00\r\n! 00:30:00\r\n"
    "$ Telvo (1) 18-Mar-92 12:00:00\r\n! 00:30:00\r\n"
    "$ Telvo (1) 20-Mar-92 23:59:59\r\n! 00:30:00\r\n";

std::string Padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

std::string WeekReport(const std::string& prime, const std::string& prime_cost, const std::string& non_prime,
                       const std::string& non_prime_cost) {
  std::string times = prime + " " + prime_cost + "  " + non_prime + " " + non_prime_cost;
  return kBanner + "Parsing log file...\r\n" +
         "Total time spent online this log:  2:30:00\r\n"
         "Non-auto time (manual term, etc):        0\r\n"
         "\r\n"
         "Time by host:                                Prime     Cost   NonPrime   Cost\r\n" +
         "  " + Padded("<Unknown>", 42) + times + "\r\n" +
         std::string(42, ' ') + std::string(37, '-') + "\r\n" +
         Padded("Totals:", 44) + times + "\r\n" +
         "Total cost this log: $57.00\r\n"
         "\r\n"
         "Time by forum:\r\n";
}

TEST_F(RatesFormTmuxTest, AWholeDayPrimeWindowMakesEveryWeekdayConnectionPrime) {
  testkit::WriteFile(work_ / "HOSTS.DB", "");
  testkit::WriteFile(work_ / "MAR-92.LOG", kWeekLog);
  testkit::WriteFile(work_ / "TELVO.RAT", RatesBytes(DefaultRates()));
  testkit::RunOptions in_work;
  in_work.working_directory = work_.path();
  testkit::RunResult before = testkit::Run(TELACCT_BIN, {"mar-92"}, in_work);
  EXPECT_EQ(before.stdout_bytes, WeekReport("   30:00", "  11.40", " 2:00:00", "  45.60"));

  TmuxForm form(work_.path(), {"/R"});
  form.GoAndWaitForForm();
  form.Keys({"PageDown", "BTab"});
  form.Type("000000");
  form.Keys({"Tab"});
  form.Type("235959");
  form.ExpectScreen(Screen().Show(kPrimeStarts, "00:00:00").Show(kPrimeEnds, "23:59:59"),
                    Cell{kPrimeEnds.row, kPrimeEnds.column + 8});
  form.Keys({"F10"});
  EXPECT_EQ(form.WaitForExit(), 0);

  testkit::RunResult after = testkit::Run(TELACCT_BIN, {"mar-92"}, in_work);
  EXPECT_EQ(after.exit_code, 0);
  EXPECT_EQ(after.stdout_bytes, WeekReport(" 2:30:00", "  57.00", "       0", "   0.00"));
}

// A save that fails shows why on the form's bottom edge, and the form stays
// open with what was typed: leaving it then ends with the message.
TEST_F(RatesFormTmuxTest, AFailedSaveKeepsTheFormOpenAndEscEndsWithTheMessage) {
  struct Failure {
    const char* what;
    std::string limits;  // shell commands before telacct starts
    bool read_only;
    std::string message;
    std::string reason;
  };
  const Failure failures[] = {
      {"a read-only rates file", "", true, "Rates not saved: TELVO.RAT could not be written (DOS error 5)",
       "telacct: TELVO.RAT: Permission denied\n"},
      // No file may grow at all, and the limit is reported as a failed write.
      {"a file-size limit", "trap \"\" XFSZ; ulimit -f 0; ", false,
       "Rates not saved: TELVO.RAT could not be written (DOS error 160)", "telacct: TELVO.RAT: No space left on device\n"},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.what);
    testkit::TempDir work;
    std::string old_file = RatesBytes(DefaultRates());
    testkit::WriteFile(work / "TELVO.RAT", old_file);
    if (failure.read_only) testkit::MakeReadOnly(work / "TELVO.RAT");
    TmuxForm form(work.path(), {"/R"}, 80, 25, "tmux-256color", failure.limits);
    form.GoAndWaitForForm();
    form.Type("1");
    form.Keys({"F10"});
    // The field and the cursor stay as they were typed.
    form.ExpectScreen(Screen().Show(kRate300Prime, "1  .  ").BottomEdge(" " + failure.message + " "),
                      Cell{kRate300Prime.row, kRate300Prime.column + 1});
    EXPECT_TRUE(TmuxForm::WaitFor([&] { return form.Bell(); })) << "no bell for the failed save";
    form.Keys({"Tab"});  // the next key puts the keys back in the edge
    form.ExpectScreen(Screen().Show(kRate300Prime, "  1.00"), kSurcharge300Prime);
    form.Keys({"Escape"});
    EXPECT_EQ(form.WaitForExit(), 1);
    form.ExpectStdout(kBanner + failure.message + "\r\n");
    form.ExpectStderr(failure.reason);
    EXPECT_EQ(testkit::ReadTree(work.path()), (std::map<std::string, std::string>{{"TELVO.RAT", old_file}}));
    form.ExpectRestored();
  }
}

TEST_F(RatesFormTmuxTest, AcceptingAgainOnceTheCauseIsMendedSaves) {
  testkit::WriteFile(work_ / "TELVO.RAT", RatesBytes(DefaultRates()));
  testkit::MakeReadOnly(work_ / "TELVO.RAT");
  TmuxForm form(work_.path(), {"/R"});
  form.GoAndWaitForForm();
  form.Type("1");
  form.Keys({"F10"});
  form.ExpectScreen(
      Screen().Show(kRate300Prime, "1  .  ").BottomEdge(" Rates not saved: TELVO.RAT could not be written (DOS error 5) "),
      Cell{kRate300Prime.row, kRate300Prime.column + 1});
  ASSERT_EQ(chmod((work_ / "TELVO.RAT").c_str(), 0644), 0);
  form.Keys({"Tab"});
  form.Type("2");
  form.Keys({"F10"});
  EXPECT_EQ(form.WaitForExit(), 0);
  form.ExpectStdout(kBanner);
  RatesRecord saved = DefaultRates();
  saved.bps300.prime_rate = 1;
  saved.bps300.prime_surcharge = 2;
  EXPECT_EQ(testkit::ReadTree(work_.path()), (std::map<std::string, std::string>{{"TELVO.RAT", RatesBytes(saved)}}));
  form.ExpectRestored();
}

// TELVO.RAT as a link into another folder: the link stays, its target gets
// the new rates, and its permission bits are kept.
TEST_F(RatesFormTmuxTest, ALinkedRatesFileStaysALinkAndItsTargetGetsTheRates) {
  testkit::TempDir store;
  std::string target = store / "rates.bin";
  testkit::WriteFile(target, RatesBytes(DefaultRates()));
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(symlink(target.c_str(), (work_ / "TELVO.RAT").c_str()), 0);
  TmuxForm form(work_.path(), {"/R"});
  form.GoAndWaitForForm();
  form.Type("3");
  form.Keys({"F10"});
  EXPECT_EQ(form.WaitForExit(), 0);
  form.ExpectStdout(kBanner);
  char link[4096] = {};
  ASSERT_GT(readlink((work_ / "TELVO.RAT").c_str(), link, sizeof link - 1), 0) << "no longer a link";
  EXPECT_EQ(std::string(link), target);
  RatesRecord saved = DefaultRates();
  saved.bps300.prime_rate = 3;
  EXPECT_EQ(testkit::ReadTree(store.path()), (std::map<std::string, std::string>{{"rates.bin", RatesBytes(saved)}}));
  struct stat after{};
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
}

// Run by root on a user's rates file, the new file is still the user's.
TEST_F(RatesFormTmuxTest, ARatesFileKeepsItsOwnerWhenRootSavesIt) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  testkit::WriteFile(work_ / "TELVO.RAT", RatesBytes(DefaultRates()));
  ASSERT_EQ(chown((work_ / "TELVO.RAT").c_str(), 4321, 8765), 0);
  TmuxForm form(work_.path(), {"/R"});
  form.GoAndWaitForForm();
  form.Type("4");
  form.Keys({"F10"});
  EXPECT_EQ(form.WaitForExit(), 0);
  RatesRecord saved = DefaultRates();
  saved.bps300.prime_rate = 4;
  EXPECT_EQ(testkit::ReadTree(work_.path()), (std::map<std::string, std::string>{{"TELVO.RAT", RatesBytes(saved)}}));
  struct stat after{};
  ASSERT_EQ(stat((work_ / "TELVO.RAT").c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, 4321u);
  EXPECT_EQ(after.st_gid, 8765u);
}

// Killed at each step of the save before the new version has a name, the run
// leaves the old rates file whole and no temporary file beside it.
TEST_F(RatesFormTmuxTest, AKillDuringTheSaveLeavesTheOldFileAndNoTemporary) {
  for (const char* fault : {"write:1:kill", "fsync:1:kill", "link:1:kill"}) {
    SCOPED_TRACE(fault);
    testkit::TempDir work;
    std::string old_file = RatesBytes(DefaultRates());
    testkit::WriteFile(work / "TELVO.RAT", old_file);
    TmuxForm form(work.path(), {"/R"}, 80, 25, "tmux-256color",
                  std::string("TELVO_FAULT=") + fault + "; export TELVO_FAULT; ");
    form.GoAndWaitForForm();
    form.Type("5");
    form.Keys({"F10"});
    EXPECT_EQ(form.WaitForExit(), 128 + SIGKILL);
    EXPECT_EQ(testkit::ReadTree(work.path()), (std::map<std::string, std::string>{{"TELVO.RAT", old_file}}));
  }
}

// A save that fails at any step (once, through the fault seam) leaves the old
// file whole and no temporary file, and says why on the form; F10 again
// then saves.
TEST_F(RatesFormTmuxTest, ASaveThatFailsAtAnyStepCanBeAcceptedAgain) {
  struct Fault {
    const char* fault;
    const char* code;
  };
  const Fault faults[] = {
      {"create:1:eio", "101"}, {"write:1", "160"},     {"write:1:short", "160"},
      {"fsync:1:eio", "101"},  {"link:1:enospc", "160"}, {"rename:1:eio", "101"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.fault);
    testkit::TempDir work;
    std::string old_file = RatesBytes(DefaultRates());
    testkit::WriteFile(work / "TELVO.RAT", old_file);
    TmuxForm form(work.path(), {"/R"}, 80, 25, "tmux-256color",
                  std::string("TELVO_FAULT=") + fault.fault + "; export TELVO_FAULT; ");
    form.GoAndWaitForForm();
    form.Type("7");
    form.Keys({"Tab", "F10"});
    form.ExpectScreen(Screen()
                          .Show(kRate300Prime, "  7.00")
                          .BottomEdge(std::string(" Rates not saved: TELVO.RAT could not be written (DOS error ") +
                                      fault.code + ") "),
                      kSurcharge300Prime);
    EXPECT_EQ(testkit::ReadTree(work.path()), (std::map<std::string, std::string>{{"TELVO.RAT", old_file}}));
    form.Keys({"F10"});
    EXPECT_EQ(form.WaitForExit(), 0);
    form.ExpectStdout(kBanner);
    RatesRecord saved = DefaultRates();
    saved.bps300.prime_rate = 7;
    EXPECT_EQ(testkit::ReadTree(work.path()), (std::map<std::string, std::string>{{"TELVO.RAT", RatesBytes(saved)}}));
  }
}

TEST_F(RatesFormTmuxTest, TheFormNeedsAnAddressableTerminalOf80By25) {
  struct Terminal {
    const char* what;
    int width;
    int height;
    const char* term;
    const char* code;
    const char* reason;
  };
  const char* const kTooSmall = "telacct: rates form: the terminal is smaller than 80 x 25\n";
  const char* const kCannotMove = "telacct: rates form: TERM names no terminal type that can move the cursor\n";
  const Terminal terminals[] = {
      {"79 columns", 79, 25, "tmux-256color", "13\r\nThe rates form needs a terminal of at least 80 x 25.", kTooSmall},
      {"24 rows", 80, 24, "tmux-256color", "13\r\nThe rates form needs a terminal of at least 80 x 25.", kTooSmall},
      {"a terminal that cannot move the cursor", 80, 25, "dumb",
       "11\r\nThe rates form needs TERM to name a terminal type that can move the cursor.", kCannotMove},
      {"an unknown terminal type", 80, 25, "no-such-terminal",
       "11\r\nThe rates form needs TERM to name a terminal type that can move the cursor.", kCannotMove},
  };
  for (const Terminal& terminal : terminals) {
    SCOPED_TRACE(terminal.what);
    testkit::TempDir work;
    TmuxForm form(work.path(), {"/R"}, terminal.width, terminal.height, terminal.term);
    form.Go();
    EXPECT_EQ(form.WaitForExit(), 1);
    form.ExpectStdout(kBanner + "Error initializing entry screen: " + terminal.code + "\r\n");
    form.ExpectStderr(terminal.reason);
    EXPECT_EQ(testkit::ReadTree(work.path()), (std::map<std::string, std::string>{}));
    form.ExpectRestored();
  }
}

// As another user, the user's own rates file in a folder of root's, which
// the user may not write: accepting the form rewrites it in place (the same
// file, its mode kept), and nothing is left in the folder or the state folder.
TEST_F(RatesFormTmuxTest, TheRatesFileInAFolderThatMayNotBeWrittenIsRewrittenInPlace) {
  if (!testkit::OtherUser::Available()) GTEST_SKIP() << "running telacct as another user needs root and setpriv";
  testkit::OtherUser user;
  RatesRecord old_rates = DefaultRates();
  old_rates.bps9600.non_prime_surcharge = 1.25;
  testkit::WriteFile(work_ / "TELVO.RAT", RatesBytes(old_rates));
  ASSERT_EQ(chown((work_ / "TELVO.RAT").c_str(), user.uid(), user.uid()), 0);
  ASSERT_EQ(chmod((work_ / "TELVO.RAT").c_str(), 0640), 0);
  ASSERT_EQ(chmod(work_.path().c_str(), 0755), 0);
  struct stat before;
  ASSERT_EQ(stat((work_ / "TELVO.RAT").c_str(), &before), 0);
  std::string runner = Quoted(testkit::OtherUser::kSetpriv);
  for (const std::string& word : user.Arguments("/usr/bin/env", {})) runner += " " + Quoted(word);
  for (const auto& [name, value] : user.Environment()) runner += " " + Quoted(name + "=" + *value);
  TmuxForm form(work_.path(), {"/R"}, 80, 25, "tmux-256color", "", false, runner + " ");
  form.GoAndWaitForForm();
  form.ExpectScreen(Screen().Show(kSurcharge9600NonPrime, "  1.25"), kRate300Prime);
  form.Type("7.5");
  form.Keys({"F10"});
  EXPECT_EQ(form.WaitForExit(), 0);
  form.ExpectStdout(kBanner);
  RatesRecord saved = old_rates;
  saved.bps300.prime_rate = 7.5;
  EXPECT_EQ(testkit::ReadTree(work_.path()), (std::map<std::string, std::string>{{"TELVO.RAT", RatesBytes(saved)}}));
  struct stat after;
  ASSERT_EQ(stat((work_ / "TELVO.RAT").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  std::error_code ignored;
  EXPECT_EQ(std::filesystem::directory_iterator(user.StateFolder(), ignored), std::filesystem::directory_iterator());
  form.ExpectRestored();
}

}  // namespace
