// The GIF stream from its signature to its trailer: mode choice, palette,
// and each image through the decoder onto the screen.

#include "viewer/viewer.h"

namespace gifview {

void Viewer::NextRow(GraphicsLayer& graphics) {
  if (EscPressed()) AbortView(false, Outcome::kShown);
  std::optional<std::uint16_t> row = row_order_.TakeRow();
  if (row) graphics.WriteRow(*row);
}

void Viewer::DrawPicture(StreamInput& input, GraphicsLayer& graphics) {
  stream_ = GifStream{};

  ReadSignature(input, stream_);
  if (!SignatureAccepted(stream_.signature)) {
    Fail("not a GIF file");
    Beep();
    kit_.Delay(2000);
    AbortView(false, Outcome::kNotShown);
  }
  ReadScreenDescriptor(input, stream_);

  const ColourTableRecord& global = stream_.colour_tables[0];
  const ColourTableRecord& local = stream_.colour_tables[1];
  const ChosenMode& mode = graphics.ChooseGraphicsMode(stream_.logical_width, stream_.logical_height, global.last_index);
  if (mode.mode == kNoMode) {
    const screen::DisplayClass display = kit_.DisplayClass();
    Fail(display == screen::kMcga  ? "adapter MCGA is not supported"
         : display == screen::kPgc ? "adapter PGC is not supported"
                                   : "no graphics mode of the adapter shows it");
    AbortView(true, Outcome::kNotShown);
  }
  if (global.present) graphics.PrepareColours(global);
  graphics.EnterGraphicsMode();
  graphics.LoadPalette(global.last_index);

  const RowAdvance row_advance = [this, &graphics] { NextRow(graphics); };
  while (!stream_.done) {
    std::uint8_t introducer = input.ReadByte();
    if (input.ended()) break;  // cut off before the trailer: as if it had come
    switch (introducer) {
      case kImageIntroducer: {
        ReadImageDescriptor(input, stream_);
        if (input.ended()) return;
        row_order_.BeginImage(stream_.image_top, stream_.image_height, local.interlaced, mode.doubled);
        stream_.active_table = local.present ? 1 : 0;
        graphics.BeginImage(stream_);  // its columns, and its own palette when it has one
        DecodeResult result =
            decoder_->DecodeImage(input, stream_.image_width, graphics.row_buffer(), kRowBufferSize, row_advance);
        if (input.ended()) return;
        if (result == DecodeResult::kBadMinimumCodeSize) AbortView(true, Outcome::kShown);  // shown as far as it went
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
