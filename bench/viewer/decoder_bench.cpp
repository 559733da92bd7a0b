// The viewer's GIF decoder alone (rows handed to a null writer) against
// giflib's DGifGetLine and DGifSlurp, on the same files held in memory.
//
//   decoder_bench [corpus directory]
//
// Prints gifview's decoded pixels per second (median round) and the ratios, for the photo
// wuffs/harvesters.gif, the flat animation wuffs/gifplayer-muybridge.gif and
// every file of the corpus that giflib decodes.

#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "viewer/gif_stream.h"
#include "viewer/lzw_decoder.h"

namespace {

using Clock = std::chrono::steady_clock;

// A reading position in bytes owned by the caller, which must outlive it. pos never exceeds the
// size, so the subtraction in ReadMemory cannot wrap.
struct Memory {
  const std::string* bytes;
  std::size_t pos;
};

// Giflib calls this for its input and finds the Memory in UserData. Near the end it returns fewer
// bytes than asked, and then 0, which giflib treats as a failed read.
int ReadMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* memory = static_cast<Memory*>(gif->UserData);
  std::size_t n = std::min<std::size_t>(count, memory->bytes->size() - memory->pos);
  std::memcpy(out, memory->bytes->data() + memory->pos, n);
  memory->pos += n;
  return static_cast<int>(n);
}

// Pixels decoded, or -1 when the file is refused.
long long GiflibGetLine(const std::string& bytes, std::vector<GifPixelType>& line) {
  // A fresh position for each call makes every decoding start at the first byte.
  Memory memory{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&memory, ReadMemory, &error);
  if (!gif) return -1;
  long long pixels = 0;
  GifRecordType type;
  bool ok = true;
  do {
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) { ok = false; break; }
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) { ok = false; break; }
      int width = gif->Image.Width, height = gif->Image.Height;
      // The buffer only grows, so later files and rounds reuse it without allocating.
      if (static_cast<int>(line.size()) < width) line.resize(width);
      for (int y = 0; y < height; ++y) {
        if (DGifGetLine(gif, line.data(), width) == GIF_ERROR) { ok = false; break; }
      }
      // The break in the row loop leaves just that loop; this test carries the failure out of the
      // record loop.
      if (!ok) break;
      pixels += static_cast<long long>(width) * height;
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* extension;
      if (DGifGetExtension(gif, &code, &extension) == GIF_ERROR) { ok = false; break; }
      // The data is dropped, but each sub-block must be read to reach the next record. Giflib sets
      // the pointer to null after the last one.
      while (extension) {
        if (DGifGetExtensionNext(gif, &extension) == GIF_ERROR) { ok = false; break; }
      }
      if (!ok) break;
    }
  } while (type != TERMINATE_RECORD_TYPE);
  // Failures leave the loop by break instead of returning, so giflib's memory is released on this
  // path too.
  DGifCloseFile(gif, &error);
  // A valid file without pictures gives 0, which differs from the -1 of a refused one.
  return ok ? pixels : -1;
}

// DGifSlurp keeps every picture in memory, so its time includes storing them, unlike the line
// reader, which overwrites one row.
long long GiflibSlurp(const std::string& bytes) {
  Memory memory{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&memory, ReadMemory, &error);
  if (!gif) return -1;
  long long pixels = -1;
  if (DGifSlurp(gif) == GIF_OK) {
    pixels = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
      // Widening comes before the multiplication, as 65535 x 65535 does not fit a 32-bit int.
      pixels += static_cast<long long>(gif->SavedImages[i].ImageDesc.Width) * gif->SavedImages[i].ImageDesc.Height;
    }
  }
  DGifCloseFile(gif, &error);
  return pixels;
}

// The viewer's block loop and decoder with a null row writer.
long long Viewer(const std::string& bytes, gifview::LzwDecoder& decoder, std::vector<std::uint8_t>& row) {
  std::size_t pos = 0;
  gifview::StreamInput input([&](std::uint8_t* out, std::size_t count) {
    std::size_t n = std::min(count, bytes.size() - pos);
    std::memcpy(out, bytes.data() + pos, n);
    pos += n;
    return n;
  });
  gifview::GifStream stream;
  gifview::ReadSignature(input, stream);
  gifview::ReadScreenDescriptor(input, stream);
  long long pixels = 0;
  long long rows = 0;
  const gifview::RowAdvance advance = [&rows] { ++rows; };
  while (!stream.done) {
    std::uint8_t introducer = input.ReadByte();
    // The end must be tested before the byte is used, since a read past the end gives no real
    // introducer. This also stops the loop for a file without a trailer.
    if (input.ended()) break;
    if (introducer == gifview::kImageIntroducer) {
      gifview::ReadImageDescriptor(input, stream);
      // The 2048 matches the row that Report allocates with kRowSlack on top; change the two
      // together.
      decoder.DecodeImage(input, stream.image_width, row.data(), 2048, advance);
      // The count comes from the picture's stated size, not from the rows delivered.
      pixels += static_cast<long long>(stream.image_width) * stream.image_height;
    } else if (introducer == gifview::kExtensionIntroducer) {
      gifview::SkipExtension(input);
    } else if (introducer == gifview::kTrailer) {
      stream.done = true;
    }
  }
  return rows >= 0 ? pixels : 0;
}

