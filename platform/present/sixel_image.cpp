/*
 * Scales the picture's palette indices to the target size, then writes them as sixel text. Scaling
 * notes which palette entries survive, and only those get a colour register, under their palette
 * number. The pixels follow in bands of six rows, one overlaid pass per colour. Each index must be
 * below the palette's entry count, which sizes the tables.
 */
#include "platform/present/sixel_image.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace present {

namespace {

void AppendRun(char sixel, int count, std::string* out) {
  // Four is where the counted form gets shorter: "!4" and the character take three bytes instead
  // of four, while a run of three would gain nothing.
  if (count >= 4) {
    *out += '!';
    *out += std::to_string(count);
    *out += sixel;
  } else {
    out->append(static_cast<std::size_t>(count), sixel);
  }
}

// Adding 127 rounds to the nearest percent: 170 gives 17127 / 255 = 67.
int Percent(std::uint8_t level) { return (level * 100 + 127) / 255; }

}  // namespace

std::string SixelImage(const IndexedPicture& picture, int width, int height) {
  const std::size_t entries = picture.palette.size() / 3;
  std::vector<int> source_x(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    source_x[static_cast<std::size_t>(x)] = static_cast<int>(std::int64_t{x} * picture.width / width);
  }
  // The picture at its new size, as palette indices.
  std::vector<std::uint8_t> scaled(static_cast<std::size_t>(width) * height);
  std::vector<bool> used(entries, false);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row =
        picture.indices.data() + static_cast<std::size_t>(std::int64_t{y} * picture.height / height) * picture.width;
    std::uint8_t* out = scaled.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      out[x] = row[source_x[static_cast<std::size_t>(x)]];
      used[out[x]] = true;
    }
  }

  // Pixels keep the colour they are given (P2 = 1), at a 1:1 aspect ratio.
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
  for (std::size_t i = 0; i < entries; ++i) {
    if (!used[i]) continue;
    out += '#' + std::to_string(i) + ";2;" + std::to_string(Percent(picture.palette[i * 3])) + ";" +
           std::to_string(Percent(picture.palette[i * 3 + 1])) + ";" +
           std::to_string(Percent(picture.palette[i * 3 + 2]));
  }
  // Each band of six rows: per colour in it, the columns it lights, as sixel
  // characters run-length coded up to its last column.
  std::vector<std::uint8_t> bits(entries * static_cast<std::size_t>(width));
  std::vector<int> last(entries);
  std::vector<std::size_t> in_band;
  for (int top = 0; top < height; top += 6) {
    in_band.clear();
    std::fill(last.begin(), last.end(), -1);
    int rows = std::min(6, height - top);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* row = scaled.data() + static_cast<std::size_t>(top + r) * width;
      for (int x = 0; x < width; ++x) {
        std::size_t colour = row[x];
        if (last[colour] < 0) {
          in_band.push_back(colour);
          // Only colours met in this band have their row of bits cleared, at their first pixel;
          // the others keep stale bits that are not read.
          std::fill_n(bits.begin() + static_cast<std::ptrdiff_t>(colour * width), width, 0);
        }
        last[colour] = std::max(last[colour], x);
        // The band's top row is bit 0, so a column lit in rows 0 and 2 holds 5.
        bits[colour * width + static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(1 << r);
      }
    }
    std::sort(in_band.begin(), in_band.end());
    bool first = true;
    for (std::size_t colour : in_band) {
      // '$' goes back to the left edge of the same band, so the next colour fills in its own
      // columns.
      if (!first) out += '$';
      first = false;
      out += '#' + std::to_string(colour);
      const std::uint8_t* lit = bits.data() + colour * width;
      int x = 0;
      while (x <= last[colour]) {
        int run = 1;
        while (x + run <= last[colour] && lit[x + run] == lit[x]) ++run;
        // Six bits give 0 to 63, added to '?': 5 becomes 'D', and 0 leaves the column untouched.
        AppendRun(static_cast<char>('?' + lit[x]), run, &out);
        x += run;
      }
    }
    // '-' moves down to the next band, so none follows the last: at height 12 only the first band
    // has one.
    if (top + 6 < height) out += '-';
  }
  out += "\x1b\\";
  return out;
}

}  // namespace present
