#include "platform/screen/kit/key_decoder.h"

#include <cstdlib>

#include "platform/screen/kit/screen_kit.h"

namespace screen {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kSub = 0x1A;

constexpr std::uint16_t Extended(std::uint8_t scan_code) { return static_cast<std::uint16_t>(scan_code << 8); }

// Keys ending in a letter: CSI A, CSI 1;5A, SS3 A ...
int LetterKeyScanCode(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return 0x48;  // Up
    case 'B': return 0x50;  // Down
    case 'C': return 0x4D;  // Right
    case 'D': return 0x4B;  // Left
    case 'H': return 0x47;  // Home
    case 'F': return 0x4F;  // End
    case 'E': return 0x4C;  // keypad centre
    case 'P': return 0x3B;  // F1
    case 'Q': return 0x3C;  // F2
    case 'R': return 0x3D;  // F3
    case 'S': return 0x3E;  // F4
    default: return -1;
  }
}

// Keys of the form CSI n ~.
int TildeKeyScanCode(int number) {
  switch (number) {
    case 1: case 7: return 0x47;   // Home
    case 2: return 0x52;           // Insert
    case 3: return 0x53;           // Delete
    case 4: case 8: return 0x4F;   // End
    case 5: return 0x49;           // Page Up
    case 6: return 0x51;           // Page Down
    case 11: return 0x3B;          // F1
    case 12: return 0x3C;
    case 13: return 0x3D;
    case 14: return 0x3E;
    case 15: return 0x3F;          // F5
    case 17: return 0x40;
    case 18: return 0x41;
    case 19: return 0x42;
    case 20: return 0x43;
    case 21: return 0x44;          // F10
    case 23: return 0x85;          // F11
    case 24: return 0x86;          // F12
    default: return -1;
  }
}

// The numbers of a parameter string "12;5;13" (empty fields are 0).
int Parameter(std::string_view parameters, int index) {
  int field = 0;
  std::size_t start = 0;
  while (field < index) {
    std::size_t semicolon = parameters.find(';', start);
    if (semicolon == std::string_view::npos) return 0;
    start = semicolon + 1;
    ++field;
  }
  int value = 0;
  for (std::size_t i = start; i < parameters.size() && parameters[i] >= '0' && parameters[i] <= '9'; ++i) {
    value = value * 10 + (parameters[i] - '0');
    if (value > 100000) return 100000;
  }
  return value;
}

bool IsFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool IsParameterOrIntermediate(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::deque<std::uint16_t>* words) {
  for (char c : bytes) {
    std::uint8_t byte = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::kGround:
        Ground(byte, words);
        break;
      case State::kEscape:
        if (byte == '[') {
          state_ = State::kCsi;
          parameters_.clear();
        } else if (byte == 'O') {
          state_ = State::kSs3;
        } else if (byte == 'P' || byte == ']' || byte == '_' || byte == '^' || byte == 'X') {
          state_ = State::kString;
        } else if (byte >= 0x20 && byte <= 0x7E) {
          // Alt with a key: a key, but not Esc.
          state_ = State::kGround;
          words->push_back(Extended(byte));
        } else {
          // Esc, then a control of its own (another Esc, Enter, ...).
          state_ = State::kGround;
          words->push_back(kEscKey);
          Ground(byte, words);
        }
        break;
      case State::kCsi:
        if (parameters_.empty() && byte == 'M') {
          state_ = State::kX10Mouse;
          x10_report_.clear();
        } else if (IsFinalByte(byte)) {
          state_ = State::kGround;
          FinishCsi(byte, words);
        } else if (IsParameterOrIntermediate(byte)) {
          if (parameters_.size() < 64) parameters_.push_back(static_cast<char>(byte));
        } else {
          // A control inside a sequence cancels it and counts on its own.
          state_ = State::kGround;
          if (byte != kCan && byte != kSub) Ground(byte, words);
        }
        break;
      case State::kSs3:
        state_ = State::kGround;
        if (IsFinalByte(byte)) {
          FinishSs3(byte, words);
        } else if (byte != kCan && byte != kSub) {
          Ground(byte, words);
        }
        break;
      case State::kString:
        if (byte == kEsc) {
          state_ = State::kStringEscape;
        } else if (byte == kBel || byte == kCan || byte == kSub) {
          state_ = State::kGround;
        }
        break;
      case State::kStringEscape:
        if (byte == '\\') {
          state_ = State::kGround;
        } else if (byte == kEsc) {
          state_ = State::kStringEscape;
        } else {
          // The string ended without its terminator; this Esc starts anew.
          state_ = State::kEscape;
          Feed(std::string_view(&c, 1), words);
        }
        break;
      case State::kX10Mouse:
        x10_report_.push_back(static_cast<char>(byte));
        if (x10_report_.size() == 3) {
          state_ = State::kGround;
          int code = static_cast<std::uint8_t>(x10_report_[0]) - 32;
          if (code >= 0 && (code & 0x60) == 0) {
            if ((code & 3) == 3) {
              buttons_held_ = 0;  // this form does not say which button was released
            } else {
              MouseButton(code, true, words);
            }
          }
        }
        break;
    }
  }
}

