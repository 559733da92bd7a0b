#include "platform/screen/forms/form_screen.h"

#define NCURSES_NOMACROS
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/screen/forms/guard_handle.h"
#include "platform/screen/forms/terminal_type.h"

namespace forms {

namespace {

// ncurses key code of our own for the sequences terminals send for Ctrl-Enter.
constexpr int kCtrlEnterCode = KEY_MAX + 1;
// How long a lone Esc waits for the rest of a key sequence.
constexpr int kEscapeDelayMs = 25;

void WriteAll(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, text, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

// A terminfo string without its padding marks ("$<5>"), or "" when the
// terminal has none.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string text;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    text += *p;
  }
  return text;
}

bool IsUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// Whether the terminal takes xterm's modifyOtherKeys request, which makes it
// report Ctrl-Enter apart from Enter.
bool SpeaksXtermKeys() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  std::string_view name(term);
  return name.starts_with("xterm") || name.starts_with("tmux");
}

enum ColourPair : short { kWindowColours = 1, kFieldColours = 2, kCurrentFieldColours = 3 };

}  // namespace

struct FormScreen::Terminal {
  int tty_fd = -1;      // the controlling terminal, as the program found it
  int curses_fd = -1;   // ncurses' own descriptor for it
  FILE* curses_stream = nullptr;
  SCREEN* screen = nullptr;
  WINDOW* window = nullptr;
  // Puts the terminal back on every way out, and around a stop (Ctrl-Z).
  std::unique_ptr<GuardHandle> guard;
  std::string saved_locale;
  struct sigaction saved_winch{};
  bool winch_saved = false;
  bool screen_up = false;  // the terminal shows the form's screen
  std::string restore_text;  // puts back what ncurses and we changed
  std::string resume_text;   // takes the terminal again after a stop
  WindowLayout layout;
  std::string message;  // shown in place of the footer until the next key
  bool colours = false;
  bool double_frame = false;

  ~Terminal();
  InitError Start();
  bool MakeWindow();
  KeyEvent ReadKey();
  int ReadSoon(wint_t* code);
  KeyEvent AfterEscape();
  void Draw(const EntryForm& form);
  void DrawFrame();
};

namespace {

int TerminalSize(int fd, int* columns, int* rows) {
  struct winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return -1;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return 0;
}

}  // namespace

