#pragma once

// The keys and clicks a form reacts to, as the terminal session decodes
// them from what the terminal sends.

namespace forms {

enum class Key {
  kCharacter,  // `character` holds it; control characters included
  kEnter,
  kCtrlEnter,
  kTab,
  kBackTab,
  kEscape,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kBackspace,
  kDelete,
  kInsert,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kLeftClick,  // `row` and `column` hold the screen cell, 1-based
  kResize,     // the terminal changed its size
  kOther,      // a key the form has no use for
  kClosed,     // the terminal is gone: nothing more will come
};

struct KeyEvent {
  Key key = Key::kOther;
  char32_t character = 0;
  int row = 0;
  int column = 0;

  static KeyEvent Of(Key key) { return KeyEvent{key}; }
  static KeyEvent Char(char32_t c) { return KeyEvent{Key::kCharacter, c}; }
  static KeyEvent Click(int row, int column) { return KeyEvent{Key::kLeftClick, 0, row, column}; }
};

// The control character typed with Ctrl and `letter`.
constexpr char32_t Ctrl(char letter) { return static_cast<char32_t>(letter & 0x1F); }

}  // namespace forms
