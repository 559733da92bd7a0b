#include "viewer/session_tests/session_support.h"

#include "testkit/png_reader.h"

#include <cstdlib>
#include <filesystem>

namespace gifview::sessions {

std::string Sh(const std::string& command, int timeout_seconds) {
  testkit::RunOptions options;
  options.timeout_seconds = timeout_seconds;
  return testkit::Run("/bin/sh", {"-c", command}, options).stdout_bytes;
}

std::string GifviewPath() { return GIFVIEW_BIN; }

std::string CopySamplePicture(const testkit::TempDir& dir) {
  std::filesystem::path source = std::filesystem::path(testkit::SourceDir()) / "examples" / "SUNSET.GIF";
  std::string name = "PICTURE.GIF";
  std::filesystem::copy_file(source, dir / name, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(dir / name, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  return name;
}

pc::MonitorPicture MonitorPictureOf(const testkit::TempDir& dir, const std::string& picture,
                                    const std::string& adapter) {
  testkit::RunOptions options;
  options.working_directory = dir.path();
  options.environment["GIFVIEW_ADAPTER"] = adapter;
  options.environment["GIFVIEW_OUTPUT"] = "expected.png";
  testkit::Run(GifviewPath(), {picture}, options);
  return testkit::ReadPngPicture(dir / "expected.png");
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

double MeanDifference(const pc::MonitorPicture& a, const pc::MonitorPicture& b) {
  if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 255;
  double total = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) total += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
  return total / double(a.rgb.size());
}

}  // namespace gifview::sessions
