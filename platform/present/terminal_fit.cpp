/*
 * Turns what a terminal reports, and what the user sets, into values the presenter can use. The
 * functions share no state and can be called in any order. The reply readers search the whole
 * buffer for their own sequence, so answers to several queries may lie in it together. Those with
 * an output parameter write it only when they return true.
 */
#include "platform/present/terminal_fit.h"

#include "platform/present/output_choice.h"

namespace present {

CellSize CellSizeOf(const TerminalSize& size) {
  CellSize cell;
  // Requiring at least one pixel per cell keeps both results above zero; otherwise 10 x 20 stays.
  // Fractions are dropped: 1000 pixels over 80 columns give 12.
  if (size.columns > 0 && size.rows > 0 && size.width_pixels >= size.columns && size.height_pixels >= size.rows) {
    cell.width = size.width_pixels / size.columns;
    cell.height = size.height_pixels / size.rows;
  }
  return cell;
}

bool ParseTerminalGraphics(std::string_view value, TerminalGraphics* graphics) {
  if (SameWord(value, "kitty")) {
    *graphics = TerminalGraphics::kKitty;
  } else if (SameWord(value, "sixel")) {
    *graphics = TerminalGraphics::kSixel;
  } else if (SameWord(value, "symbols")) {
    *graphics = TerminalGraphics::kSymbols;
  } else if (SameWord(value, "blocks")) {
    *graphics = TerminalGraphics::kHalfBlocks;
  } else {
    return false;
  }
  return true;
}

bool ParseDeviceAttributes(std::string_view reply, bool* sixel) {
  std::size_t start = reply.find("\x1b[?");
  while (start != std::string_view::npos) {
    std::size_t at = start + 3;
    std::size_t end = at;
    while (end < reply.size() && ((reply[end] >= '0' && reply[end] <= '9') || reply[end] == ';')) ++end;
    // Another final letter, or the end of the buffer, means this is not a whole answer, and the
    // search goes on behind it.
    if (end < reply.size() && reply[end] == 'c') {
      *sixel = false;
      std::string_view fields = reply.substr(at, end - at);
      // The first field is the terminal class; the rest are its features.
      std::size_t semicolon = fields.find(';');
      while (semicolon != std::string_view::npos) {
        std::size_t next = fields.find(';', semicolon + 1);
        // The field is compared whole, so 14 or 24 does not pass for 4. For the last field the
        // length is npos, which takes the rest.
        std::string_view field = fields.substr(semicolon + 1, next == std::string_view::npos ? next : next - semicolon - 1);
        if (field == "4") *sixel = true;
        semicolon = next;
      }
      return true;
    }
    start = reply.find("\x1b[?", start + 1);
  }
  return false;
}

int ColourCountReply(std::string_view reply) {
  static constexpr std::string_view kAnswer = "\x1bP1+r636f6c6f7273=";
  std::size_t at = reply.find(kAnswer);
  if (at == std::string_view::npos) return -1;
  at += kAnswer.size();
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  long count = 0;
  int digits = 0;
  // The value is the decimal count, each character as two hex digits.
  while (at + 1 < reply.size() && hex(reply[at]) >= 0 && hex(reply[at + 1]) >= 0) {
    char c = static_cast<char>(hex(reply[at]) * 16 + hex(reply[at + 1]));
    // Nine digits at most keep the count within int.
    if (c < '0' || c > '9' || digits >= 9) return -1;
    count = count * 10 + (c - '0');
    ++digits;
    at += 2;
  }
  // The ESC that begins the terminator must be there, or a reply cut short would pass for a
  // smaller count: 323536 is 256, but 3235 with nothing after it gives -1, not 25.
  if (digits == 0 || at >= reply.size() || reply[at] != '\x1b') return -1;
  return static_cast<int>(count);
}

bool HasKittyReply(std::string_view reply) { return reply.find("\x1b_Gi=31;OK") != std::string_view::npos; }

}  // namespace present
