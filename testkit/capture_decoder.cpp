#include "testkit/capture_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace testkit {

namespace {

std::vector<int> Numbers(std::string_view parameters) {
  std::vector<int> numbers;
  int value = 0;
  bool any = false;
  for (char c : parameters) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      any = true;
    } else if (c == ';' || c == ':') {
      numbers.push_back(value);
      value = 0;
      any = false;
    }
  }
  if (any || !parameters.empty()) numbers.push_back(value);
  return numbers;
}

// A colour of the xterm 256-colour palette, the first 16 as the VGA shows
// them (written out here apart from the code under test).
void SetIndexed(int* colour, int index) {
  static constexpr int kStandard[16][3] = {
      {0, 0, 0},      {170, 0, 0},    {0, 170, 0},    {170, 85, 0},   {0, 0, 170},    {170, 0, 170},
      {0, 170, 170},  {170, 170, 170}, {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
      {85, 85, 255},  {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  index &= 0xFF;
  if (index < 16) {
    for (int c = 0; c < 3; ++c) colour[c] = kStandard[index][c];
  } else if (index >= 232) {
    colour[0] = colour[1] = colour[2] = 8 + 10 * (index - 232);
  } else {
    colour[0] = kLevels[(index - 16) / 36];
    colour[1] = kLevels[(index - 16) / 6 % 6];
    colour[2] = kLevels[(index - 16) % 6];
  }
}

}  // namespace

CapturedPixels DecodeHalfBlocks(std::string_view screen, int columns, int rows) {
  CapturedPixels pixels;
  pixels.width = columns;
  pixels.height = rows * 2;
  pixels.rgb.assign(static_cast<std::size_t>(pixels.width) * pixels.height * 3, 0);
  pixels.mask.assign(static_cast<std::size_t>(pixels.width) * pixels.height, 0);
  int fg[3] = {-1, -1, -1};
  int bg[3] = {-1, -1, -1};
  int x = 0;
  int y = 0;
  auto put = [&](int px, int py, const int* colour) {
    if (px < 0 || px >= pixels.width || py < 0 || py >= pixels.height || colour[0] < 0) return;
    std::size_t i = static_cast<std::size_t>(py) * pixels.width + px;
    for (int c = 0; c < 3; ++c) pixels.rgb[i * 3 + c] = static_cast<std::uint8_t>(colour[c]);
    pixels.mask[i] = 1;
  };
  std::size_t at = 0;
  while (at < screen.size()) {
    unsigned char byte = static_cast<unsigned char>(screen[at]);
    if (byte == 0x1B && at + 1 < screen.size() && screen[at + 1] == '[') {
      std::size_t end = at + 2;
      while (end < screen.size() && !(screen[end] >= 0x40 && screen[end] <= 0x7E)) ++end;
      if (end >= screen.size()) break;
      std::string_view parameters = screen.substr(at + 2, end - at - 2);
      char final_byte = screen[end];
      std::vector<int> n = Numbers(parameters);
      if (final_byte == 'H') {
        y = (n.size() > 0 && n[0] > 0 ? n[0] : 1) - 1;
        x = (n.size() > 1 && n[1] > 0 ? n[1] : 1) - 1;
      } else if (final_byte == 'C') {
        x += n.size() > 0 && n[0] > 0 ? n[0] : 1;
      } else if (final_byte == 'm') {
        if (n.empty()) n.push_back(0);
        for (std::size_t i = 0; i < n.size(); ++i) {
          if (n[i] == 0) {
            fg[0] = fg[1] = fg[2] = -1;
            bg[0] = bg[1] = bg[2] = -1;
          } else if ((n[i] == 38 || n[i] == 48) && i + 4 < n.size() + 0 && n[i + 1] == 2) {
            int* target = n[i] == 38 ? fg : bg;
            for (int c = 0; c < 3; ++c) target[c] = n[i + 2 + c];
            i += 4;
          } else if ((n[i] == 38 || n[i] == 48) && i + 2 < n.size() && n[i + 1] == 5) {
            SetIndexed(n[i] == 38 ? fg : bg, n[i + 2]);
            i += 2;
          } else if ((n[i] >= 30 && n[i] <= 37) || (n[i] >= 90 && n[i] <= 97)) {
            SetIndexed(fg, n[i] >= 90 ? n[i] - 90 + 8 : n[i] - 30);
          } else if ((n[i] >= 40 && n[i] <= 47) || (n[i] >= 100 && n[i] <= 107)) {
            SetIndexed(bg, n[i] >= 100 ? n[i] - 100 + 8 : n[i] - 40);
          } else if (n[i] == 39) {
            fg[0] = fg[1] = fg[2] = -1;
          } else if (n[i] == 49) {
            bg[0] = bg[1] = bg[2] = -1;
          }
        }
      }
      at = end + 1;
      continue;
    }
    if (byte == '\n') {
      // tmux leaves out the spaces that end a row, also coloured ones, and
      // keeps the colour set for them: the rest of the row is spaces in it.
      if (bg[0] >= 0) {
        for (int rest = x; rest < columns; ++rest) {
          put(rest, y * 2, bg);
          put(rest, y * 2 + 1, bg);
        }
      }
      ++y;
      x = 0;
      ++at;
      continue;
    }
    if (byte == '\r') {
      x = 0;
      ++at;
      continue;
    }
    if (byte == ' ') {
      put(x, y * 2, bg);
      put(x, y * 2 + 1, bg);
      ++x;
      ++at;
      continue;
    }
    std::string_view rest = screen.substr(at);
    if (rest.substr(0, 3) == "\u2584") {  // lower half block: top background, bottom foreground
      put(x, y * 2, bg);
      put(x, y * 2 + 1, fg);
      ++x;
      at += 3;
      continue;
    }
    if (rest.substr(0, 3) == "\u2580") {  // upper half block: top foreground, bottom background
      put(x, y * 2, fg);
      put(x, y * 2 + 1, bg);
      ++x;
      at += 3;
      continue;
    }
    if (rest.substr(0, 3) == "\u2588") {
      put(x, y * 2, fg);
      put(x, y * 2 + 1, fg);
      ++x;
      at += 3;
      continue;
    }
    // Anything else takes one cell and shows no picture.
    ++x;
    ++at;
    while (at < screen.size() && (static_cast<unsigned char>(screen[at]) & 0xC0) == 0x80) ++at;
  }
  return pixels;
}

std::vector<std::string> SgrColours(std::string_view bytes) {
  std::vector<std::string> found;
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end == std::string_view::npos || bytes[end] != 'm' || end == at + 2) continue;
    std::vector<std::string> numbers;
    std::string_view parameters = bytes.substr(at + 2, end - at - 2);
    for (std::size_t from = 0; from <= parameters.size();) {
      std::size_t semicolon = std::min(parameters.find(';', from), parameters.size());
      numbers.emplace_back(parameters.substr(from, semicolon - from));
      from = semicolon + 1;
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      std::string colour = numbers[i];
      if ((colour == "38" || colour == "48") && i + 1 < numbers.size()) {
        std::size_t more = numbers[i + 1] == "2" ? 4 : 2;
        for (std::size_t k = 0; k < more && i + 1 < numbers.size(); ++k) colour += ";" + numbers[++i];
      }
      if (colour != "0") found.push_back(colour);
    }
  }
  return found;
}

