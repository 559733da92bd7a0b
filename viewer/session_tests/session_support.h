#pragma once

// For the tests that run gifview as a person would: in tmux, under Xvfb and
// into a PNG for the picture to compare with.

#include <string>

#include "platform/pc/machine.h"
#include "testkit/capture_decoder.h"
#include "testkit/fake_machine.h"
#include "testkit/testkit.h"

namespace gifview::sessions {

// The shell's output of `command` (run by /bin/sh), within `timeout_seconds`.
std::string Sh(const std::string& command, int timeout_seconds = 60);

// The built gifview.
std::string GifviewPath();
// The project's own sample picture (320 x 200, 256 colours) copied into
// `dir`; its name there.
std::string CopySamplePicture(const testkit::TempDir& dir);

// What the monitor showed for `picture` on `adapter`, through gifview's PNG
// output; an empty picture when that failed.
pc::MonitorPicture MonitorPictureOf(const testkit::TempDir& dir, const std::string& picture,
                                    const std::string& adapter);

// Mean absolute channel difference of two pictures of one size.
double MeanDifference(const pc::MonitorPicture& a, const pc::MonitorPicture& b);

}  // namespace gifview::sessions
