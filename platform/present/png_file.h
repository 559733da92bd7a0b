#pragma once

// The monitor picture as a PNG: in memory (for terminals that take PNG
// frames) and as a file.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace present {

// A picture as palette indices: what every monitor picture is, since no
// mode shows more than 256 colours at once.
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;  // width * height, top row first
  std::vector<std::uint8_t> palette;  // red, green, blue per entry, at most 256 entries
};

// False when the picture has more than 256 colours.
bool IndexPicture(const pc::MonitorPicture& picture, IndexedPicture* indexed);
// The same indices and palette (each colour once, in the order of its first
// pixel) from a picture given as colour numbers.
void IndexPicture(const pc::NumberedPicture& picture, IndexedPicture* indexed);

// The picture as PNG bytes: 8-bit palette when it has at most 256 colours
// (else 8-bit RGB), no filter, fast compression. False with the reason in
// `error` on failure.
bool EncodePng(const pc::MonitorPicture& picture, std::string* png, std::string* error);
// The same for a picture already given as palette indices.
bool EncodePng(const IndexedPicture& picture, std::string* png, std::string* error);

// Writes `picture` (at its own resolution) to `path` (a Linux path, used as
// typed: no DOS letter-case matching) as EncodePng does,
// as a replacement file: the new version is put in place only when whole,
// so that a failure or a kill leaves an existing file as it was. Returns
// false with one line in `error` on failure ("Cannot write PATH: reason").
bool WritePngFile(const std::string& path, const pc::MonitorPicture& picture, std::string* error);
// The same for a picture given as colour numbers: the same file as for its
// RGB form, made without building that form.
bool WritePngFile(const std::string& path, const pc::NumberedPicture& picture, std::string* error);

}  // namespace present
