#include "viewer/run_gifview.h"

#include <unistd.h>

#include <cstdio>

#include "common/console.h"
#include "common/diagnostic.h"
#include "platform/dos/dos_file.h"
#include "viewer/command_line.h"
#include "viewer/viewer.h"

namespace gifview {

namespace {
constexpr std::string_view kDefaultAdapter = "vesa";
}  // namespace

bool DrivesMonochromeMonitor(std::string_view adapter) {
  // The board's name, without its option boards ("+8514") and mode lists.
  std::string_view board = adapter.substr(0, adapter.find_first_of("+:"));
  return board == "mda" || board == "hercules" || board == "hercules-plus" || board == "ega-mono";
}

std::string WindowTitle(const std::vector<std::string>& arguments, std::string_view adapter) {
  std::string title = "gifview (" + std::string(adapter.empty() ? kDefaultAdapter : adapter) + ")";
  std::string file = ParseCommandLine(arguments).file_name;
  std::size_t folder_end = file.find_last_of("/\\");
  if (folder_end != std::string::npos) file.erase(0, folder_end + 1);
  return file.empty() ? title : file + " - " + title;
}

int RunGifview(const std::vector<std::string>& arguments, std::string_view adapter, const KitFactory& make_kit) {
  dos::TreatFileSizeLimitAsDiskFull();
  std::string error;
  std::unique_ptr<pc::Machine> machine = pc::CreateMachine(adapter.empty() ? kDefaultAdapter : adapter, &error);
  if (!machine) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitNotShown;
  }
  Console console;
  std::unique_ptr<screen::ScreenKit> kit =
      make_kit(*machine, [&console](std::string_view line) { console.Line(line); }, &error);
  if (!kit) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitNotShown;
  }
  Viewer viewer(*machine, *kit);
  int code = viewer.Run(arguments);
  kit.reset();  // the text screen back before the last check of the output
  // Said once the screen is back, so that it stays to be read. The name may
  // come from a folder's listing: its control bytes are shown as escapes,
  // so that they cannot retitle or clear the terminal.
  if (!viewer.failure().empty()) Diagnose(console, viewer.failure_name(), viewer.failure());
  return console.Finish(code);
}

}  // namespace gifview
