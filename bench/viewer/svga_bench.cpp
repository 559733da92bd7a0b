// A 1024 x 768 picture of 256 colours shown on emulated super-VGA chips:
// the whole run, and the share of it spent in the row writers and bank
// switches (the emulated output) against the decoding.
//
//   svga_bench [adapter ...]      (default: et4000 trident vesa)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/present/png_file.h"
#include "platform/screen/kit/screen_kit.h"
#include "viewer/viewer.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The screen kit of the run without its waits: beeps and pauses take no time.
class NoWaitKit : public screen::ScreenKit {
 public:
  // Takes ownership of the kit, which must not be null because the forwarding calls do not check
  // it.
  explicit NoWaitKit(std::unique_ptr<screen::ScreenKit> kit) : kit_(std::move(kit)) {}
  bool SaveScreen() override { return kit_->SaveScreen(); }
  void RestoreScreen() override { kit_->RestoreScreen(); }
  void SaveCursor() override { kit_->SaveCursor(); }
  void RestoreCursor() override { kit_->RestoreCursor(); }
  void ClearScreen() override { kit_->ClearScreen(); }
  void WriteLine(std::string_view text) override { kit_->WriteLine(text); }
  // Polling finds no key, so nothing interrupts the drawing, while code that waits for a key gets
  // Esc at once from ReadKeyWord.
  bool KeyPressed() override { return false; }
  std::uint16_t ReadKeyWord() override { return screen::kEscKey; }
  void DiscardMouseEvents() override {}
  void Idle() override {}
  void Sound(unsigned) override {}
  void NoSound() override {}
  void Delay(unsigned) override {}
  // Display queries and mode changes still reach the real kit, so the drawing deals with the
  // emulated adapter as in a normal run.
  screen::DisplayClass DisplayClass() override { return kit_->DisplayClass(); }
  screen::HerculesType HerculesType() override { return kit_->HerculesType(); }
  std::uint16_t CurrentModeWord() override { return kit_->CurrentModeWord(); }
  void ReinitialiseScreen() override { kit_->ReinitialiseScreen(); }
  void TextMode(std::uint16_t mode_word) override { kit_->TextMode(mode_word); }
  void HerculesGraphics() override { kit_->HerculesGraphics(); }
  void HerculesText() override { kit_->HerculesText(); }
  void PictureComplete() override {}

 private:
  std::unique_ptr<screen::ScreenKit> kit_;
};

