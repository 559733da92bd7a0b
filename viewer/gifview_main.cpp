// gifview: shows a GIF picture as a PC graphics adapter shows it. The
// adapter is chosen by GIFVIEW_ADAPTER, where the picture goes by
// GIFVIEW_OUTPUT.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/screen/kit/screen_kit.h"
#include "viewer/viewer.h"
#include "platform/dos/dos_file.h"

int main(int argc, char** argv) {
  dos::TreatFileSizeLimitAsDiskFull();
  const char* adapter = std::getenv("GIFVIEW_ADAPTER");
  std::string error;
  std::unique_ptr<pc::Machine> machine =
      pc::CreateMachine(adapter != nullptr && *adapter != '\0' ? adapter : "vesa", &error);
  if (!machine) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto setting = [](const char* name) {
    const char* value = std::getenv(name);
    return screen::Setting{name, value != nullptr ? value : ""};
  };
  screen::KitOptions kit_options{setting("GIFVIEW_OUTPUT"), setting("GIFVIEW_TERMINAL"), "gifview"};
  std::unique_ptr<screen::ScreenKit> kit = screen::CreateScreenKit(*machine, kit_options, &error);
  if (!kit) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  gifview::Viewer viewer(*machine, *kit);
  return viewer.Run(std::vector<std::string>(argv + 1, argv + argc));
}
