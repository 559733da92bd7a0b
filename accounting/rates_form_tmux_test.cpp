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
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accounting/rates_file.h"
#include "testkit/testkit.h"

namespace {

// The full path of `name` on PATH, or "" when it is not installed.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    std::string candidate = directory + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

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

// What the terminal showed before the program ran, left for it to restore:
// text in colour and the cursor in the middle of a line.
constexpr char kPaint[] = "first line\\n\\033[1;31mred\\033[m and plain\\n$ telacct /R";

// One tmux server with one 80 x 25 pane, in which a shell paints the screen,
// waits for the test's go, runs telacct in `work` (with TERM set to `term`)
// and keeps the pane open when it is done.
class TmuxForm {
 public:
  TmuxForm(const std::string& tmux, const std::string& work, std::vector<std::string> arguments,
           int width = 80, int height = 25, const std::string& term = "tmux-256color",
           const std::string& limits = "")
      : tmux_(tmux) {
    static int count = 0;
    socket_ = "telvo-form-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    // The shell's own messages ("Terminated") go to a file: the screen is
    // left to telacct alone.
    std::string script = "exec 2> '" + control_ / "stderr" + "'\n" +
                         "printf '" + std::string(kPaint) + "'\n" +
                         Tmux() + " wait-for -S painted\n" +
                         Tmux() + " wait-for go\n" +
                         // Output through a pipe, which a file-size limit does not touch.
                         "mkfifo '" + control_ / "out" + "'\n" +
                         "cat '" + control_ / "out" + "' > '" + control_ / "stdout" + "' &\n" +
                         "TERM='" + term + "' sh -c 'echo $$ > \"" + control_ / "pid" + "\"; " + limits + "exec \"$0\" \"$@\"' '" +
                         TELACCT_BIN + "'";
    for (const std::string& argument : arguments) script += " '" + argument + "'";
    script += " > '" + control_ / "out" + "'\n" +
              "echo $? > '" + control_ / "status.new" + "'\n" +
              "wait\n" +
              "mv '" + control_ / "status.new" + "' '" + control_ / "status" + "'\n" +
              Tmux() + " wait-for -S done\n" +
              "exec sleep 600\n";
    testkit::WriteFile(control_ / "pane.sh", script);
    Command({"-f", "/dev/null", "start-server", ";", "set", "-g", "default-terminal", "tmux-256color", ";", "set", "-g",
             "escape-time", "10", ";", "set", "-g", "monitor-bell", "on", ";", "new-session", "-d", "-x",
             std::to_string(width), "-y", std::to_string(height), "-c", work, "-e", "LANG=C.UTF-8", "sh",
             control_ / "pane.sh"});
    Command({"wait-for", "painted"});
    before_ = Capture(true);
    before_cursor_ = Cursor();
  }
  ~TmuxForm() { Command({"kill-server"}); }

  testkit::RunResult Command(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"-L", socket_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    testkit::RunOptions options;
    options.environment["LANG"] = "C.UTF-8";
    options.environment["TMUX"] = std::nullopt;  // a server of our own, also when the tests run in tmux
    options.timeout_seconds = 30;
    return testkit::Run(tmux_, all, options);
  }

  // Lets telacct start.
  void Go() { Command({"wait-for", "-S", "go"}); }
  void GoAndWaitForForm() {
    Go();
    EXPECT_TRUE(WaitFor([&] { return Capture().find("Online Rates Information") != std::string::npos; }))
        << Capture();
  }
  // Waits for telacct to end; its exit status as the shell saw it.
  int WaitForExit() {
    testkit::RunResult waited = Command({"wait-for", "done"});
    EXPECT_FALSE(waited.timed_out) << "telacct did not end";
    std::optional<std::string> status = testkit::ReadFile(control_ / "status");
    return status ? std::atoi(status->c_str()) : -1;
  }
  std::string Stdout() { return testkit::ReadFile(control_ / "stdout").value_or("<none>"); }
  pid_t Pid() {
    std::optional<std::string> pid;
    WaitFor([&] { return (pid = testkit::ReadFile(control_ / "pid")) && !pid->empty(); });
    return pid ? static_cast<pid_t>(std::atoi(pid->c_str())) : -1;
  }

