/*
 * Turns the machine's current picture into a string of terminal control sequences and writes it
 * out at a limited rate. Refresh decides from the display generation, the terminal's size and the
 * time since the last drawing whether a frame is due. Render then fits the picture to cells and
 * either leaves the kitty form to RenderKitty or lets libchafa print sixels or symbols.
 * BeforeModeChange and Redraw clear the drawn and checked flags on which Refresh relies, so that
 * the next picture counts as a first one. The functions at the end gather evidence from the
 * environment and rank it into a graphics form.
 */
#include "platform/present/terminal_presenter.h"

#include "platform/present/png_file.h"

#include <chafa.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace present {

namespace {

// The least time between partial drawings, between size checks while the picture stays the same,
// and before a new mode's first partial picture.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// A write may take only part of the bytes, so the loop goes on with the rest and repeats an
// interrupted call. Any other error, or a result of zero, drops what is left of the frame.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

// Cells count from 0 here but from 1 on the terminal: row 0, column 8 gives "ESC[1;9H".
std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// Half blocks and symbols share one pixel mode; the symbol map built in Render tells them apart.
ChafaPixelMode PixelModeOf(TerminalGraphics graphics) {
  switch (graphics) {
    case TerminalGraphics::kKitty: return CHAFA_PIXEL_MODE_KITTY;
    case TerminalGraphics::kSixel: return CHAFA_PIXEL_MODE_SIXELS;
    default: return CHAFA_PIXEL_MODE_SYMBOLS;
  }
}

// Kitty takes a picture's data in chunks of at most 4096 base64 characters.
constexpr std::size_t kKittyChunk = 4096;

// Three bytes become four digits of six bits each, and a rest of one or two bytes is padded: "M"
// gives "TQ==". The text is added after whatever `out` already holds.
void AppendBase64(std::string_view bytes, std::string* out) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  out->reserve(out->size() + (bytes.size() + 2) / 3 * 4);
  for (; i + 3 <= bytes.size(); i += 3) {
    // Going through uint8_t keeps bytes from 0x80 up from being sign-extended where char is
    // signed; the extra high bits would index past kDigits.
    std::uint32_t v = (std::uint32_t{std::uint8_t(bytes[i])} << 16) | (std::uint32_t{std::uint8_t(bytes[i + 1])} << 8) |
                      std::uint8_t(bytes[i + 2]);
    char quad[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
    out->append(quad, 4);
  }
  if (i < bytes.size()) {
    std::uint32_t v = std::uint32_t{std::uint8_t(bytes[i])} << 16;
    if (i + 1 < bytes.size()) v |= std::uint32_t{std::uint8_t(bytes[i + 1])} << 8;
    char quad[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63], i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=',
                    '='};
    out->append(quad, 4);
  }
}

// The result points into the environment's own string. Testing for '=' after the name keeps TERM
// from matching TERMINFO, and a variable set to nothing gives an empty string, not null.
const char* Variable(char** environment, std::string_view name) {
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (text.size() > name.size() && text.substr(0, name.size()) == name && text[name.size()] == '=') {
      return *entry + name.size() + 1;
    }
  }
  return nullptr;
}

}  // namespace

TerminalPresenter::TerminalPresenter(const pc::Machine& machine, int output_fd, int size_fd,
                                     std::function<TerminalGraphics()> choose_graphics, char** environment)
    : machine_(machine), output_fd_(output_fd), size_fd_(size_fd), choose_graphics_(std::move(choose_graphics)) {
  ChafaTermDb* db = chafa_term_db_get_default();
  // The detected entry belongs to this object until the destructor releases it.
  term_info_ = chafa_term_db_detect(db, environment);
  // Whatever the terminal's entry lacks (a forced pixel form, direct colour)
  // comes from the generic entry; without it nothing would be printed.
  ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
  chafa_term_info_supplement(term_info_, fallback);
  chafa_term_info_unref(fallback);
}

TerminalPresenter::~TerminalPresenter() {
  if (term_info_ != nullptr) chafa_term_info_unref(term_info_);
}