void KeyDecoder::Ground(std::uint8_t byte, std::deque<std::uint16_t>* words) {
  if (byte == kEsc) {
    state_ = State::kEscape;
    return;
  }
  words->push_back(byte);
}

void KeyDecoder::FinishCsi(std::uint8_t final_byte, std::deque<std::uint16_t>* words) {
  std::string_view parameters = parameters_;
  if (!parameters.empty() && parameters[0] == '<' && (final_byte == 'M' || final_byte == 'm')) {
    int code = Parameter(parameters.substr(1), 0);
    // Motion (32) and wheel or extra buttons (64, 128) are no clicks.
    if ((code & 0xE0) == 0) MouseButton(code, final_byte == 'M', words);
    return;
  }
  // Private markers and intermediates belong to replies, never to keys.
  for (char c : parameters) {
    if (c == '<' || c == '=' || c == '>' || c == '?' || (c >= 0x20 && c <= 0x2F)) return;
  }
  if (final_byte == '~') {
    int first = Parameter(parameters, 0);
    if (first == 27) {
      // xterm's modified keys: CSI 27;mod;code~
      int code = Parameter(parameters, 2);
      if (code == 13 && Parameter(parameters, 1) == 5) {
        words->push_back(10);  // Ctrl-Enter, as DOS reads it
      } else if (code > 0 && code < 256) {
        words->push_back(static_cast<std::uint16_t>(code));
      }
      return;
    }
    int scan_code = TildeKeyScanCode(first);
    if (scan_code >= 0) words->push_back(Extended(static_cast<std::uint8_t>(scan_code)));
    return;
  }
  if (final_byte == 'u') {
    // The fixterms form CSI code;mod u.
    int code = Parameter(parameters, 0);
    if (code == 13 && Parameter(parameters, 1) == 5) {
      words->push_back(10);
    } else if (code > 0 && code < 256) {
      words->push_back(static_cast<std::uint16_t>(code));
    }
    return;
  }
  // A cursor position report would end in R too; this kit never asks for one,
  // so R is F3 only in its key forms (no parameters, or 1;modifier).
  if (final_byte == 'R' && !parameters.empty() && Parameter(parameters, 0) != 1) return;
  int scan_code = LetterKeyScanCode(final_byte);
  if (scan_code >= 0) words->push_back(Extended(static_cast<std::uint8_t>(scan_code)));
}

void KeyDecoder::FinishSs3(std::uint8_t final_byte, std::deque<std::uint16_t>* words) {
  if (final_byte == 'M') {
    words->push_back(kEnterKey);  // keypad Enter in application mode
    return;
  }
  int scan_code = LetterKeyScanCode(final_byte);
  if (scan_code >= 0) words->push_back(Extended(static_cast<std::uint8_t>(scan_code)));
}

void KeyDecoder::MouseButton(int code, bool press, std::deque<std::uint16_t>* words) {
  static constexpr unsigned kButtonBits[3] = {kLeftButtonBit, kMiddleButtonBit, kRightButtonBit};  // as reported
  if ((code & 3) == 3) return;
  unsigned bit = kButtonBits[code & 3];
  if (!press) {
    buttons_held_ &= ~bit;
    return;
  }
  buttons_held_ |= bit;
  words->push_back(ClickWord(buttons_held_));
}

void KeyDecoder::Expire(std::deque<std::uint16_t>* words) {
  if (state_ == State::kEscape) words->push_back(kEscKey);
  state_ = State::kGround;
}

}  // namespace screen