InitError FormScreen::Terminal::Start() {
  tty_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios modes{};
  if (tty_fd < 0 || !isatty(tty_fd) || tcgetattr(tty_fd, &modes) != 0) return InitError::kNoTerminal;
  if (!TerminalCanAddressCursor(tty_fd)) return InitError::kUnusableTerminal;
  int needed_columns = std::max(kMinimumColumns, layout.right + 1);
  int needed_rows = std::max(kMinimumRows, layout.bottom + 1);
  int columns = 0;
  int rows = 0;
  if (TerminalSize(tty_fd, &columns, &rows) == 0 && (columns < needed_columns || rows < needed_rows))
    return InitError::kScreenTooSmall;

  const char* locale = std::setlocale(LC_CTYPE, nullptr);
  saved_locale = locale != nullptr ? locale : "C";
  std::setlocale(LC_CTYPE, "");
  double_frame = IsUtf8Locale();

  curses_fd = fcntl(tty_fd, F_DUPFD_CLOEXEC, 3);
  if (curses_fd < 0) return InitError::kNotEnoughMemory;
  curses_stream = fdopen(curses_fd, "r+");
  if (curses_stream == nullptr) {
    ::close(curses_fd);
    curses_fd = -1;
    return InitError::kNotEnoughMemory;
  }
  // ncurses catches SIGINT, SIGTERM and SIGTSTP only while they have their
  // default action, so the guard goes in first; its SIGWINCH handler is
  // welcome but put back afterwards.
  guard = GuardHandle::Engage(tty_fd);
  if (guard == nullptr) return InitError::kUnusableTerminal;  // another screen holds the terminal
  sigaction(SIGWINCH, nullptr, &saved_winch);
  winch_saved = true;
  screen = newterm(nullptr, curses_stream, curses_stream);
  if (screen == nullptr) return errno == ENOMEM ? InitError::kNotEnoughMemory : InitError::kUnusableTerminal;
  if (COLS < needed_columns || LINES < needed_rows) return InitError::kScreenTooSmall;

  if (!MakeWindow()) return InitError::kNotEnoughMemory;

  raw();
  nonl();
  noecho();
  set_escdelay(kEscapeDelayMs);
  define_key("\033[13;5u", kCtrlEnterCode);      // kitty, tmux with extended keys
  define_key("\033[27;5;13~", kCtrlEnterCode);   // xterm's modifyOtherKeys
  bool mouse = mousemask(BUTTON1_PRESSED, nullptr) != 0;
  mouseinterval(0);
  if (has_colors() && start_color() == OK) {
    colours = true;
    init_pair(kWindowColours, COLOR_WHITE, COLOR_BLUE);
    init_pair(kFieldColours, COLOR_BLACK, COLOR_CYAN);
    init_pair(kCurrentFieldColours, COLOR_YELLOW, COLOR_BLACK);
  }

  // ncurses' own way out (endwin) leaves the cursor in the first column, so
  // the screen is put back with this text instead, and endwin writes nowhere.
  restore_text = "\x18";  // CAN: ends any escape sequence cut short by a signal
  restore_text += Capability("sgr0");
  restore_text += Capability("cnorm");
  restore_text += Capability("rmkx");
  if (mouse) {
    // XM is the terminal's own mouse switch; ncurses falls back to X10 mode.
    const char* off = Capability("XM").empty() ? nullptr : tiparm(tigetstr("XM"), 0);
    restore_text += off != nullptr ? off : "\033[?1000l";
  }
  if (SpeaksXtermKeys()) restore_text += "\033[>4m";
  restore_text += Capability("rmcup");
  // After a stop: the alternate screen, keypad and mouse modes again; the
  // form is drawn anew.
  resume_text = Capability("smcup") + Capability("smkx");
  if (mouse) {
    const char* on = Capability("XM").empty() ? nullptr : tiparm(tigetstr("XM"), 1);
    resume_text += on != nullptr ? on : "\033[?1000h";
  }
  if (SpeaksXtermKeys()) resume_text += "\033[>4;1m";

  // Nothing has reached the terminal yet: the alternate screen goes up with
  // this first refresh, and from here on the restore text takes it down.
  wnoutrefresh(stdscr);
  doupdate();
  screen_up = true;
  guard->SetCleanup(restore_text);
  guard->SetResume(resume_text);
  if (SpeaksXtermKeys()) {
    const char modify_other_keys[] = "\033[>4;1m";
    WriteAll(curses_fd, modify_other_keys, sizeof modify_other_keys - 1);
  }
  return InitError::kNone;
}

bool FormScreen::Terminal::MakeWindow() {
  int height = layout.bottom - layout.top + 3;
  int width = layout.right - layout.left + 3;
  WINDOW* made = newwin(height, width, layout.top - 2, layout.left - 2);
  if (made == nullptr) return false;
  keypad(made, TRUE);
  if (window != nullptr) delwin(window);
  window = made;
  return true;
}

FormScreen::Terminal::~Terminal() {
  if (screen != nullptr) {
    // Let endwin do its bookkeeping with its output going nowhere: the
    // guard's cleanup puts the screen back, cursor and all.
    int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd >= 0) {
      dup2(null_fd, curses_fd);
      ::close(null_fd);
    }
    if (window != nullptr) delwin(window);
    endwin();
    delscreen(screen);
  }
  if (curses_stream != nullptr) std::fclose(curses_stream);
  if (winch_saved) sigaction(SIGWINCH, &saved_winch, nullptr);
  guard.reset();  // the cleanup (once the screen was up) and the saved modes
  if (tty_fd >= 0) ::close(tty_fd);
  if (!saved_locale.empty()) std::setlocale(LC_CTYPE, saved_locale.c_str());
}