  std::string Capture(bool escapes = false) {
    std::vector<std::string> arguments = {"capture-pane", "-p"};
    if (escapes) arguments.push_back("-e");
    return Command(arguments).stdout_bytes;
  }
  // The cursor's column and row (0-based), whether it shows and whether the
  // alternate screen is on.
  std::string Cursor() {
    return Command({"display", "-p", "#{cursor_x},#{cursor_y} #{cursor_flag} #{alternate_on}"}).stdout_bytes;
  }
  std::string CursorCell() {
    std::string cursor = Cursor();
    return cursor.substr(0, cursor.find(' '));
  }
  bool Bell() { return Command({"display", "-p", "#{window_bell_flag}"}).stdout_bytes == "1\n"; }

  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> arguments = {"send-keys"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    Command(arguments);
  }
  void Type(const std::string& text) { Keys({"-l", text}); }
  void Bytes(const std::vector<std::string>& hex) {
    std::vector<std::string> arguments = {"send-keys", "-H"};
    arguments.insert(arguments.end(), hex.begin(), hex.end());
    Command(arguments);
  }
  // A left click (press and release) on a cell, as ncurses asks tmux to
  // report it (X10 mouse mode).
  void Click(Cell cell) {
    auto byte = [](int value) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", value);
      return std::string(hex);
    };
    Bytes({"1b", "5b", "4d", byte(32), byte(cell.column + 32), byte(cell.row + 32)});
    Bytes({"1b", "5b", "4d", byte(32 + 3), byte(cell.column + 32), byte(cell.row + 32)});
  }

  // Polls until `done` holds; false after a generous time.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return done();
  }
  // Waits until the screen shows `expected` with the cursor on `cursor`.
  void ExpectScreen(const Screen& expected, Cell cursor) {
    WaitFor([&] { return Capture() == expected.Text() && CursorCell() == CursorAt(cursor); });
    EXPECT_EQ(Capture(), expected.Text());
    EXPECT_EQ(CursorCell(), CursorAt(cursor));
  }
  // The terminal shows what it showed before telacct ran, colours and cursor.
  void ExpectRestored() {
    EXPECT_EQ(Capture(true), before_);
    EXPECT_EQ(Cursor(), before_cursor_);
    EXPECT_EQ(before_cursor_, "12,2 1 0\n");
  }

 private:
  std::string Tmux() const { return "'" + tmux_ + "' -L " + socket_; }

  std::string tmux_;
  std::string socket_;
  testkit::TempDir control_;
  std::string before_;
  std::string before_cursor_;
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
    tmux_ = FindProgram("tmux");
    if (tmux_.empty()) GTEST_SKIP() << "tmux is not installed (apt-get install tmux): the form is not tested";
  }
  std::string tmux_;
  testkit::TempDir work_;
};

TEST_F(RatesFormTmuxTest, AcceptingTheUntouchedFormWritesTheDefaults) {
  TmuxForm form(tmux_, work_.path(), {"/R"});
  form.GoAndWaitForForm();
  form.ExpectScreen(Screen(), kRate300Prime);
  form.Keys({"F10"});
  EXPECT_EQ(form.WaitForExit(), 0);
  EXPECT_EQ(form.Stdout(), kBanner);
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
  TmuxForm form(tmux_, work_.path(), {"-r"});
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
  EXPECT_EQ(form.Stdout(), kBanner);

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
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    testkit::TempDir work;
    for (const auto& [name, bytes] : start.files) testkit::WriteFile(work / name, bytes);
    TmuxForm form(tmux_, work.path(), {"/R"});
    form.GoAndWaitForForm();
    form.Type("99");
    form.Keys({"Tab"});
    form.Type("1");
    form.ExpectScreen(Screen().Show(kRate300Prime, " 99.00").Show(kSurcharge300Prime, "1  .  "),
                      Cell{kSurcharge300Prime.row, kSurcharge300Prime.column + 1});
    form.Keys({"Escape"});
    EXPECT_EQ(form.WaitForExit(), 0);
    EXPECT_EQ(form.Stdout(), kBanner);
    EXPECT_EQ(testkit::ReadTree(work.path()), start.files);
    form.ExpectRestored();
  }
}

