// Every corpus file giflib decodes, shown by gifview through the emulated
// adapters to a PNG: each pixel must be the colour the mode shows for the
// index giflib decodes there.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <future>
#include <set>

#include "testkit/png_reader.h"
#include "testkit/testkit.h"
#include "viewer/colour_map.h"
#include "viewer/graphics/graphics_layer.h"
#include "viewer/test_support.h"

namespace gifview {
namespace {

// Runs the gifview program on emulated adapters and compares its PNG with colours computed from
// giflib's decode. AllPictures decodes the corpus files and some generated pictures once,
// WhatTheModeShows turns one picture and one adapter into expected pixels, and Check runs the
// program and compares. The test at the end picks the jobs for an adapter and runs them in
// batches. Mode choice and colour reduction come from the viewer's own ChooseGraphicsMode and
// BuildColourMap, so an error in those two would appear on both sides.
struct GiflibImage {
  int left, top, width, height;
  bool has_local;
  ColourTableRecord local;
  std::vector<std::uint8_t> indices;  // display row order
};
// `ok` stays false, with no images, when giflib can't open or read the file.
struct GiflibPicture {
  bool ok = false;
  int width = 0, height = 0;
  ColourTableRecord global;
  std::vector<GiflibImage> images;
};

// A null map gives the default record: not present, with a last index of 1. A map of 256 colours
// gives a last index of 255, the most the record's array can hold.
ColourTableRecord FromGiflib(const ColorMapObject* map) {
  ColourTableRecord table;
  if (!map) return table;
  table.present = true;
  table.last_index = static_cast<std::uint16_t>(map->ColorCount - 1);
  for (int i = 0; i < map->ColorCount; ++i) {
    table.colours[i] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
  }
  return table;
}

GiflibPicture DecodeWithGiflib(const std::string& path) {
  GiflibPicture picture;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return picture;
  if (DGifSlurp(gif) == GIF_OK) {
    picture.ok = true;
    picture.width = gif->SWidth;
    picture.height = gif->SHeight;
    picture.global = FromGiflib(gif->SColorMap);
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& saved = gif->SavedImages[i];
      GiflibImage image{saved.ImageDesc.Left, saved.ImageDesc.Top, saved.ImageDesc.Width, saved.ImageDesc.Height,
                        saved.ImageDesc.ColorMap != nullptr, FromGiflib(saved.ImageDesc.ColorMap), {}};
      // The raster belongs to giflib and is freed by DGifCloseFile, so the indices have to be
      // copied before that call.
      image.indices.assign(saved.RasterBits, saved.RasterBits + static_cast<std::size_t>(image.width) * image.height);
      picture.images.push_back(std::move(image));
    }
  }
  DGifCloseFile(gif, &error);
  return picture;
}

// `known` is false for a pixel whose DAC entry no colour table has set; the comparison passes over
// such pixels.
struct Colour {
  std::uint8_t r, g, b;
  bool known;
};

// Repeats the top two bits at the bottom so that the full range is reached: 63 becomes 255, 32
// becomes 130 and 0 stays 0.
std::uint8_t Widen(std::uint8_t six_bits) { return static_cast<std::uint8_t>((six_bits << 2) | (six_bits >> 4)); }

// Each component takes a primary bit worth 2 and a secondary bit worth 1. For 14h, red has its
// primary bit (AAh), green its secondary bit (55h) and blue neither, which gives AA5500, brown.
Colour EgaRgb(std::uint8_t ega) {
  auto level = [ega](int primary, int secondary) {
    static constexpr std::uint8_t kLevels[4] = {0x00, 0x55, 0xAA, 0xFF};
    return kLevels[((ega >> primary) & 1) * 2 + ((ega >> secondary) & 1)];
  };
  return {level(2, 5), level(1, 4), level(0, 3), true};
}

// `c` must be 0 to 15: three colour bits plus 8 for intensity.
Colour CgaRgb(int c) {
  static constexpr std::uint8_t kCgaColours[16][3] = {
      {0, 0, 0}, {0, 0, 0xAA}, {0, 0xAA, 0}, {0, 0xAA, 0xAA}, {0xAA, 0, 0}, {0xAA, 0, 0xAA}, {0xAA, 0x55, 0},
      {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
  return {kCgaColours[c][0], kCgaColours[c][1], kCgaColours[c][2], true};
}

// What an adapter shows for a decoded picture, worked out from the rules of
// each mode rather than by running the viewer's writers.
struct Expected {
  // Stays false for the cases not modelled here, which Check then leaves out.
  bool usable = false;
  int width = 0, height = 0;
  std::vector<Colour> pixels;
};

// Works in two passes, as the hardware does: the images first leave a value per pixel in `values`,
// and the colours are looked up after the last image. A palette loaded by a later image therefore
// recolours what earlier images drew.
Expected WhatTheModeShows(const GiflibPicture& picture, screen::DisplayClass display, SvgaChipCode chip, bool ega_monitor,
                          const std::array<bool, 6>& vesa_modes, std::uint32_t video_memory) {
  Expected expected;
  testing::FakeMachine machine;
  testing::FakeKit kit;
  kit.display_class = display;
  // The layer stands on fakes and is asked just for the mode; nothing is drawn through it.
  GraphicsLayer layer(machine, kit, {true, chip, vesa_modes});
  const ChosenMode& chosen = layer.ChooseGraphicsMode(static_cast<std::uint16_t>(picture.width),
                                                      static_cast<std::uint16_t>(picture.height),
                                                      picture.global.present ? picture.global.last_index : 1);
  const ModeCode mode = chosen.mode;
  if (mode == kNoMode || chosen.doubled) return expected;
  if (!picture.global.present) {
    bool any_local = false;
    for (const GiflibImage& image : picture.images) any_local |= image.has_local;
    if (!any_local) return expected;  // the mode's own palette: not modelled here
  }
  // At one byte per pixel, 640 x 480 needs 307200 bytes and is more than 256 KB, while 640 x 400
  // needs 256000 and fits.
  if (mode > kVga256Mode && chosen.colour_count == 256 &&
      static_cast<std::uint32_t>(chosen.screen_width) * chosen.screen_height > video_memory) {
    return expected;  // the picture does not fit what the chip's banks reach
  }
  const bool two_colour = mode == kCga2Mode || mode == kHerculesMode;
  const bool four_colour = mode == kCga4Mode;
  const bool sixteen = !two_colour && !four_colour && chosen.colour_count == 16;
  // The PNG shows the adapter's whole frame, so these two modes have fixed sizes here whatever the
  // chosen screen size says.
  const int width = mode == kHerculesMode ? 720 : (mode == kEga320Mode ? 320 : chosen.screen_width);
  const int height = mode == kHerculesMode ? 348 : chosen.screen_height;
  expected.usable = true;
  expected.width = width;
  expected.height = height;

  // Holds a palette register number in 16-colour modes, the low index bits in CGA and Hercules
  // modes, and a DAC index otherwise. It starts at 0, the value of places no image covers.
  std::vector<std::uint8_t> values(static_cast<std::size_t>(width) * height, 0);
  PaletteTables tables;
  // -1 marks a DAC entry that no table has loaded yet.
  std::vector<int> dac(256 * 3, -1);
  // Entries above the table's last index keep what an earlier table put there: a local table of 4
  // colours after a global one of 256 replaces entries 0 to 3. The shift keeps the top six bits,
  // so 200 is stored as 50 and widened later to 203.
  auto load = [&](const ColourTableRecord& table) {
    BuildColourMap(table, chosen.colour_count, tables);
    for (int i = 0; i <= table.last_index; ++i) {
      dac[i * 3] = table.colours[i].red >> 2;
      dac[i * 3 + 1] = table.colours[i].green >> 2;
      dac[i * 3 + 2] = table.colours[i].blue >> 2;
    }
  };
  if (picture.global.present) load(picture.global);
  for (const GiflibImage& image : picture.images) {
    if (image.has_local) load(image.local);
    for (int y = 0; y < image.height; ++y) {
      int row = image.top + y;
      // The two limits differ in Hercules mode, where the frame has 348 rows whatever height was
      // chosen.
      if (row >= chosen.screen_height || row >= height) continue;
      // An image that starts beyond the right edge gets `right` at or below its left column, so
      // the loop draws nothing.
      int right = std::min(image.left + image.width, width);
      for (int x = image.left; x < right; ++x) {
        std::uint8_t index = image.indices[static_cast<std::size_t>(y) * image.width + (x - image.left)];
        std::uint8_t& value = values[static_cast<std::size_t>(row) * width + x];
        if (sixteen) {
          // Overlapping images combine instead of replacing each other: register 5 drawn over 3
          // leaves 6, and 5 drawn over 5 leaves 0. On an untouched pixel the result is the
          // register itself.
          value ^= tables.register_of_index[index] & 0x0F;  // write mode 2 with XOR
        } else if (two_colour) {
          value = index & 1;
        } else if (four_colour) {
          value = index & 3;
        } else {
          value = index;
        }
      }
      if (mode == kCga2Mode || mode == kCga4Mode) {
        // The row goes in whole bytes: other columns of its first and last byte become 0.
        int per_byte = mode == kCga2Mode ? 8 : 4;
        for (int x = image.left / per_byte * per_byte; x < image.left; ++x) values[row * width + x] = 0;
        // With four pixels per byte and an image covering columns 6 to 9, the bytes span columns 4
        // to 11, so 4 and 5 are cleared above and 10 and 11 here. The test against the left column
        // keeps a row with nothing drawn from being cleared.
        for (int x = right; right > image.left && x < std::min(width, (right + per_byte - 1) / per_byte * per_byte); ++x)
          values[row * width + x] = 0;
      }
    }
  }
  // `tables` and `dac` are now as the last loaded palette left them, and apply to the whole frame.
  for (std::uint8_t value : values) {
    if (sixteen) {
      std::uint8_t ega = tables.palette_registers[value];
      // The 200-line reading takes bits 0 to 2 as the colour and bit 4 as intensity. Register
      // value 14h gives 4 + 8 = 12, light red, where EgaRgb would give brown.
      expected.pixels.push_back(mode == kEga320Mode && ega_monitor ? CgaRgb((ega & 7) + 8 * ((ega >> 4) & 1))
                                                                     : EgaRgb(ega));
    } else if (two_colour) {
      expected.pixels.push_back(value ? Colour{0xFF, 0xFF, 0xFF, true} : Colour{0, 0, 0, true});
    } else if (four_colour) {
      static constexpr int kCgaSet[4] = {0, 11, 12, 15};  // black, light cyan, light red, white
      expected.pixels.push_back(CgaRgb(kCgaSet[value]));
    } else if (dac[value * 3] < 0) {
      // Testing red is enough, since `load` sets the three components together.
      expected.pixels.push_back({0, 0, 0, false});
    } else {
      expected.pixels.push_back({Widen(static_cast<std::uint8_t>(dac[value * 3])),
                                 Widen(static_cast<std::uint8_t>(dac[value * 3 + 1])),
                                 Widen(static_cast<std::uint8_t>(dac[value * 3 + 2])), true});
    }
  }
  return expected;
}

// `name` selects the emulated adapter through the environment, while the other fields tell
// WhatTheModeShows what to expect of it. The two must agree, or correct output is reported as
// wrong.
struct AdapterModel {
  std::string name;
  screen::DisplayClass display;
  SvgaChipCode chip;
  bool ega_monitor;  // the EGA reads mode 0Dh's palette the 200-line way
  std::array<bool, 6> vesa_modes = {true, true, true, true, true, true};
  std::uint32_t video_memory = 1 << 20;  // what the chip's banks reach
};

// Rows with the same display and chip share their expectations: et4000+xga has kNoChip, so it must
// look like plain vga. A row with kNoChip also gets no generated pictures.
const AdapterModel kAdapters[] = {
    {"vga", screen::kVga, kNoChip, false},        {"ega", screen::kEga, kNoChip, true},          {"cga", screen::kCga, kNoChip, false},
    {"hercules", screen::kMonochrome, kNoChip, false}, {"hercules-plus", screen::kMonochrome, kNoChip, false},
    {"incolor", screen::kMonochrome, kNoChip, false},  {"vga+8514", screen::kVga, kNoChip, false}, {"vga+xga", screen::kVga, kNoChip, false},
    {"vesa", screen::kVga, kVesa, false},         {"et3000", screen::kVga, kEt3000, false},      {"et4000", screen::kVga, kEt4000, false},
    {"trident", screen::kVga, kTrident, false},   {"paradise", screen::kVga, kParadise, false},  {"video7", screen::kVga, kVideoSeven, false},
    {"ati", screen::kVga, kAti, false},           {"chips", screen::kVga, kChipsAndTechnologies, false},
    {"ahead-a", screen::kVga, kAhead, false},     {"ahead-b", screen::kVga, kAhead, false},
    {"everex", screen::kVga, kEverex, false, {true, true, true, true, true, true}, 256 << 10},
    {"everex-trident", screen::kVga, kTrident, false},
    {"vesa:101,103", screen::kVga, kVesa, false, {false, true, false, true, false, false}},
    {"vesa-4k", screen::kVga, kVesa, false},
    {"et4000+xga", screen::kVga, kNoChip, false},
};

// Test names and messages show the adapter by name.
void PrintTo(const AdapterModel& adapter, std::ostream* out) { *out << adapter.name; }

// Creating the machine is the test: null means the name is not accepted, and the error text is
// dropped.
bool AdapterKnown(const std::string& name) {
  std::string error;
  return pc::CreateMachine(name, &error) != nullptr;
}

// `adapter` is not owned; it points at the test's parameter, which outlives the jobs.
struct Job {
  std::string file;  // in the corpus, or the name of a generated picture
  const AdapterModel* adapter;
};

// Runs gifview on the file and compares its PNG; returns a failure text or "".
std::string Check(const std::string& bytes, const Job& job, const GiflibPicture& picture) {
  Expected expected = WhatTheModeShows(picture, job.adapter->display, job.adapter->chip, job.adapter->ega_monitor,
                                       job.adapter->vesa_modes, job.adapter->video_memory);
  // A dash is a third result beside the empty string and a failure text. The caller counts it
  // neither as compared nor as failed.
  if (!expected.usable) return "-";  // not modelled: no table, or the doubled display
  // Each check has its own directory, because parallel runs use the same file names.
  testkit::TempDir dir;
  testkit::WriteFile(dir / "PIC.GIF", bytes);
  testkit::RunOptions options;
  options.working_directory = dir.path();
  options.environment = {{"GIFVIEW_ADAPTER", job.adapter->name}, {"GIFVIEW_OUTPUT", "out.png"}};
  options.timeout_seconds = 120;
  // The name is given without its extension, so the run also depends on the program adding ".GIF".
  testkit::RunResult result = testkit::Run(GIFVIEW_BIN, {"PIC"}, options);
  std::string where = job.file + " on " + job.adapter->name + ": ";
  if (result.exit_code != 0) return where + "exit code " + std::to_string(result.exit_code) + " " + result.stderr_bytes;
  std::optional<testkit::PngImage> png = testkit::ReadPngFile(dir / "out.png");
  if (!png) return where + "no PNG";
  // The size has to match before the pixels are read, since `expected.pixels` is indexed with the
  // PNG's width and height below.
  if (png->width != expected.width || png->height != expected.height) {
    return where + "PNG " + std::to_string(png->width) + "x" + std::to_string(png->height) + ", expected " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  }
  for (int y = 0; y < png->height; ++y) {
    for (int x = 0; x < png->width; ++x) {
      const Colour& want = expected.pixels[static_cast<std::size_t>(y) * png->width + x];
      const std::uint8_t* got = png->At(x, y);
      // The first wrong pixel ends the check, so a failure names one place and not the extent of
      // the damage.
      if (want.known && (got[0] != want.r || got[1] != want.g || got[2] != want.b)) {
        char text[160];
        std::snprintf(text, sizeof text, "pixel %d,%d is %02X%02X%02X, expected %02X%02X%02X", x, y, got[0], got[1],
                      got[2], want.r, want.g, want.b);
        return where + text;
      }
    }
  }
  return "";
}

// The corpus files giflib decodes and generated pictures of the super-VGA
// sizes, decoded by giflib once for all adapters.
struct Pictures {
  // `decoded` and `bytes` share their keys: the path within the corpus, or the name of a generated
  // picture. The two lists below hold those keys.
  std::map<std::string, GiflibPicture> decoded;
  std::map<std::string, std::string> bytes;
  std::vector<std::string> corpus_files;
  std::vector<std::string> generated;
  std::string problem;  // set when the pictures could not be prepared
};

const Pictures& AllPictures(const std::string& corpus) {
  // Built by the first call and kept for the process; a later call gets the same pictures whatever
  // `corpus` it passes. The checks running in parallel just read them.
  static const Pictures pictures = [&corpus] {
    Pictures all;
    for (const testing::ReferenceFile& file : testing::ReadReference(corpus)) {
      if (!file.decoded) continue;
      GiflibPicture picture = DecodeWithGiflib(corpus + "/" + file.path);
      // giflib's raster is the reference decode, in display row order.
      for (std::size_t i = 0; i < picture.images.size() && i < file.images.size(); ++i) {
        // Makes sure that the giflib linked here agrees with the stored reference. A difference
        // goes into `problem`, which stops the test for each adapter before any run.
        if (testing::HexHash(testing::Fnv1a64(picture.images[i].indices.data(), picture.images[i].indices.size())) !=
            file.images[i].raster_hash) {
          all.problem += " " + file.path;
        }
      }
      if (!picture.ok) all.problem += " " + file.path;
      all.decoded[file.path] = std::move(picture);
      all.bytes[file.path] = *testkit::ReadFile(corpus + "/" + file.path);
      all.corpus_files.push_back(file.path);
    }
    testkit::TempDir generated_dir;
    for (auto [width, height] : {std::pair{640, 400}, std::pair{640, 480}, std::pair{800, 600}, std::pair{1024, 768}}) {
      for (int colours : {256, 16}) {
        testing::GifRecipe recipe;
        recipe.screen_width = recipe.width = width;
        recipe.screen_height = recipe.height = height;
        recipe.colours = colours;
        recipe.min_code_size = colours == 256 ? 8 : 4;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            // Blocks of 8 x 6 pixels, with an index that changes both across and down, so
            // displaced rows or columns show up. At x = 100, y = 50 the index is 12 XOR 8 = 4.
            pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(((x / 8) ^ (y / 6)) % colours);
          }
        }
        recipe.codes = testing::EncodeLzw(pixels, recipe.min_code_size);
        std::string name = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(colours);
        std::string path = generated_dir / (name + ".gif");
        testkit::WriteFile(path, testing::ToString(testing::BuildGif(recipe)));
        // The expected indices come from giflib reading the written file, not from `pixels`.
        all.decoded[name] = DecodeWithGiflib(path);
        if (!all.decoded[name].ok) all.problem += " " + name;
        all.bytes[name] = *testkit::ReadFile(path);
        all.generated.push_back(name);
      }
    }
    return all;
  }();
  return pictures;
}

class CorpusPngTest : public ::testing::TestWithParam<AdapterModel> {};

// Every decodable file on vga; on the others a sample, the files taller than
// 400 rows on the super-VGA chips, and the generated super-VGA pictures.
TEST_P(CorpusPngTest, EachPixelIsWhatTheModeShows) {
  const AdapterModel& adapter = GetParam();
  std::string corpus = testkit::GifCorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no GIF corpus (set TELVO_GIF_CORPUS)";
  if (!AdapterKnown(adapter.name)) GTEST_SKIP() << "this build of the emulated PC has no " << adapter.name;
  const Pictures& pictures = AllPictures(corpus);
  ASSERT_EQ(pictures.problem, "");

  // A listed file that the corpus lacks is not run and gives no message; the minimum at the end
  // catches it when too few remain.
  const std::set<std::string> sample = {
      "wuffs/hat.gif", "wuffs/hippopotamus.interlaced.gif", "wuffs/bricks-dither.gif", "wuffs/pjw-thumbnail.gif",
      "gif-test-suite/images-overlap.gif", "gif-test-suite/local-color-table.gif", "gif-test-suite/depth1.gif",
      "gif-test-suite/image-outside-bg.gif", "wuffs/hibiscus.regular.gif", "image-gif/tests/samples/sample_1.gif"};
  std::vector<Job> jobs;
  for (const std::string& path : pictures.corpus_files) {
    if (adapter.name == "vga" || sample.count(path) || (adapter.chip != kNoChip && pictures.decoded.at(path).height > 400))
      jobs.push_back({path, &adapter});
  }
  if (adapter.chip != kNoChip) {
    for (const std::string& name : pictures.generated) jobs.push_back({name, &adapter});
  }

  // Most of a run is its 100 ms tone: run several at once.
  std::vector<std::string> failures;
  std::size_t compared = 0;
  // The next batch starts when the whole current one is done, so at most eight programs run at
  // once.
  const std::size_t kParallel = 8;
  for (std::size_t at = 0; at < jobs.size(); at += kParallel) {
    std::vector<std::future<std::string>> running;
    for (std::size_t k = at; k < std::min(jobs.size(), at + kParallel); ++k) {
      // `k` is captured by value because the loop changes it while the task runs. The async policy
      // is needed too: the default one may put the work off until get(), and the runs would then
      // go one after another.
      running.push_back(std::async(std::launch::async, [&pictures, &jobs, k] {
        return Check(pictures.bytes.at(jobs[k].file), jobs[k], pictures.decoded.at(jobs[k].file));
      }));
    }
    for (auto& result : running) {
      std::string failure = result.get();
      if (failure.empty()) ++compared;
      if (!failure.empty() && failure != "-") failures.push_back(failure);
    }
  }
  // Reported after all the batches, so one bad picture doesn't hide the others.
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  // Checks that returned a dash are not in `compared`, so a model that gave up on nearly
  // everything would fail here instead of passing unnoticed.
  EXPECT_GE(compared, adapter.name == "vga" ? 100u : 5u);
}

INSTANTIATE_TEST_SUITE_P(Adapters, CorpusPngTest, ::testing::ValuesIn(kAdapters),
                         [](const ::testing::TestParamInfo<AdapterModel>& info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so
                           // "vesa:101,103" becomes "vesa_101_103". Adapter names must still
                           // differ after this. The cast is there because isalnum is undefined for
                           // negative values.
                           for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace gifview
