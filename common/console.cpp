#include "common/console.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/text.h"

namespace {

// The PC's glyphs for the control bytes 00h-1Fh, in UTF-8.
constexpr const char* kControlGlyphs[32] = {
    " ",  "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC"};
constexpr const char* kDeleteGlyph = "\u2302";

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The character set as the locale variables name it (LC_ALL, LC_CTYPE, LANG,
// the first one set), without changing the process's locale.
bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, but the first one with a value decides alone: LC_ALL=C
    // gives false even when LANG is en_US.UTF-8.
    if (value == nullptr || *value == '\0') continue;
    std::string text(value);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
  }
  return false;
}

bool EndsLine(std::string_view text) {
  return !text.empty() && (text.front() == '\r' || text.front() == '\n');
}

}  // namespace

Console::Console() : Console(Options{isatty(STDOUT_FILENO) == 1, LocaleIsUtf8()}) {}

Console::Console(const Options& options) : options_(options) {}

Console::~Console() { Flush(); }

void Console::Put(std::string_view bytes) {
  if (bytes.empty()) return;  // an empty view may hold null
  // Cleared so that an error left by an earlier call is not taken for this write's; if errno is
  // still 0 after a failure, EIO stands in, because 0 in write_error_ means no error.
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() && write_error_ == 0) {
    write_error_ = errno != 0 ? errno : EIO;
  }
}

// Follows whether a progress line is showing after `bytes`.
void Console::Note(std::string_view bytes) {
  if (bytes.find('\n') != std::string_view::npos) progress_showing_ = false;
}

void Console::Line(std::string_view text) {
  if (progress_showing_ && options_.terminal && !text.empty() && !EndsLine(text)) Put("\r\n");
  Put(text);
  Put("\r\n");
  progress_showing_ = false;
}

void Console::Text(std::string_view text) {
  Put(text);
  Note(text);
}

std::string Console::Shown(std::string_view text) const {
  if (!options_.terminal) return std::string(text);
  std::string shown;
  shown.reserve(text.size());
  auto stand_in = [&](unsigned char code) {
    if (code >= 0x80) shown += PcCharacter(code);
    else shown += code == 0x7F ? kDeleteGlyph : kControlGlyphs[code];
  };
  for (std::size_t at = 0; at < text.size();) {
    auto code = static_cast<unsigned char>(text[at]);
    if (code < 0x80) {
      if (!IsControl(code)) shown += text[at];
      else if (options_.utf8) stand_in(code);
      else shown += '?';
      ++at;
    } else if (!options_.utf8) {
      // In an 8-bit character set the bytes 80h-9Fh are the C1 controls.
      shown += code < 0xA0 ? '?' : text[at];
      ++at;
    } else {
      // What is not a UTF-8 character, or one that steers, shows byte by
      // byte as the PC showed those bytes.
      char32_t character = 0;
      std::size_t length = Utf8CharacterAt(text.substr(at), &character);
      if (length != 0 && !IsSteeringCharacter(character)) {
        shown.append(text.substr(at, length));
        at += length;
        continue;
      }
      for (std::size_t end = at + (length == 0 ? 1 : length); at < end; ++at) {
        stand_in(static_cast<unsigned char>(text[at]));
      }
    }
  }
  return shown;
}

void Console::FileText(std::string_view text) {
  if (!options_.terminal) {
    Text(text);
    return;
  }
  Put(Shown(text));  // holds no line end, so a showing progress line stays
}

void Console::Progress(std::string_view text) {
  Put(text);
  Note(text);
  // Decides by the last byte and so overrides Note: after "a\nb" a progress line is showing,
  // though the text holds a LF. An empty text changes nothing.
  if (!text.empty()) progress_showing_ = text.back() != '\n';
  auto now = std::chrono::steady_clock::now();
  if (now - last_flush_ > std::chrono::milliseconds(50)) {
    Flush();
    last_flush_ = now;
  }
}

void Console::Flush() {
  errno = 0;
  if (std::fflush(stdout) != 0 && write_error_ == 0) write_error_ = errno != 0 ? errno : EIO;
}

int Console::Finish(int exit_code) {
  Flush();
  if (write_error_ == 0 && std::ferror(stdout)) write_error_ = EIO;
  if (write_error_ == 0) return exit_code;
  std::string line = std::string(program_invocation_short_name) +
                     ": cannot write standard output: " + std::strerror(write_error_) +
                     (writes_files_ && exit_code == 0 ? "; the files were written" : "") + "\n";
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  return 1;
}
