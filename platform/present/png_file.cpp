#include "platform/present/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace present {

namespace {

// Where the encoder's bytes go, and why it failed.
struct PngSink {
  std::string* bytes = nullptr;
  std::string message;
};

void AppendBytes(png_structp png, png_bytep bytes, png_size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->bytes->append(reinterpret_cast<const char*>(bytes), size);
}

void FlushBytes(png_structp) {}

void OnPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  if (sink->message.empty()) sink->message = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

bool WholePicture(const pc::MonitorPicture& picture) {
  return picture.width > 0 && picture.height > 0 &&
         picture.rgb.size() >= static_cast<std::size_t>(picture.width) * picture.height * 3;
}

}  // namespace

bool IndexPicture(const pc::MonitorPicture& picture, IndexedPicture* indexed) {
  indexed->width = picture.width;
  indexed->height = picture.height;
  std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
  indexed->indices.resize(pixels);
  indexed->palette.clear();
  // Open addressing over the 24-bit colour; a run of one colour skips it.
  constexpr std::size_t kSlots = 1024;
  std::array<std::uint32_t, kSlots> keys;
  std::array<std::uint8_t, kSlots> values{};
  keys.fill(0xFFFFFFFF);
  std::uint32_t last_key = 0xFFFFFFFF;
  std::uint8_t last_index = 0;
  const std::uint8_t* rgb = picture.rgb.data();
  for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
    std::uint32_t key = (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
    if (key != last_key) {
      std::size_t slot = ((key * 2654435761u) >> 22) & (kSlots - 1);
      while (keys[slot] != key && keys[slot] != 0xFFFFFFFF) slot = (slot + 1) & (kSlots - 1);
      if (keys[slot] != key) {
        std::size_t count = indexed->palette.size() / 3;
        if (count == 256) return false;
        keys[slot] = key;
        values[slot] = static_cast<std::uint8_t>(count);
        indexed->palette.insert(indexed->palette.end(), rgb, rgb + 3);
      }
      last_key = key;
      last_index = values[slot];
    }
    indexed->indices[i] = last_index;
  }
  return true;
}

bool EncodePng(const pc::MonitorPicture& picture, std::string* png_bytes, std::string* error) {
  if (!WholePicture(picture)) {
    *error = "no picture";
    return false;
  }
  IndexedPicture indexed;
  bool palette = IndexPicture(picture, &indexed);
  PngSink sink;
  sink.bytes = png_bytes;
  png_bytes->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, OnPngWarning);
  if (png == nullptr) {
    *error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *error = "out of memory";
    return false;
  }
  std::vector<png_bytep> rows(picture.height);
  std::vector<png_color> colours;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = sink.message;
    return false;
  }
  png_set_write_fn(png, &sink, AppendBytes, FlushBytes);
  png_set_IHDR(png, info, picture.width, picture.height, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Adapter pictures are flat or dithered: filters gain little on indices,
  // and the fastest compression loses little against the slow ones.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  if (palette) {
    for (std::size_t i = 0; i < indexed.palette.size(); i += 3) {
      colours.push_back({indexed.palette[i], indexed.palette[i + 1], indexed.palette[i + 2]});
    }
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  }
  for (int y = 0; y < picture.height; ++y) {
    rows[y] = palette ? indexed.indices.data() + static_cast<std::size_t>(y) * picture.width
                      : const_cast<png_bytep>(picture.rgb.data() + static_cast<std::size_t>(y) * picture.width * 3);
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePngFile(const std::string& path, const pc::MonitorPicture& picture, std::string* error) {
  auto fail = [&](const std::string& reason) {
    *error = "Cannot write " + path + ": " + reason;
    return false;
  };
  std::string bytes;
  std::string reason;
  if (!EncodePng(picture, &bytes, &reason)) return fail(reason);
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
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  int saved = 0;
  while (left > 0) {
    ssize_t done = write(fd, data, left);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      saved = done < 0 ? errno : ENOSPC;
      break;
    }
    data += done;
    left -= static_cast<std::size_t>(done);
  }
  if (saved == 0 && fsync(fd) != 0) saved = errno;
  if (close(fd) != 0 && saved == 0) saved = errno;
  if (saved != 0) {
    unlink(temporary.c_str());
    return fail(std::strerror(saved));
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    saved = errno;
    unlink(temporary.c_str());
    return fail(std::strerror(saved));
  }
  return true;
}

}  // namespace present
