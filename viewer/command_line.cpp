#include "viewer/command_line.h"

#include "common/file_names.h"
#include "common/text.h"

namespace gifview {

namespace {

constexpr std::string_view kDefaultExtension = "GIF";

// `-` always starts a switch; `/` does unless the word is a path (the
// program-wide rule, with the picture's default extension). /D is this
// program's own: no picture at the root makes it a path.
bool IsSwitch(const std::string& parameter) {
  if (parameter.empty()) return false;
  if (parameter[0] == '-') return true;
  return !WordIsPath(parameter, kDefaultExtension, "D");
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& parameters) {
  CommandLine command_line;
  for (const std::string& parameter : parameters) {
    if (IsSwitch(parameter)) {
      if (parameter.size() >= 2 && UpperCase(parameter[1]) == 'D') {
        command_line.double_small_pictures = false;
      } else {
        command_line.no_svga_probe = true;
      }
    } else {
      command_line.file_name = AddMissingExtension(parameter, kDefaultExtension);
    }
  }
  return command_line;
}

}  // namespace gifview
