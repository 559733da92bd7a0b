#pragma once

// Reducing a GIF colour table to what the adapter shows: the DAC table of
// the 256-colour modes (6 bits per component) and the 16 palette registers
// of the 16-colour modes (EGA colours, 2 bits per component).

#include <cstdint>

#include "viewer/gif_stream.h"
#include "viewer/graphics/palette_tables.h"

namespace gifview {

// The 6-bit EGA colour (rgbRGB) of one table colour.
std::uint8_t EgaColour(const RgbColour& colour);

// Fills `tables` from the colour table in force for a mode of `colour_count`
// colours. With more than 16 colours in a 16-colour mode the registers hold
// the 16 most used EGA colours, and every colour index is mapped to the
// register holding the nearest of them.
void BuildColourMap(const ColourTableRecord& table, std::uint16_t colour_count,
                    PaletteTables& tables);

}  // namespace gifview