// "median (min - max)" of the values.
std::string Spread(std::vector<double> values) {
  // The values are a copy, so sorting leaves the caller's order alone. At least one value is
  // needed; with 2, 4, 6 and 8 the median is 5.
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  char text[64];
  std::snprintf(text, sizeof text, "x%.2f (min x%.2f, max x%.2f)", median, values.front(), values.back());
  return text;
}

// The call through std::function happens once per timed pass, not per file or pixel, so it adds
// next to nothing to the result.
double Seconds(const std::function<void()>& run) {
  auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Report(const std::string& name, const std::vector<std::string>& files) {
  auto decoder = std::make_unique<gifview::LzwDecoder>();
  std::vector<std::uint8_t> row(2048 + gifview::LzwDecoder::kRowSlack);
  // GIF widths are 16-bit numbers, so GiflibGetLine never has to enlarge this line during the
  // timing.
  std::vector<GifPixelType> line(65536);
  long long pixels = 0;
  // A refused file would add -1 here; the corpus list from main holds only files that decode.
  for (const std::string& file : files) pixels += GiflibSlurp(file);
  const std::function<void()> viewer = [&] { for (const auto& f : files) Viewer(f, *decoder, row); };
  const std::function<void()> get_line = [&] { for (const auto& f : files) GiflibGetLine(f, line); };
  const std::function<void()> slurp = [&] { for (const auto& f : files) GiflibSlurp(f); };
  // A warm-up, then the contenders in turn (A B C A B C ...), so that a busy
  // machine slows them alike; each round gives one ratio per peer.
  viewer();
  get_line();
  slurp();
  std::vector<double> viewer_times, get_line_ratios, slurp_ratios;
  auto start_all = Clock::now();
  for (int round = 0; round < 300; ++round) {
    double v = Seconds(viewer);
    double g = Seconds(get_line);
    double s = Seconds(slurp);
    viewer_times.push_back(v);
    // Above 1 means gifview is faster: 20 ms against 2 ms gives 10. Both times come from the same
    // round, so a slowdown that hits both largely cancels out.
    get_line_ratios.push_back(g / v);
    slurp_ratios.push_back(s / v);
    // At least 11 rounds are run, however slow; after that, the loop ends once 3 seconds have
    // passed or at 300 rounds.
    if (round >= 10 && std::chrono::duration<double>(Clock::now() - start_all).count() > 3.0) break;
  }
  std::sort(viewer_times.begin(), viewer_times.end());
  // For an even count this takes the upper of the two middle times, while Spread averages them.
  double median_seconds = viewer_times[viewer_times.size() / 2];
  std::printf("%-32s %4zu files %8.2f Mpix, %3zu rounds | gifview %7.1f Mpix/s | giflib DGifGetLine %s | DGifSlurp %s\n",
              name.c_str(), files.size(), pixels / 1e6, viewer_times.size(), pixels / median_seconds / 1e6,
              Spread(get_line_ratios).c_str(), Spread(slurp_ratios).c_str());
}

std::string Load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, not an error.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: decoder_bench CORPUS_DIRECTORY\n");
    return 2;
  }
  std::filesystem::path corpus = argv[1];
  if (!std::filesystem::exists(corpus / "wuffs/harvesters.gif")) {
    std::fprintf(stderr, "decoder_bench: no GIF corpus at %s\n", corpus.c_str());
    return 1;
  }
  std::printf("goal: gifplayer-muybridge.gif (flat art) decoded at least x10 as fast as giflib\n");
  std::printf("ratios: how many times faster gifview's decoder is than giflib, per round after a warm-up: median, min, max\n");
  Report("wuffs/harvesters.gif", {Load(corpus / "wuffs/harvesters.gif")});
  Report("wuffs/gifplayer-muybridge.gif", {Load(corpus / "wuffs/gifplayer-muybridge.gif")});
  std::vector<std::string> all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    // The comparison is case-sensitive, so names ending in .GIF are left out.
    if (entry.path().extension() != ".gif") continue;
    std::string bytes = Load(entry.path());
    std::vector<GifPixelType> line(65536);
    long long slurp = GiflibSlurp(bytes);
    // Both giflib ways must count the same pixels, so that the ratios compare equal work. Files
    // with no pixels are dropped as well.
    if (slurp <= 0 || GiflibGetLine(bytes, line) != slurp) continue;  // giflib refuses it
    all.push_back(bytes);
  }
  Report("whole corpus (giflib-decodable)", all);
  return 0;
}
