// The GIF stream from its signature to its trailer: mode choice, palette,
// and each image through the decoder onto the screen.

#include "viewer/colour_map.h"
#include "viewer/viewer.h"

namespace gifview {

void Viewer::NextRow() {
  if (EscPressed()) AbortView(false, Outcome::kShown);
  std::optional<std::uint16_t> row = row_order_.TakeRow();
  if (row && *row < graphics_.screen.screen_height) graphics_.WriteRow(*row);
}

void Viewer::DrawPicture(StreamInput& input) {
  stream_ = GifStream{};
  graphics_.palette.prepared = false;

  ReadSignature(input, stream_);
  if (!SignatureAccepted(stream_.signature)) {
    Beep();
    kit_.Delay(2000);
    AbortView(false, Outcome::kNotShown);
  }
  ReadScreenDescriptor(input, stream_);

  ColourTableRecord& global = stream_.colour_tables[0];
  ColourTableRecord& local = stream_.colour_tables[1];
  const ModeCode mode =
      graphics_.ChooseGraphicsMode(stream_.logical_width, stream_.logical_height, global.last_index);
  graphics_.screen.current_mode = mode;
  if (mode == kNoMode) AbortView(true, Outcome::kNotShown);
  if (global.present) BuildColourMap(global, graphics_.screen.colour_count, graphics_.palette);

  std::uint8_t display = kit_.DisplayClass();
  const bool doubled = (display == kEga || display == kVga) && stream_.logical_width == 378 &&
                       stream_.logical_height == 240 && graphics_.double_small_pictures;

  graphics_.EnterGraphicsMode(mode);
  graphics_.LoadPalette(mode, stream_.colour_tables[stream_.active_table].last_index);

  const RowAdvance row_advance = [this] { NextRow(); };
  while (!stream_.done) {
    std::uint8_t introducer = input.ReadByte();
    if (input.ended()) break;  // cut off before the trailer: as if it had come
    switch (introducer) {
      case kImageIntroducer: {
        ReadImageDescriptor(input, stream_);
        if (input.ended()) return;
        row_order_.BeginImage(stream_.image_top, stream_.image_height, local.interlaced, doubled);
        graphics_.row_start = stream_.image_left;
        graphics_.row_end = doubled ? 700 : static_cast<std::uint16_t>(stream_.image_left + stream_.image_width);
        stream_.active_table = 0;
        if (local.present) {
          stream_.active_table = 1;
          BuildColourMap(local, graphics_.screen.colour_count, graphics_.palette);
          graphics_.LoadPalette(mode, local.last_index);
        }
        DecodeResult result = decoder_->DecodeImage(input, stream_.image_width,
                                                    graphics_.row_buffer.data(), kRowBufferSize,
                                                    row_advance);
        if (input.ended()) return;
        if (result == DecodeResult::kBadMinimumCodeSize) AbortView(true, Outcome::kNotShown);
        break;
      }
      case kExtensionIntroducer:
        SkipExtension(input);
        break;
      case kTrailer:
        stream_.done = true;
        break;
      default:
        break;  // also the zero-length sub-block after an image's data
    }
  }
}

}  // namespace gifview