pc::MonitorPicture ScaleDown(const pc::MonitorPicture& picture, int width, int height) {
  pc::MonitorPicture scaled;
  scaled.width = width;
  scaled.height = height;
  scaled.graphics = true;
  scaled.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    int y0 = y * picture.height / height;
    int y1 = std::max(y0 + 1, (y + 1) * picture.height / height);
    for (int x = 0; x < width; ++x) {
      int x0 = x * picture.width / width;
      int x1 = std::max(x0 + 1, (x + 1) * picture.width / width);
      long sum[3] = {0, 0, 0};
      for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) {
          for (int c = 0; c < 3; ++c) sum[c] += picture.rgb[(static_cast<std::size_t>(sy) * picture.width + sx) * 3 + c];
        }
      }
      long count = static_cast<long>(x1 - x0) * (y1 - y0);
      for (int c = 0; c < 3; ++c) {
        scaled.rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] = static_cast<std::uint8_t>(sum[c] / count);
      }
    }
  }
  return scaled;
}

PictureMatch ComparePicture(const CapturedPixels& captured, const present::CellFit& fit, const pc::MonitorPicture& picture,
                            int tolerance) {
  PictureMatch match;
  const pc::MonitorPicture expected = ScaleDown(picture, fit.columns, fit.rows * 2);
  long total_error = 0;
  for (int py = 0; py < expected.height; ++py) {
    for (int px = 0; px < expected.width; ++px) {
      int cx = fit.left + px;
      int cy = fit.top * 2 + py;
      ++match.compared;
      if (cx >= captured.width || cy >= captured.height || !captured.known(cx, cy)) {
        total_error += 3 * 255;
        continue;
      }
      bool close = true;
      for (int c = 0; c < 3; ++c) {
        int want = expected.rgb[(static_cast<std::size_t>(py) * expected.width + px) * 3 + c];
        int got = captured.rgb[(static_cast<std::size_t>(cy) * captured.width + cx) * 3 + c];
        int error = std::abs(want - got);
        total_error += error;
        if (error > tolerance) close = false;
      }
      if (close) ++match.close;
    }
  }
  match.mean_error = match.compared == 0 ? 255.0 : double(total_error) / (3.0 * match.compared);
  return match;
}

}  // namespace testkit
