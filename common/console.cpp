#include "common/console.h"

#include <chrono>
#include <cstdio>

Console::~Console() { Flush(); }

void Console::Line(std::string_view text) {
  Text(text);
  std::fwrite("\r\n", 1, 2, stdout);
}

void Console::Text(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);  // an empty view may hold null
}

void Console::Progress(std::string_view text) {
  Text(text);
  auto now = std::chrono::steady_clock::now();
  if (now - last_flush_ > std::chrono::milliseconds(50)) {
    std::fflush(stdout);
    last_flush_ = now;
  }
}

void Console::Flush() { std::fflush(stdout); }
