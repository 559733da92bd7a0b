// The decoder against giflib's reference decode of the external corpus.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "testkit/testkit.h"
#include "viewer/gif_stream.h"
#include "viewer/lzw_decoder.h"
#include "viewer/row_order.h"
#include "viewer/test_support.h"
#include "viewer/viewer.h"

namespace gifview {
namespace {

// Decodes the corpus with the stream reader, the LZW decoder and the row order, and compares a
// hash of each image's indices with the reference hash. DecodeFile repeats the viewer's block loop
// without a screen, so a mismatch points at decoding and not at drawing. A second test sends the
// same files through a whole Viewer on a fake machine and watches its mode changes. Both tests are
// skipped when no corpus directory is set.
struct DecodedImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // display row order
};

// The stream's images as the viewer's block loop reads them.
std::vector<DecodedImage> DecodeFile(const std::string& bytes) {
  std::size_t pos = 0;
  // Copies zero bytes once `pos` reaches the end, which is how the input learns that the stream is
  // over.
  StreamInput input([&](std::uint8_t* out, std::size_t count) {
    std::size_t n = std::min(count, bytes.size() - pos);
    std::memcpy(out, bytes.data() + pos, n);
    pos += n;
    return n;
  });
  GifStream stream;
  ReadSignature(input, stream);
  std::vector<DecodedImage> images;
  if (!SignatureAccepted(stream.signature)) return images;
  ReadScreenDescriptor(input, stream);
  auto decoder = std::make_unique<LzwDecoder>();
  std::vector<std::uint8_t> row(65536 + LzwDecoder::kRowSlack);
  RowOrder order;
  while (!stream.done) {
    std::uint8_t introducer = input.ReadByte();
    // Must come before the introducer is looked at, because ReadByte gives 0 past the end. A real
    // 0 in the stream matches no branch below and is passed over.
    if (input.ended()) break;
    if (introducer == kImageIntroducer) {
      ReadImageDescriptor(input, stream);
      if (input.ended()) break;
      DecodedImage image;
      image.width = stream.image_width;
      image.height = stream.image_height;
      // Huge declared sizes (fuzzed files) are decoded without keeping the pixels.
      bool keep = static_cast<std::size_t>(image.width) * image.height <= (64u << 20);
      // The limit is 67108864 pixels, so 8192 x 8192 is still kept. Rows that never arrive stay 0.
      if (keep) image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
      // A top of 0 makes the rows count from the image and not from the screen, so `y` indexes
      // `pixels` directly.
      order.BeginImage(0, stream.image_height, stream.colour_tables[1].interlaced, false);
      DecodeResult result = decoder->DecodeImage(input, stream.image_width, row.data(), 65536, [&] {
        std::optional<std::uint16_t> y = order.TakeRow();
        if (y && keep) std::memcpy(&image.pixels[static_cast<std::size_t>(*y) * image.width], row.data(), image.width);
      });
      images.push_back(std::move(image));
      // The image was added first, so it still counts in the number of images compared.
      if (result == DecodeResult::kBadMinimumCodeSize) break;
    } else if (introducer == kExtensionIntroducer) {
      SkipExtension(input);
    } else if (introducer == kTrailer) {
      stream.done = true;
    }
  }
  return images;
}

TEST(CorpusDecodeTest, IndicesMatchGiflibOnEveryFileItDecodes) {
  std::string corpus = testkit::GifCorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no GIF corpus (set TELVO_GIF_CORPUS)";
  int compared = 0;
  for (const testing::ReferenceFile& file : testing::ReadReference(corpus)) {
    std::optional<std::string> bytes = testkit::ReadFile(corpus + "/" + file.path);
    ASSERT_TRUE(bytes) << file.path;
    std::vector<DecodedImage> images = DecodeFile(*bytes);  // every file: none may crash or hang
    if (!file.decoded) continue;
    SCOPED_TRACE(file.path);
    ASSERT_EQ(images.size(), file.images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
      EXPECT_EQ(testing::HexHash(testing::Fnv1a64(images[i].pixels.data(), images[i].pixels.size())),
                file.images[i].raster_hash)
          << "image " << i;
      ++compared;
    }
  }
  // Without a minimum, an empty reference list would let the test pass with nothing compared.
  EXPECT_GT(compared, 100);
}

// Every file, giflib's rejects included, through the whole viewer on a
// stand-in PC: each ends (no crash, no hang) and leaves the text screen back.
struct Display {
  const char* name;
  screen::DisplayClass display_class;
  SvgaChipCode chip;
};

void PrintTo(const Display& display, std::ostream* out) { *out << display.name; }

class EveryFileTest : public ::testing::TestWithParam<Display> {};

TEST_P(EveryFileTest, EndsWithTheTextScreenBack) {
  std::string corpus = testkit::GifCorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no GIF corpus (set TELVO_GIF_CORPUS)";
  testkit::TempDir dir;
  testing::FakeMachine machine;
  machine.quiet = true;
  testing::FakeKit kit;
  kit.display_class = GetParam().display_class;
  // The last mode set: the BIOS's AH=00h (chip modes too) or the VESA call.
  bool in_graphics = false;
  // AX=0003h is the 80-column text mode and clears the flag; the other matching calls set it. So
  // 4F02h followed by 0003h ends with false.
  machine.on_interrupt = [&in_graphics](std::uint8_t number, pc::Registers& r) {
    if (number == 0x10 && (r.ah() == 0x00 || r.ax == 0x4F02 || r.ax == 0x6F05 || r.ax == 0x0070)) {
      in_graphics = r.ax != 0x0003;
    }
  };
  Viewer viewer(machine, kit);
  for (const testing::ReferenceFile& file : testing::ReadReference(corpus)) {
    // One viewer shows all the files in turn, so state left behind by one picture can show up as a
    // failure in the next.
    testkit::WriteFile(dir / "PIC.GIF", *testkit::ReadFile(corpus + "/" + file.path));
    kit.log.clear();
    viewer.ShowFile(dir / "PIC.GIF", {true, GetParam().chip, {true, true, true, true, true, true}});
    ASSERT_FALSE(in_graphics) << file.path;
    // Each switch to Hercules graphics needs one back. Where neither text is logged, both counts
    // are 0.
    ASSERT_EQ(std::count(kit.log.begin(), kit.log.end(), "hercules graphics"),
              std::count(kit.log.begin(), kit.log.end(), "hercules text"))
        << file.path;
  }
}

// The display names become test names unchanged, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Displays, EveryFileTest,
                         ::testing::Values(Display{"vga", screen::kVga, kNoChip}, Display{"et4000", screen::kVga, kEt4000},
                                           Display{"paradise", screen::kVga, kParadise}, Display{"ega", screen::kEga, kNoChip},
                                           Display{"cga", screen::kCga, kNoChip}, Display{"hercules", screen::kMonochrome, kNoChip}),
                         [](const ::testing::TestParamInfo<Display>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gifview
