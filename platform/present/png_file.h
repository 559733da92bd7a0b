#pragma once

// The monitor picture as a PNG file.

#include <string>

#include "platform/pc/machine.h"

namespace present {

// Writes `picture` (RGB, at its own resolution) to `path` as an 8-bit RGB PNG.
// The file is written beside the target and renamed over it only when whole,
// so that a failure leaves an existing file as it was. Returns false with one
// line in `error` on failure.
bool WritePngFile(const std::string& path, const pc::MonitorPicture& picture, std::string* error);

}  // namespace present