// A photo-like 1024 x 768 picture: smooth colour with noise, 256 colours.
std::vector<std::uint8_t> Picture() {
  const int width = 1024, height = 768;
  // The size is also spelled out here and in the image descriptor below, low byte first: 1024 is
  // 0x0400, stored as 00 04. A new width or height must be changed in all three places.
  std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x04, 0x00, 0x03, 0xF7, 0, 0};
  for (int i = 0; i < 256; ++i) {
    gif.insert(gif.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>((i * 7) & 0xFF)});
  }
  gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 0x00, 0x04, 0x00, 0x03, 0x00, 0x08});
  // LZW with a clear code before the table fills.
  std::vector<std::uint8_t> data;
  // Codes wait here, lowest bit first, until whole bytes can be taken. Fewer than 8 bits remain
  // between calls, so a 12-bit code makes at most 19 and 32 bits are enough.
  std::uint32_t bits = 0;
  int count = 0;
  int code_size = 9;
  auto put = [&](int code) {
    bits |= static_cast<std::uint32_t>(code) << count;
    count += code_size;
    while (count >= 8) {
      data.push_back(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  };
  // Indexed by string code x 256 + next colour, this holds the code of the longer string, or -1 if
  // there is none yet.
  std::vector<int> next(4096 * 256, -1);
  // Codes 0 to 255 are the colours, 256 clears the table and 257 ends the data, so new strings
  // start at 258.
  int next_free = 258;
  put(256);
  std::uint32_t noise = 12345;
  // Each call advances the noise, so pixels must be asked for once each and in order. The wave
  // spans 38 to 218 and the noise adds -4 to 4, which stays inside the clamp.
  auto pixel = [&](int x, int y) {
    noise = noise * 1103515245 + 12345;
    double v = 128 + 90 * std::sin(x / 97.0) * std::cos(y / 71.0) + ((noise >> 16) % 9) - 4;
    return static_cast<int>(std::clamp(v, 0.0, 255.0));
  };
  int current = pixel(0, 0);
  for (int i = 1; i < width * height; ++i) {
    int c = pixel(i % width, i / width);
    int& link = next[current * 256 + c];
    // While the string is known it just grows, and no code is written.
    if (link >= 0) {
      current = link;
      continue;
    }
    put(current);
    if (next_free < 4096) {
      link = next_free++;
      // The width grows one entry late because a decoder adds its entries one code behind: storing
      // code 511 keeps 9 bits, and storing 512 switches to 10.
      if (next_free > (1 << code_size) && code_size < 12) ++code_size;
    } else {
      // The clear code must go out at the old width, before code_size returns to 9, or a decoder
      // would misread it.
      put(256);
      std::fill(next.begin(), next.end(), -1);
      next_free = 258;
      code_size = 9;
    }
    // The colour that did not fit starts the next string, as a colour is its own code.
    current = c;
  }
  // The loop writes a string only when the next colour breaks it, so the last one is still pending
  // here.
  put(current);
  put(257);
  // The last bits go out as one byte, with zeros filling its upper part.
  if (count > 0) data.push_back(bits & 0xFF);
  // A block's length is a single byte, so 1000 bytes become three blocks of 255 and one of 235.
  for (std::size_t at = 0; at < data.size(); at += 255) {
    std::size_t n = std::min<std::size_t>(255, data.size() - at);
    gif.push_back(static_cast<std::uint8_t>(n));
    gif.insert(gif.end(), data.begin() + at, data.begin() + at + n);
  }
  gif.insert(gif.end(), {0x00, 0x3B});
  return gif;
}

// The reader refers to both the bytes and the caller's position, so both must stay alive while the
// input is used.
gifview::StreamInput Over(const std::vector<std::uint8_t>& bytes, std::size_t* pos) {
  return gifview::StreamInput([&bytes, pos](std::uint8_t* out, std::size_t count) {
    std::size_t n = std::min(count, bytes.size() - *pos);
    std::memcpy(out, bytes.data() + *pos, n);
    *pos += n;
    return n;
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> adapters(argv + 1, argv + argc);
  if (adapters.empty()) adapters = {"et4000", "trident", "vesa"};
  const std::vector<std::uint8_t> gif = Picture();
  std::printf("1024 x 768 x 256 picture, %zu bytes; best of 5 runs each\n", gif.size());

  // Decoding alone: the viewer's block loop and decoder, rows dropped.
  double decode = 1e9;
  std::vector<std::vector<std::uint8_t>> rows;
  {
    auto decoder = std::make_unique<gifview::LzwDecoder>();
    std::vector<std::uint8_t> row(2048 + gifview::LzwDecoder::kRowSlack);
    for (int run = 0; run < 5; ++run) {
      std::size_t pos = 0;
      gifview::StreamInput input = Over(gif, &pos);
      gifview::GifStream stream;
      auto start = Clock::now();
      gifview::ReadSignature(input, stream);
      gifview::ReadScreenDescriptor(input, stream);
      // Picture puts the image right after the colour table, so one byte is skipped here instead
      // of running a block loop.
      input.ReadByte();
      gifview::ReadImageDescriptor(input, stream);
      decoder->DecodeImage(input, stream.image_width, row.data(), 2048, [] {});
      decode = std::min(decode, Seconds(start));
    }
    // Another decoding, outside the timing, collects the rows, so copying them does not count as
    // decoding time.
    std::size_t pos = 0;
    gifview::StreamInput input = Over(gif, &pos);
    gifview::GifStream stream;
    gifview::ReadSignature(input, stream);
    gifview::ReadScreenDescriptor(input, stream);
    input.ReadByte();
    gifview::ReadImageDescriptor(input, stream);
    decoder->DecodeImage(input, stream.image_width, row.data(), 2048,
                         [&] { rows.emplace_back(row.begin(), row.begin() + 1024); });
  }

  for (const std::string& adapter : adapters) {
    // Every figure keeps its own minimum, so the printed values may come from different runs.
    double draw = 1e9, png = 1e9, bank_switch = 1e9, writers = 1e9;
    std::string chip_note;
    for (int run = 0; run < 5; ++run) {
      std::string error;
      std::unique_ptr<pc::Machine> machine = pc::CreateMachine(adapter, &error);
      if (!machine) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      auto real_kit = screen::CreateScreenKit(*machine, screen::KitOptions{{"output", "none"}, {}, "", {}}, &error);
      if (!real_kit) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      // The viewer and the graphics layer are given this kit and the machine, so they are declared
      // after them and destroyed before them.
      NoWaitKit kit(std::move(real_kit));
      gifview::Viewer viewer(*machine, kit);
      gifview::SvgaDetector detector(*machine);
      gifview::GraphicsSettings settings;
      settings.svga_chip = detector.DetectSvgaChip(kit.DisplayClass());
      settings.vesa_mode_present = detector.vesa_mode_present();
      gifview::GraphicsLayer graphics(*machine, kit, settings);
      const gifview::SvgaChip* chip = gifview::FindSvgaChip(settings.svga_chip);
      chip_note = "chip code " + std::to_string(static_cast<int>(settings.svga_chip));

      std::size_t pos = 0;
      gifview::StreamInput input = Over(gif, &pos);
      auto start = Clock::now();
      // This time includes decoding as well as output, which is why the row writers are timed
      // separately below.
      viewer.DrawPicture(input, graphics);
      draw = std::min(draw, Seconds(start));

      // The same rows once more through the row writer alone.
      gifview::GifStream columns;
      columns.image_width = 1024;
      graphics.BeginImage(columns);
      // The pass starts again at row 0, so the first bank is selected outside the timing, whatever
      // bank the drawing ended in.
      if (chip != nullptr) chip->set_bank(*machine, 0, 64);
      start = Clock::now();
      for (std::size_t r = 0; r < rows.size(); ++r) {
        std::memcpy(graphics.row_buffer(), rows[r].data(), 1024);
        graphics.WriteRow(static_cast<std::uint16_t>(r));
      }
      writers = std::min(writers, Seconds(start));

      start = Clock::now();
      // Taking the monitor picture counts towards the PNG time. A failed write is reported, but
      // the run goes on.
      pc::MonitorPicture picture = machine->Monitor();
      if (!present::WritePngFile("/tmp/svga_bench.png", picture, &error)) std::fprintf(stderr, "%s\n", error.c_str());
      png = std::min(png, Seconds(start));

      // One bank switch, timed over many.
      start = Clock::now();
      // The picture fills 768 x 1024 / 65536 = 12 banks, so the loop goes round 0 to 11 and never
      // selects the same bank twice running. Without a chip entry it times an empty loop.
      for (int i = 0; i < 10000; ++i) {
        if (chip != nullptr) chip->set_bank(*machine, static_cast<std::uint8_t>(i % 12), 64);
      }
      bank_switch = std::min(bank_switch, Seconds(start) / 10000);
      graphics.LeaveGraphicsMode();
    }
    const int switches = 11;  // 768 rows of 1024 bytes cross 11 bank boundaries
    // With 40 ms of drawing and 10 ms of PNG the whole is 50 ms, and row writers at 2 ms are then
    // 4.0% of the run.
    double whole = draw + png;
    std::printf("%-8s (%s): whole run %.1f ms (drawing %.1f ms, PNG %.1f ms); decoding %.1f ms; row writers and "
                "bank switches %.2f ms = %.1f%% of the run (%d switches, %.2f us each); output/decoding = %.2f\n",
                adapter.c_str(), chip_note.c_str(), whole * 1e3, draw * 1e3, png * 1e3, decode * 1e3,
                writers * 1e3, 100 * writers / whole, switches, bank_switch * 1e6, writers / decode);
  }
  // Each run writes over the same picture, so one removal at the end is enough.
  std::remove("/tmp/svga_bench.png");
  return 0;
}
