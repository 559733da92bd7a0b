#pragma once

// Stand-ins for the emulated PC and the screen kit in the viewer's tests, and
// small GIF builders.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "testkit/fake_machine.h"
#include "platform/screen/kit/screen_kit.h"
#include "platform/screen/kit/video_services.h"

namespace gifview::testing {

// The stand-in PC shared by the tests (testkit/fake_machine.h).
using testkit::FakeMachine;

// A screen kit that logs what the viewer asks of it and feeds keys from a queue
// (Esc once the queue is empty, as without a person).
class FakeKit : public screen::ScreenKit {
 public:
  bool SaveScreen() override { log.push_back("save screen"); return save_screen_ok; }
  void RestoreScreen() override { log.push_back("restore screen"); }
  void SaveCursor() override { log.push_back("save cursor"); }
  void RestoreCursor() override { log.push_back("restore cursor"); }
  void ClearScreen() override { log.push_back("clear screen"); }
  void WriteLine(std::string_view text) override { log.push_back("line " + std::string(text)); }
  bool KeyPressed() override { return !keys.empty(); }
  std::uint16_t ReadKeyWord() override;
  void DiscardMouseEvents() override { log.push_back("discard mouse"); }
  void Idle() override {}
  void Sound(unsigned frequency_hz) override { log.push_back("sound " + std::to_string(frequency_hz)); }
  void NoSound() override { log.push_back("nosound"); }
  void Delay(unsigned milliseconds) override { log.push_back("delay " + std::to_string(milliseconds)); }
  screen::DisplayClass DisplayClass() override { return display_class; }
  screen::HerculesType HerculesType() override { return hercules_type; }
  std::uint16_t CurrentModeWord() override { return mode_word; }
  void ReinitialiseScreen() override { log.push_back("reinitialise"); }
  void TextMode(std::uint16_t mode_word_set) override { log.push_back("text mode " + std::to_string(mode_word_set)); }
  void HerculesGraphics() override { log.push_back("hercules graphics"); }
  void HerculesText() override { log.push_back("hercules text"); }
  void PictureComplete() override { log.push_back("picture complete"); }
  bool OutputFailed() override { return output_failed; }

  std::vector<std::string> log;
  std::deque<std::uint16_t> keys;
  screen::DisplayClass display_class = screen::kVga;
  screen::HerculesType hercules_type = screen::kHerculesGraphicsCard;
  std::uint16_t mode_word = 3;
  bool save_screen_ok = true;
  bool output_failed = false;
  // Called each time a key word is read (to press keys at a chosen moment).
  std::function<void()> on_key_read;
};

// LZW codes packed least significant bit first; `widths` gives each code's
// width in bits.
std::vector<std::uint8_t> PackCodes(const std::vector<int>& codes, const std::vector<int>& widths);
// Splits data into sub-blocks of at most `block` bytes and ends them with a
// zero-length block.
std::vector<std::uint8_t> SubBlocks(const std::vector<std::uint8_t>& data, std::size_t block = 255);

// A whole GIF89a file of one image with a global table of `colours`
// entries (grey ramp), the raster data given as a minimum code size and
// codes whose widths follow the decoder's growth (starting at min + 1,
// growing after each added entry as the decoder does).
struct GifRecipe {
  int screen_width = 0, screen_height = 0;
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int colours = 4;            // a power of two, 2..256; 0 for no global table
  int min_code_size = 2;
  std::vector<int> codes;     // LZW codes, clear and end included as given
};
std::vector<std::uint8_t> BuildGif(const GifRecipe& recipe);

// Widths the decoder reads the codes with, starting after a clear code.
std::vector<int> CodeWidths(const std::vector<int>& codes, int min_code_size);

// An LZW encoding of `indices` (clear code first, end code last), for
// pictures of any size.
std::vector<int> EncodeLzw(const std::vector<std::uint8_t>& indices, int min_code_size);

std::string ToString(const std::vector<std::uint8_t>& bytes);

}  // namespace gifview::testing

namespace gifview::testing {

struct ReferenceImage {
  int width = 0, height = 0, left = 0, top = 0;
  bool interlaced = false;
  int local_colours = 0;
  std::string raster_hash;  // FNV-1a 64 in hex, display row order
};
struct ReferenceFile {
  std::string path;  // relative to the corpus
  bool decoded = false;  // giflib accepted the file
  int screen_width = 0, screen_height = 0;
  int global_colours = 0;
  std::vector<ReferenceImage> images;
};
// The corpus's giflib reference decode, file by file.
std::vector<ReferenceFile> ReadReference(const std::string& corpus_dir);

std::uint64_t Fnv1a64(const std::uint8_t* bytes, std::size_t count, std::uint64_t hash = 14695981039346656037ull);
std::string HexHash(std::uint64_t hash);

}  // namespace gifview::testing