TEST_F(RatesFormTmuxTest, WhatAFieldCannotTakeRingsTheBellAndChangesNothing) {
  TmuxForm form(tmux_, work_.path(), {"/R"});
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
  TmuxForm form(tmux_, work_.path(), {"/R"});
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
    TmuxForm form(tmux_, work.path(), {"/R"});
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
    TmuxForm form(tmux_, work.path(), {"/R"});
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
  TmuxForm form(tmux_, work_.path(), {"/R"});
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
    TmuxForm form(tmux_, work.path(), {"/R"});
    form.GoAndWaitForForm();
    form.Type("42");
    form.Click(kPrimeEnds);  // the mouse is on, the cursor moved
    form.ExpectScreen(Screen().Show(kRate300Prime, " 42.00"), kPrimeEnds);
    ASSERT_EQ(kill(form.Pid(), signal_number), 0);
    EXPECT_EQ(form.WaitForExit(), 128 + signal_number);
    EXPECT_EQ(form.Stdout(), kBanner);
    EXPECT_EQ(testkit::ReadTree(work.path()), (std::map<std::string, std::string>{}));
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

  TmuxForm form(tmux_, work_.path(), {"/R"});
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
  };
  const Failure failures[] = {
      {"a read-only rates file", "", true, "Rates not saved: TELVO.RAT could not be written (DOS error 5)"},
      // No file may grow at all, and the limit is reported as a failed write.
      {"a file-size limit", "trap \"\" XFSZ; ulimit -f 0; ", false,
       "Rates not saved: TELVO.RAT could not be written (DOS error 160)"},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.what);
    testkit::TempDir work;
    std::string old_file = RatesBytes(DefaultRates());
    testkit::WriteFile(work / "TELVO.RAT", old_file);
    if (failure.read_only) testkit::MakeReadOnly(work / "TELVO.RAT");
    TmuxForm form(tmux_, work.path(), {"/R"}, 80, 25, "tmux-256color", failure.limits);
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
    EXPECT_EQ(form.Stdout(), kBanner + failure.message + "\r\n");
    EXPECT_EQ(testkit::ReadTree(work.path()), (std::map<std::string, std::string>{{"TELVO.RAT", old_file}}));
    form.ExpectRestored();
  }
}

TEST_F(RatesFormTmuxTest, AcceptingAgainOnceTheCauseIsMendedSaves) {
  testkit::WriteFile(work_ / "TELVO.RAT", RatesBytes(DefaultRates()));
  testkit::MakeReadOnly(work_ / "TELVO.RAT");
  TmuxForm form(tmux_, work_.path(), {"/R"});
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
  EXPECT_EQ(form.Stdout(), kBanner);
  RatesRecord saved = DefaultRates();
  saved.bps300.prime_rate = 1;
  saved.bps300.prime_surcharge = 2;
  EXPECT_EQ(testkit::ReadTree(work_.path()), (std::map<std::string, std::string>{{"TELVO.RAT", RatesBytes(saved)}}));
  form.ExpectRestored();
}

TEST_F(RatesFormTmuxTest, TheFormNeedsAnAddressableTerminalOf80By25) {
  struct Terminal {
    const char* what;
    int width;
    int height;
    const char* term;
    const char* code;
  };
  const Terminal terminals[] = {
      {"79 columns", 79, 25, "tmux-256color", "13\r\nThe rates form needs a terminal of at least 80 x 25."},
      {"24 rows", 80, 24, "tmux-256color", "13\r\nThe rates form needs a terminal of at least 80 x 25."},
      {"a terminal that cannot move the cursor", 80, 25, "dumb",
       "11\r\nThe rates form needs TERM to name a terminal type that can move the cursor."},
      {"an unknown terminal type", 80, 25, "no-such-terminal",
       "11\r\nThe rates form needs TERM to name a terminal type that can move the cursor."},
  };
  for (const Terminal& terminal : terminals) {
    SCOPED_TRACE(terminal.what);
    testkit::TempDir work;
    TmuxForm form(tmux_, work.path(), {"/R"}, terminal.width, terminal.height, terminal.term);
    form.Go();
    EXPECT_EQ(form.WaitForExit(), 1);
    EXPECT_EQ(form.Stdout(), kBanner + "Error initializing entry screen: " + terminal.code + "\r\n");
    EXPECT_EQ(testkit::ReadTree(work.path()), (std::map<std::string, std::string>{}));
    form.ExpectRestored();
  }
}

}  // namespace
