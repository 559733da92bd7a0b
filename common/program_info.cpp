#include "common/program_info.h"

#include <string>

#include "common/console.h"

#ifndef TELVO_VERSION
#error "TELVO_VERSION names the project version (set by the build)"
#endif

std::string_view ToolsVersion() { return TELVO_VERSION; }

std::optional<int> AnswerInfoOption(std::span<char* const> arguments, const ProgramInfo& info) {
  if (arguments.empty() || arguments[0] == nullptr) return std::nullopt;
  std::string_view option = arguments[0];
  if (option != "--help" && option != "--version") return std::nullopt;
  Console console;
  if (option == "--help") {
    for (std::string_view line : info.help) console.Line(line);
  } else {
    if (!info.banner.empty()) console.Line(info.banner);
    console.Line(std::string(info.name) + " (Telvo tools) " + std::string(ToolsVersion()));
  }
  return 0;
}