KeyEvent FormScreen::Terminal::ReadKey() {
  for (;;) {
    wint_t code = 0;
    int kind = wget_wch(window, &code);
    if (kind == ERR) {
      if (errno != EINTR) return KeyEvent::Of(Key::kClosed);
      // Continued after a stop: the terminal shows the form's screen again,
      // empty, and the form is drawn anew.
      if (guard->ServiceContinue()) return KeyEvent::Of(Key::kResize);
      continue;
    }
    if (kind == OK) {
      // Raw keys: the terminal's suspend key stops the program as in a
      // cooked terminal; the form is drawn anew, with what was typed, once
      // it is continued. (Ctrl-C is the form's own key: it ends it as Esc.)
      if (static_cast<int>(code) == guard->SuspendCharacter()) {
        guard->SuspendAsTheKeyWould();
        if (guard->ServiceContinue()) return KeyEvent::Of(Key::kResize);
        continue;
      }
      switch (code) {
        case 27: return AfterEscape();
        case 9: return KeyEvent::Of(Key::kTab);
        case 13: return KeyEvent::Of(Key::kEnter);
        case 10: return KeyEvent::Of(Key::kCtrlEnter);  // the DOS byte of Ctrl-Enter
        case 8:
        case 127: return KeyEvent::Of(Key::kBackspace);
        default: return KeyEvent::Char(static_cast<char32_t>(code));
      }
    }
    switch (static_cast<int>(code)) {
      case KEY_UP: return KeyEvent::Of(Key::kUp);
      case KEY_DOWN: return KeyEvent::Of(Key::kDown);
      case KEY_LEFT: return KeyEvent::Of(Key::kLeft);
      case KEY_RIGHT: return KeyEvent::Of(Key::kRight);
      case KEY_HOME:
      case KEY_FIND: return KeyEvent::Of(Key::kHome);
      case KEY_END:
      case KEY_SELECT: return KeyEvent::Of(Key::kEnd);
      case KEY_PPAGE: return KeyEvent::Of(Key::kPageUp);
      case KEY_NPAGE: return KeyEvent::Of(Key::kPageDown);
      case KEY_BACKSPACE: return KeyEvent::Of(Key::kBackspace);
      case KEY_DC: return KeyEvent::Of(Key::kDelete);
      case KEY_IC: return KeyEvent::Of(Key::kInsert);
      case KEY_BTAB: return KeyEvent::Of(Key::kBackTab);
      case KEY_ENTER: return KeyEvent::Of(Key::kEnter);
      case kCtrlEnterCode: return KeyEvent::Of(Key::kCtrlEnter);
      case KEY_RESIZE: return KeyEvent::Of(Key::kResize);
      case KEY_MOUSE: {
        MEVENT event{};
        if (getmouse(&event) == OK && (event.bstate & BUTTON1_PRESSED) != 0)
          return KeyEvent::Click(event.y + 1, event.x + 1);
        return KeyEvent::Of(Key::kOther);
      }
      default:
        if (code >= static_cast<wint_t>(KEY_F(1)) && code <= static_cast<wint_t>(KEY_F(12)))
          return KeyEvent::Of(static_cast<Key>(static_cast<int>(Key::kF1) + static_cast<int>(code - KEY_F(1))));
        return KeyEvent::Of(Key::kOther);
    }
  }
}

// The next key when it follows at once (within the Esc wait); ERR when none.
int FormScreen::Terminal::ReadSoon(wint_t* code) {
  wtimeout(window, kEscapeDelayMs);
  int kind;
  do {
    kind = wget_wch(window, code);
  } while (kind == ERR && errno == EINTR);
  wtimeout(window, -1);
  return kind;
}

// An Esc that ncurses could not match to a key it knows. Alone it is the Esc
// key. With bytes right behind it, it starts a key of its own, which is read
// whole and ignored: Esc and a character is an Alt key, Esc [ a control
// sequence (as xterm's modifyOtherKeys sends Ctrl-1 or Ctrl-Tab), Esc O a
// keypad key, Esc ] P _ ^ a string ended by BEL or Esc \.
KeyEvent FormScreen::Terminal::AfterEscape() {
  wint_t code = 0;
  int kind = ReadSoon(&code);
  if (kind == ERR) return KeyEvent::Of(Key::kEscape);
  if (kind == KEY_CODE_YES) return KeyEvent::Of(Key::kOther);  // Alt with a key ncurses knows
  if (code == 27) return KeyEvent::Of(Key::kEscape);              // Esc pressed twice
  if (code == U'[') {
    // Parameter and intermediate bytes up to the final byte (40h-7Eh).
    while (ReadSoon(&code) == OK && !(code >= 0x40 && code <= 0x7E)) {
    }
  } else if (code == U'O') {
    ReadSoon(&code);
  } else if (code == U']' || code == U'P' || code == U'_' || code == U'^') {
    bool after_escape = false;
    while (ReadSoon(&code) == OK && code != 7 && !(after_escape && code == U'\\')) after_escape = code == 27;
  }
  return KeyEvent::Of(Key::kOther);
}

