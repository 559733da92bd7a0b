#include "viewer/command_line.h"

#include <filesystem>

#include "common/file_names.h"
#include "common/text.h"

namespace gifview {

namespace {

// `/` starts a switch, as on DOS, except where the parameter is plainly a
// Linux path: one with a second `/`, or one naming something that exists.
bool IsSwitch(const std::string& parameter) {
  if (parameter.empty()) return false;
  if (parameter[0] == '-') return true;
  if (parameter[0] != '/') return false;
  if (parameter.find('/', 1) != std::string::npos) return false;
  std::error_code error;
  return parameter.size() <= 2 || !std::filesystem::exists(parameter, error);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& parameters) {
  constexpr std::size_t kMaxFileName = 79;
  CommandLine command_line;
  for (const std::string& parameter : parameters) {
    if (IsSwitch(parameter)) {
      if (parameter.size() >= 2 && UpperCase(parameter[1]) == 'D') {
        command_line.double_small_pictures = false;
      } else {
        command_line.no_svga_probe = true;
      }
    } else {
      command_line.file_name = AddMissingExtension(parameter, "GIF").substr(0, kMaxFileName);
    }
  }
  return command_line;
}

}  // namespace gifview
