#pragma once

// A picture as a DEC sixel image: one colour register for each colour of the
// picture, so that a picture of N colours goes out with N sixel colours.

#include <string>

#include "platform/present/png_file.h"

namespace present {

// The sixel image (DCS ... ST) of `picture` scaled by whole pixels (each
// pixel the nearest source pixel) to `width` x `height`.
std::string SixelImage(const IndexedPicture& picture, int width, int height);

}  // namespace present
