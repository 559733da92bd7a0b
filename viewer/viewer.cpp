// Start-up and showing one file: the screen saved and restored around it,
// the recovery point for aborts, the beep and the wait for the user.

#include "viewer/viewer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/file_names.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/screen/kit/video_services.h"
#include "viewer/command_line.h"

namespace gifview {
namespace {

constexpr std::size_t kReadBufferSize = 16384;

// The picture file read through ReadBuffer, a block at a time.
class PictureFileReader {
 public:
  PictureFileReader(dos::File& file, std::uint8_t* buffer) : file_(file), buffer_(buffer) {}

  // Returns false on a read error.
  bool Read(std::uint8_t* bytes, std::size_t count, std::size_t* got) {
    *got = 0;
    while (*got < count) {
      if (position_ >= held_) {
        if (end_of_file_) return true;
        std::size_t read = 0;
        if (!file_.Read(buffer_, kReadBufferSize, &read).ok()) return false;
        held_ = read;
        position_ = 0;
        end_of_file_ = read == 0;
        if (end_of_file_) return true;
      }
      std::size_t n = std::min(count - *got, held_ - position_);
      std::memcpy(bytes + *got, buffer_ + position_, n);
      position_ += n;
      *got += n;
    }
    return true;
  }

 private:
  dos::File& file_;
  std::uint8_t* buffer_;
  std::size_t held_ = 0;
  std::size_t position_ = 0;  // past what is held: the first read fills the buffer
  bool end_of_file_ = false;
};

// Leaves the graphics mode on every way out of ShowFile.
class GraphicsModeGuard {
 public:
  explicit GraphicsModeGuard(GraphicsLayer& graphics) : graphics_(graphics) {}
  ~GraphicsModeGuard() {
    if (graphics_.in_graphics()) graphics_.LeaveGraphicsMode();
  }
  GraphicsModeGuard(const GraphicsModeGuard&) = delete;
  GraphicsModeGuard& operator=(const GraphicsModeGuard&) = delete;

 private:
  GraphicsLayer& graphics_;
};

}  // namespace

Viewer::Viewer(pc::Machine& machine, screen::ScreenKit& kit)
    : machine_(machine),
      kit_(kit),
      detector_(machine),
      decoder_(std::make_unique<LzwDecoder>()) {}

int Viewer::Run(const std::vector<std::string>& parameters) {
  if (parameters.empty()) return kExitShown;
  CommandLine command_line = ParseCommandLine(parameters);
  if (command_line.file_name.empty()) return kExitShown;

  if (!kit_.SaveScreen()) return kExitNotShown;
  kit_.SaveCursor();
  kit_.ClearScreen();

  bool shown = false;
  failure_.clear();
  file_name_ = command_line.file_name;
  if (FileExists(command_line.file_name)) {
    GraphicsSettings settings;
    settings.double_small_pictures = command_line.double_small_pictures;
    if (kit_.DisplayClass() == screen::kVga && kDetectSvgaSetting && !command_line.no_svga_probe) {
      std::uint16_t text_mode = kit_.CurrentModeWord();
      settings.svga_chip = detector_.DetectSvgaChip(screen::kVga);
      settings.vesa_mode_present = detector_.vesa_mode_present();
      kit_.TextMode(text_mode);  // the probes may have disturbed the adapter
    }
    shown = ShowFile(command_line.file_name, settings);
  } else {
    kit_.WriteLine("Specified file not found");
    kit_.Delay(800);
    std::uint8_t attributes = 0;
    bool folder = dos::GetAttributes(command_line.file_name, &attributes).ok() &&
                  (attributes & dos::kAttributeDirectory) != 0;
    Fail(folder ? "is a folder" : "no such file");
  }

  kit_.ClearScreen();
  kit_.RestoreScreen();
  kit_.RestoreCursor();
  // The picture must also have reached its output (a PNG file may fail).
  return shown && !kit_.OutputFailed() ? kExitShown : kExitNotShown;
}

void Viewer::AbortView(bool beep, Outcome outcome) { throw ViewAborted{beep, outcome}; }

void Viewer::Fail(std::string_view why) { failure_ = why; }

void Viewer::Beep() {
  kit_.Sound(440);
  kit_.Delay(100);
  kit_.NoSound();
}

bool Viewer::EscPressed() {
  if (!kit_.KeyPressed()) return false;
  return (kit_.ReadKeyWord() & 0xFF) == screen::kEscKey;
}

bool Viewer::ShowFile(const std::string& file_name, const GraphicsSettings& settings) {
  std::unique_ptr<std::uint8_t[]> read_buffer(new (std::nothrow) std::uint8_t[kReadBufferSize]);
  if (!read_buffer) return false;

  dos::File picture_file;
  GraphicsLayer graphics(machine_, kit_, settings);
  bool shown = true;
  try {
    // Whatever ends the picture, the graphics mode is left before anything
    // else happens (the abort's beep included).
    GraphicsModeGuard guard(graphics);
    // Only read: a picture its owner may not write is shown too.
    if (dos::Status opened = dos::File::Open(file_name, dos::Access::kRead, &picture_file); !opened.ok()) {
      Fail(opened.code == dos::kAccessDenied ? "permission denied" : "cannot be read");
      return false;
    }

    PictureFileReader file_reader(picture_file, read_buffer.get());
    StreamInput input([this, &file_reader](std::uint8_t* bytes, std::size_t count) {
      std::size_t got = 0;
      if (!file_reader.Read(bytes, count, &got)) {
        Fail("cannot be read");
        AbortView(true, Outcome::kNotShown);
      }
      return got;
    });
    DrawPicture(input, graphics);
    read_buffer.reset();

    Beep();
    WaitForUser();
    kit_.DiscardMouseEvents();
    graphics.LeaveGraphicsMode();
  } catch (const ViewAborted& abort) {
    if (abort.beep) {
      Beep();
      Beep();
    }
    shown = abort.outcome == Outcome::kShown;
  }
  picture_file.Close();
  return shown;
}

void Viewer::WaitForUser() {
  kit_.PictureComplete();
  for (;;) {
    std::uint16_t word = kit_.ReadKeyWord();
    std::uint8_t character = word & 0xFF;
    if (character == screen::kEnterKey || character == screen::kEscKey) return;
    if (word == screen::kLeftClick || word == screen::kRightClick || word == screen::kBothClick) return;
  }
}

}  // namespace gifview
