#pragma once

// The colour of a monochrome monitor's phosphor: the MDA, the Hercules cards
// and the EGA's monochrome mode drove white, green and amber screens alike.
// A tint turns the board's grey levels into shades of the phosphor.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/pc/machine.h"

namespace present {

enum class MonitorTint { kWhite, kGreen, kAmber };

// Reads white, green or amber in any letter case. False for anything else.
bool ParseMonitorTint(std::string_view value, MonitorTint* tint);

// Tints `count` RGB triples in place; white leaves them as they are.
void TintColours(MonitorTint tint, std::uint8_t* rgb, std::size_t count);
void TintPicture(MonitorTint tint, pc::MonitorPicture* picture);
void TintPicture(MonitorTint tint, pc::NumberedPicture* picture);

}  // namespace present