// If the query fails or reports no columns or rows, the defaults of TerminalSize stand. Pixel
// sizes may be zero even on success; CellSizeOf then assumes cells of 10 x 20.
TerminalSize TerminalPresenter::CurrentSize() const {
  TerminalSize size;
  winsize window{};
  if (ioctl(size_fd_, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
    size.columns = window.ws_col;
    size.rows = window.ws_row;
    size.width_pixels = window.ws_xpixel;
    size.height_pixels = window.ws_ypixel;
  }
  return size;
}

// The chooser runs once, at the first Render, and its answer holds for the presenter's lifetime.
TerminalGraphics TerminalPresenter::Graphics() {
  if (!graphics_known_) {
    graphics_ = choose_graphics_();
    graphics_known_ = true;
  }
  return graphics_;
}

// An empty result means that the PNG could not be encoded.
std::string TerminalPresenter::RenderKitty(const pc::MonitorPicture& picture, const CellFit& fit) {
  std::string png;
  std::string error;
  if (!EncodePng(picture, &png, &error)) return {};
  std::string payload;
  AppendBase64(png, &payload);
  // Drop the last frame's image, then send this one: PNG, no replies, the
  // cursor left where it is, scaled into the fitted cells.
  std::string out = "\x1b[?25l\x1b_Ga=d,d=A,q=2\x1b\\" + CursorTo(fit.top, fit.left);
  out.reserve(out.size() + payload.size() + payload.size() / kKittyChunk * 12 + 64);
  std::string_view rest = payload;
  bool first = true;
  // Testing `first` sends one closing chunk even for an empty payload. A payload of 10000
  // characters goes out as 4096, 4096 and 1808, marked m=1, m=1 and m=0.
  while (first || !rest.empty()) {
    std::string_view chunk = rest.substr(0, kKittyChunk);
    rest.remove_prefix(chunk.size());
    out += "\x1b_G";
    if (first) {
      out += "a=T,f=100,q=2,C=1,c=" + std::to_string(fit.columns) + ",r=" + std::to_string(fit.rows) + ",";
    }
    // `rest` has already lost this chunk, so if it is empty this is the last one.
    out += rest.empty() ? "m=0;" : "m=1;";
    out += chunk;
    out += "\x1b\\";
    first = false;
  }
  return out;
}

// Only builds the bytes and writes nothing, so it works without a terminal. The text cursor is
// left hidden.
std::string TerminalPresenter::Render(const pc::MonitorPicture& picture, const TerminalSize& size) {
  TerminalGraphics graphics = Graphics();
  CellSize cell = CellSizeOf(size);
  CellFit fit = FitPicture(size, cell, picture.display_aspect_width, picture.display_aspect_height, graphics);
  if (graphics == TerminalGraphics::kKitty) return RenderKitty(picture, fit);

  // RGBA rows: RGB rows of odd length come out sheared in this library version.
  std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
  // The buffer is a member so that later frames can reuse its memory.
  rgba_.resize(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    rgba_[i * 4 + 0] = picture.rgb[i * 3 + 0];
    rgba_[i * 4 + 1] = picture.rgb[i * 3 + 1];
    rgba_[i * 4 + 2] = picture.rgb[i * 3 + 2];
    rgba_[i * 4 + 3] = 0xFF;
  }

  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, fit.columns, fit.rows);
  // For sixels the cell size also sets the output's resolution: 64 columns of 10 pixels make an
  // image 640 pixels wide.
  chafa_canvas_config_set_cell_geometry(config, cell.width, cell.height);
  // Indexed canvases band in sixel; true colour everywhere.
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_pixel_mode(config, PixelModeOf(graphics));
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  // With space, solid and lower half block, a cell shows two stacked colours, which doubles the
  // vertical resolution.
  if (graphics == TerminalGraphics::kHalfBlocks) {
    chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE |
                                                                       CHAFA_SYMBOL_TAG_SOLID));
    chafa_symbol_map_add_by_range(symbols, 0x2584, 0x2584);  // lower half block only
  } else {
    chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK |
                                                                       CHAFA_SYMBOL_TAG_BORDER |
                                                                       CHAFA_SYMBOL_TAG_SPACE));
    // A wide symbol fills two cells and would upset the column count of its row.
    chafa_symbol_map_remove_by_tags(symbols, CHAFA_SYMBOL_TAG_WIDE);
  }
  chafa_canvas_config_set_symbol_map(config, symbols);
  chafa_symbol_map_unref(symbols);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba_.data(), picture.width,
                               picture.height, picture.width * 4);
  GString* printed = chafa_canvas_print(canvas, term_info_);
  chafa_canvas_unref(canvas);

  std::string out = "\x1b[?25l";  // no text cursor over the picture
  // `text` only views the library's string, which must therefore not be freed before the last use
  // below.
  std::string_view text(printed->str, printed->len);
  if (graphics == TerminalGraphics::kSixel) {
    out += CursorTo(fit.top, fit.left);
    out += text;
  } else {
    // The library joins rows with a bare line feed; each row goes to its
    // own place instead, so that nothing depends on output processing.
    int row = 0;
    // The last row has no line feed, so `end` is npos there and the loop stops after printing it.
    while (!text.empty()) {
      std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      out += CursorTo(fit.top + row, fit.left);
      out += line;
      ++row;
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
  }
  out += "\x1b[0m";
  g_string_free(printed, TRUE);
  return out;
}

