// gifview: shows a GIF picture as a PC graphics adapter shows it. The
// adapter is chosen by GIFVIEW_ADAPTER, where the picture goes by
// GIFVIEW_OUTPUT and GIFVIEW_TERMINAL, a monochrome monitor's phosphor by
// GIFVIEW_MONITOR: read here, handed down as options.

#include <cstdlib>
#include <string>
#include <vector>

#include "common/program_info.h"
#include "viewer/run_gifview.h"

int main(int argc, char** argv) {
  if (auto answered = AnswerInfoOption({argv + 1, argv + argc}, Program::kGifview)) return *answered;
  const char* adapter_value = std::getenv("GIFVIEW_ADAPTER");
  const std::string adapter = adapter_value != nullptr ? adapter_value : "";
  auto setting = [](const char* name) {
    const char* value = std::getenv(name);
    return screen::Setting{name, value != nullptr ? value : ""};
  };
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::string title = gifview::WindowTitle(arguments, adapter);
  const bool monochrome = gifview::DrivesMonochromeMonitor(adapter);
  auto make_kit = [&setting, &title, monochrome](pc::Machine& machine, const screen::LineWriter& write_line,
                                                 std::string* error) {
    screen::KitOptions options;
    options.output = setting("GIFVIEW_OUTPUT");
    options.terminal = setting("GIFVIEW_TERMINAL");
    options.monitor = setting("GIFVIEW_MONITOR");
    options.monochrome_monitor = monochrome;
    options.window_title = title;
    options.write_line = write_line;
    return screen::CreateScreenKit(machine, options, error);
  };
  return gifview::RunGifview(arguments, adapter, make_kit);
}
