#include "platform/present/monitor_tint.h"

#include <algorithm>

#include "platform/present/output_choice.h"

namespace present {

namespace {

// Full brightness of each phosphor: P4 white, P1 green, P3 amber.
constexpr std::uint8_t kGreen[3] = {0x33, 0xFF, 0x33};
constexpr std::uint8_t kAmber[3] = {0xFF, 0xB0, 0x00};

}  // namespace

bool ParseMonitorTint(std::string_view value, MonitorTint* tint) {
  if (SameWord(value, "white")) {
    *tint = MonitorTint::kWhite;
  } else if (SameWord(value, "green")) {
    *tint = MonitorTint::kGreen;
  } else if (SameWord(value, "amber")) {
    *tint = MonitorTint::kAmber;
  } else {
    return false;
  }
  return true;
}

void TintColours(MonitorTint tint, std::uint8_t* rgb, std::size_t count) {
  if (tint == MonitorTint::kWhite) return;
  const std::uint8_t* full = tint == MonitorTint::kGreen ? kGreen : kAmber;
  for (std::size_t i = 0; i < count; ++i, rgb += 3) {
    // A monochrome board gives grey levels; the brightest channel is the level.
    unsigned level = std::max({rgb[0], rgb[1], rgb[2]});
    for (int c = 0; c < 3; ++c) rgb[c] = static_cast<std::uint8_t>((full[c] * level + 127) / 255);
  }
}

void TintPicture(MonitorTint tint, pc::MonitorPicture* picture) {
  TintColours(tint, picture->rgb.data(), picture->rgb.size() / 3);
}

void TintPicture(MonitorTint tint, pc::NumberedPicture* picture) {
  TintColours(tint, picture->colours[0].data(), picture->colours.size());
}

}  // namespace present
