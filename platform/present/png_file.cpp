#include "platform/present/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace present {

namespace {

// libpng reports failures through longjmp; this keeps the reason.
struct PngFailure {
  std::FILE* file = nullptr;
  std::string message;
};

void WriteBytes(png_structp png, png_bytep bytes, png_size_t size) {
  auto* failure = static_cast<PngFailure*>(png_get_io_ptr(png));
  if (std::fwrite(bytes, 1, size, failure->file) != size) {
    failure->message = std::strerror(errno);
    png_longjmp(png, 1);
  }
}

void FlushBytes(png_structp) {}

void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  if (failure->message.empty()) failure->message = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Encodes the picture into `file`; false with the reason in `failure`.
bool EncodePng(std::FILE* file, const pc::MonitorPicture& picture, PngFailure* failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
  if (png == nullptr) {
    failure->message = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    failure->message = "out of memory";
    return false;
  }
  std::vector<png_bytep> rows(picture.height);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  failure->file = file;
  png_set_write_fn(png, failure, WriteBytes, FlushBytes);
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Adapter pictures are flat: fast compression loses little.
  png_set_compression_level(png, 3);
  for (int y = 0; y < picture.height; ++y) {
    rows[y] = const_cast<png_bytep>(picture.rgb.data() + static_cast<std::size_t>(y) * picture.width * 3);
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePngFile(const std::string& path, const pc::MonitorPicture& picture, std::string* error) {
  auto fail = [&](const std::string& reason) {
    *error = "Cannot write " + path + ": " + reason;
    return false;
  };
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() < static_cast<std::size_t>(picture.width) * picture.height * 3) {
    return fail("no picture");
  }
  std::string temporary = path + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return fail(std::strerror(errno));
  temporary = name.data();
  // mkstemp makes the file private; a picture is as readable as any new file.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    int saved = errno;
    close(fd);
    unlink(temporary.c_str());
    return fail(std::strerror(saved));
  }
  PngFailure failure;
  bool encoded = EncodePng(file, picture, &failure);
  bool flushed = encoded && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  int saved = errno;
  bool closed = std::fclose(file) == 0;
  if (!encoded || !flushed || !closed) {
    if (encoded && flushed) saved = errno;
    unlink(temporary.c_str());
    return fail(!encoded ? failure.message : std::strerror(saved));
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    saved = errno;
    unlink(temporary.c_str());
    return fail(std::strerror(saved));
  }
  return true;
}

}  // namespace present
