// Prints the display adapter names gifview takes in GIFVIEW_ADAPTER, one a
// line, for the shell completions (built with them; never installed). Names
// that stand for a pattern (vesa:LIST) are left out.

#include <cstdio>
#include <string>

#include "platform/pc/machine.h"

int main() {
  for (const std::string& name : pc::AdapterNames()) {
    if (name.find_first_of(": ") == std::string::npos) std::printf("%s\n", name.c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
