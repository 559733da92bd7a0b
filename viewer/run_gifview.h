#pragma once

// gifview as a whole program: the emulated PC, the screen kit and the viewer
// for one command line.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/screen/kit/screen_kit.h"

namespace gifview {

// Makes the screen kit on the machine, its lines for standard output going
// through `write_line`; nullptr with one line in `error` when the chosen
// output cannot be used.
using KitFactory = std::function<std::unique_ptr<screen::ScreenKit>(
    pc::Machine& machine, const screen::LineWriter& write_line, std::string* error)>;

// Runs gifview on `arguments` (without the program name) on the machine
// named by `adapter` (the GIFVIEW_ADAPTER value; empty for the default) and
// returns the exit code. An unknown adapter or an unusable output: one line
// on standard error and 1. Standard output that cannot be written: one line
// on standard error and 1.
int RunGifview(const std::vector<std::string>& arguments, std::string_view adapter, const KitFactory& make_kit);

// True when the adapter `adapter` (a GIFVIEW_ADAPTER value; empty for the
// default) drives a monochrome monitor: the MDA, the Hercules cards but the
// InColor, and the EGA on its monochrome monitor.
bool DrivesMonochromeMonitor(std::string_view adapter);

// The window's title for `arguments` on `adapter` (empty for the default):
// the picture's file name without its folder, then the program and the
// adapter ("SUNSET.GIF - gifview (vga)"); "gifview (vga)" without a picture.
std::string WindowTitle(const std::vector<std::string>& arguments, std::string_view adapter);

}  // namespace gifview
