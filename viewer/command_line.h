#pragma once

// The viewer's command line: switches and one picture file name.

#include <string>
#include <vector>

namespace gifview {

struct CommandLine {
  std::string file_name;            // with ".GIF" added when it had no extension
  bool double_small_pictures = true;  // cleared by /D or -D
  bool no_svga_probe = false;         // set by any other switch
};

// Parameters in any order; a later file name replaces an earlier one, and is
// kept whole. A switch character alone counts as a switch other than D. A
// parameter that starts with `/` is a path when it holds a second `/` (or a
// `\`), or names an existing file once ".GIF" is added where it has none
// (found without regard to case); otherwise it is a switch.
CommandLine ParseCommandLine(const std::vector<std::string>& parameters);

}  // namespace gifview