void FormScreen::Terminal::DrawFrame() {
  int height = getmaxy(window);
  int width = getmaxx(window);
  if (double_frame) {
    cchar_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
    setcchar(&top_left, L"\u2554", 0, 0, nullptr);
    setcchar(&top_right, L"\u2557", 0, 0, nullptr);
    setcchar(&bottom_left, L"\u255A", 0, 0, nullptr);
    setcchar(&bottom_right, L"\u255D", 0, 0, nullptr);
    setcchar(&horizontal, L"\u2550", 0, 0, nullptr);
    setcchar(&vertical, L"\u2551", 0, 0, nullptr);
    wborder_set(window, &vertical, &vertical, &horizontal, &horizontal, &top_left, &top_right, &bottom_left,
                &bottom_right);
  } else {
    box(window, 0, 0);
  }
  auto title = [&](int row, const std::string& text) {
    if (text.empty()) return;
    int length = std::min(static_cast<int>(text.size()), width);
    mvwaddnstr(window, row, (width - length) / 2, text.c_str(), length);
  };
  title(0, layout.header);
  if (!message.empty()) wattron(window, A_BOLD);
  title(height - 1, message.empty() ? layout.footer : " " + message + " ");
  wattroff(window, A_BOLD);
}

void FormScreen::Terminal::Draw(const EntryForm& form) {
  werase(stdscr);
  wnoutrefresh(stdscr);
  wbkgdset(window, colours ? COLOR_PAIR(kWindowColours) : A_NORMAL);
  werase(window);
  wattrset(window, colours ? COLOR_PAIR(kWindowColours) : A_NORMAL);
  DrawFrame();
  const std::vector<FormField>& fields = form.fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FormField& field = fields[i];
    wattrset(window, colours ? COLOR_PAIR(kWindowColours) : A_NORMAL);
    mvwaddstr(window, field.prompt_row, field.prompt_column, field.prompt.c_str());
    int attributes = i == form.current() ? (colours ? COLOR_PAIR(kCurrentFieldColours) | A_BOLD : A_REVERSE | A_BOLD)
                                         : (colours ? COLOR_PAIR(kFieldColours) : A_UNDERLINE);
    wattrset(window, attributes);
    mvwaddstr(window, field.row, field.column, form.FieldText(i).c_str());
  }
  wattrset(window, A_NORMAL);
  if (!fields.empty()) {
    const FormField& field = fields[form.current()];
    wmove(window, field.row, field.column + (form.CursorColumn() - form.ScreenColumn(field)));
    curs_set(form.insert_mode() ? 2 : 1);
  }
  wnoutrefresh(window);
  doupdate();
}

FormScreen::FormScreen(std::unique_ptr<Terminal> terminal) : terminal_(std::move(terminal)) {}

FormScreen::~FormScreen() = default;

InitError FormScreen::Open(const WindowLayout& layout, std::unique_ptr<FormScreen>* screen) {
  auto terminal = std::make_unique<Terminal>();
  terminal->layout = layout;
  if (InitError error = terminal->Start(); error != InitError::kNone) return error;
  screen->reset(new FormScreen(std::move(terminal)));
  return InitError::kNone;
}

FormState FormScreen::Run(EntryForm& form) {
  for (;;) {
    terminal_->Draw(form);
    KeyEvent event = terminal_->ReadKey();
    if (event.key == Key::kResize) {
      // ncurses shrinks a window that no longer fits; make it anew, and
      // draw every cell again.
      if (COLS > terminal_->layout.right && LINES > terminal_->layout.bottom) terminal_->MakeWindow();
      clearok(curscr, TRUE);
      continue;
    }
    terminal_->message.clear();
    FormState state = form.Press(event);
    if (state != FormState::kEditing) return state;
  }
}

void FormScreen::Bell() { beep(); }

void FormScreen::ShowMessage(std::string_view text) { terminal_->message.assign(text); }

}  // namespace forms
