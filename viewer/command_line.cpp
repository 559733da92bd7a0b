#include "viewer/command_line.h"

#include "common/file_names.h"
#include "common/text.h"

namespace gifview {

CommandLine ParseCommandLine(const std::vector<std::string>& parameters) {
  constexpr std::size_t kMaxFileName = 79;
  CommandLine command_line;
  for (const std::string& parameter : parameters) {
    if (!parameter.empty() && (parameter[0] == '/' || parameter[0] == '-')) {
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
