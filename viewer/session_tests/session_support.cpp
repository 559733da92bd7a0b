/*
 * Runs gifview and shell commands as child processes for the session tests, and measures how far a
 * captured picture is from the reference that a PNG run gives.
 */
#include "viewer/session_tests/session_support.h"

#include "testkit/png_reader.h"

#include <cstdlib>
#include <filesystem>

namespace gifview::sessions {

std::string Sh(const std::string& command, int timeout_seconds) {
  testkit::RunOptions options;
  options.timeout_seconds = timeout_seconds;
  // Exit status and standard error are dropped, so a failed command shows only in its output.
  return testkit::Run("/bin/sh", {"-c", command}, options).stdout_bytes;
}

std::string GifviewPath() { return GIFVIEW_BIN; }

std::string CopySamplePicture(const testkit::TempDir& dir) {
  std::filesystem::path source = std::filesystem::path(testkit::SourceDir()) / "examples" / "SUNSET.GIF";
  std::string name = "PICTURE.GIF";
  std::filesystem::copy_file(source, dir / name, std::filesystem::copy_options::overwrite_existing);
  // The copy takes over the source's mode, so one from a read-only checkout would be read-only
  // too.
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

double MeanDifference(const pc::MonitorPicture& a, const pc::MonitorPicture& b) {
  // 255 is the largest mean possible, so a missing picture fails the callers' upper bounds, and an
  // empty one never divides by zero.
  if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 255;
  double total = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) total += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
  return total / double(a.rgb.size());
}

}  // namespace gifview::sessions