void TerminalPresenter::Refresh(bool complete) {
  std::uint64_t generation = machine_.DisplayGeneration();
  auto now = std::chrono::steady_clock::now();
  bool resized = false;
  // A complete picture that was already drawn also ends here, unless the terminal was resized.
  if (checked_ && generation == checked_generation_) {
    // Nothing new to show; a resized terminal gets the picture fitted anew.
    if (!drawn_ || now - last_size_check_ < kRedrawInterval) return;
    last_size_check_ = now;
    TerminalSize size = CurrentSize();
    if (size.columns == drawn_size_.columns && size.rows == drawn_size_.rows &&
        size.width_pixels == drawn_size_.width_pixels && size.height_pixels == drawn_size_.height_pixels) {
      return;
    }
    resized = true;
  }
  // Returning before the generation is recorded keeps the change pending, so a later call can
  // still draw it.
  if (!complete && !resized && drawn_ && now - last_draw_ < redraw_interval_) return;
  // A new mode's first picture also waits for the interval: most pictures
  // are drawn whole before it ends, and then only the whole one is sent.
  if (!complete && !resized && !drawn_ && now - mode_entered_ < kRedrawInterval) return;
  // Recorded before the text mode test below, so that a text screen is not fetched again until its
  // generation changes.
  checked_ = true;
  checked_generation_ = generation;
  pc::MonitorPicture picture = machine_.Monitor();
  if (!picture.graphics || picture.width <= 0 || picture.height <= 0) return;
  TerminalSize size = CurrentSize();
  std::string bytes = Render(picture, size);
  // After a size change the old picture may lie outside the new one.
  if (drawn_ && (size.columns != drawn_size_.columns || size.rows != drawn_size_.rows)) {
    // Put in front of the picture so that clearing and drawing go out together; attributes are
    // reset first so that the screen clears to the default background.
    bytes.insert(0, "\x1b[0m\x1b[2J");
  }
  drawn_ = true;
  drawn_size_ = size;
  last_size_check_ = now;
  WriteAll(output_fd_, bytes);
  // Counted from the end of the drawing, and at least as long as it took:
  // a slow terminal still leaves the viewer half of the time for its rows.
  last_draw_ = std::chrono::steady_clock::now();
  // If a drawing took 300 ms, the next partial one waits 300 ms from its end; after one of 20 ms
  // the wait is 100 ms.
  redraw_interval_ = std::max<std::chrono::steady_clock::duration>(kRedrawInterval, last_draw_ - now);
}

// With both flags cleared, Refresh passes its generation test even though the picture is
// unchanged, and passing true skips the waiting times.
void TerminalPresenter::Redraw() {
  drawn_ = false;
  checked_ = false;
  Refresh(true);
}

void TerminalPresenter::BeforeModeChange(const pc::Machine&) {
  drawn_ = false;
  checked_ = false;
  mode_entered_ = std::chrono::steady_clock::now();
  // Kitty images are kept apart from the text and would stay over the new mode's screen. Before
  // the form is known no image has been sent, so there is nothing to delete.
  if (graphics_known_ && graphics_ == TerminalGraphics::kKitty) WriteAll(output_fd_, "\x1b_Ga=d,d=A,q=2\x1b\\");
}

// The first match wins, so kitty beats sixel when both are known. A setting that does not parse is
// passed over and the evidence decides.
TerminalGraphics ChooseTerminalGraphics(const GraphicsEvidence& evidence) {
  TerminalGraphics graphics = TerminalGraphics::kSymbols;
  if (evidence.override_value != nullptr && ParseTerminalGraphics(evidence.override_value, &graphics)) {
    return graphics;
  }
  if (evidence.inside_multiplexer) return TerminalGraphics::kSymbols;
  if (evidence.environment_kitty || evidence.answered_kitty) return TerminalGraphics::kKitty;
  if (evidence.environment_sixel || evidence.answered_sixel) return TerminalGraphics::kSixel;
  return TerminalGraphics::kSymbols;
}

// The override and the answered fields keep their defaults, for the caller to fill in.
GraphicsEvidence EnvironmentEvidence(char** environment) {
  GraphicsEvidence evidence;
  const char* term = Variable(environment, "TERM");
  std::string_view term_name = term == nullptr ? "" : term;
  evidence.inside_multiplexer = Variable(environment, "TMUX") != nullptr || Variable(environment, "STY") != nullptr ||
                                term_name.substr(0, 4) == "tmux" || term_name.substr(0, 6) == "screen";
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), environment);
  // This entry is asked without the constructor's fallback supplement, which could add sequences
  // the terminal is not known to take.
  evidence.environment_kitty = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
  evidence.environment_sixel = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS);
  chafa_term_info_unref(info);
  return evidence;
}

}  // namespace present
