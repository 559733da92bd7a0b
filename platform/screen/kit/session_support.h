#pragma once

// For the tests that run gifview as a person would: in tmux, under Xvfb and
// into a PNG for the picture to compare with.

#include <string>

#include "platform/pc/machine.h"
#include "testkit/testkit.h"

namespace screen::testing {

// The shell's output of `command` (run by /bin/sh), within `timeout_seconds`.
std::string Sh(const std::string& command, int timeout_seconds = 60);
// Quotes `text` for the shell.
std::string Quote(const std::string& text);
// True when `program` is on the PATH.
bool Have(const std::string& program);

// The built gifview, or empty when it is not built.
std::string GifviewPath();
// A corpus picture copied into `dir` (the viewer opens its file for reading
// and writing, as DOS programs did), by its name there; empty when the
// corpus is absent.
std::string CopyCorpusPicture(const testkit::TempDir& dir, const std::string& corpus_name);

// What the monitor showed for `picture` on `adapter`, through gifview's PNG
// output; an empty picture when that failed.
pc::MonitorPicture MonitorPictureOf(const testkit::TempDir& dir, const std::string& picture,
                                    const std::string& adapter);
pc::MonitorPicture ReadPng(const std::string& path);

// `picture` scaled to `width` x `height` by averaging the pixels each
// destination pixel covers.
pc::MonitorPicture ScaleDown(const pc::MonitorPicture& picture, int width, int height);
// Mean absolute channel difference of two pictures of one size.
double MeanDifference(const pc::MonitorPicture& a, const pc::MonitorPicture& b);

}  // namespace screen::testing
