/*
 * Draws the machine's monitor picture on a terminal as escape sequences. Refresh decides from the
 * display generation, the clock and the terminal's size whether a drawing is due; Render then fits
 * the picture and passes it to the kitty, sixel or symbol renderer, and WriteAll sends the bytes.
 * Only the symbol form works from differences: its remembered sources and cells must match the
 * screen, so Forget has to come before drawing on a screen that was cleared or changed. The
 * functions at the end gather and weigh the evidence for the picture form and colours.
 */
#include "platform/present/terminal_presenter.h"

#include "platform/present/png_file.h"
#include "platform/present/sixel_image.h"

#include <chafa.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace present {

namespace {

// Serves three waits: the least gap between unfinished pictures, the delay before a new mode's
// first one, and the gap between size checks while nothing changes.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// A terminal may take only part of the bytes, so the loop carries on from where the write stopped.
// An interrupted write is tried again; any other failure drops the rest without a report.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

// Cells are counted from 0 here but from 1 in the escape sequence: row 0, column 7 becomes "1;8".
std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// Kitty takes a picture's data in chunks of at most 4096 base64 characters.
constexpr std::size_t kKittyChunk = 4096;

void AppendBase64(std::string_view bytes, std::string* out) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  out->reserve(out->size() + (bytes.size() + 2) / 3 * 4);
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts to uint8_t matter: a char may be signed, and a byte above 127 would otherwise
    // spread its sign over the other two.
    std::uint32_t v = (std::uint32_t{std::uint8_t(bytes[i])} << 16) | (std::uint32_t{std::uint8_t(bytes[i + 1])} << 8) |
                      std::uint8_t(bytes[i + 2]);
    char quad[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
    out->append(quad, 4);
  }
  // One or two bytes are left over. They are padded with zero bits and "=" so the output stays a
  // multiple of four: "Ma" becomes "TWE=".
  if (i < bytes.size()) {
    std::uint32_t v = std::uint32_t{std::uint8_t(bytes[i])} << 16;
    if (i + 1 < bytes.size()) v |= std::uint32_t{std::uint8_t(bytes[i + 1])} << 8;
    char quad[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63], i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=',
                    '='};
    out->append(quad, 4);
  }
}

// Returns a pointer into the environment, not a copy, or null when the variable is not set. A
// variable set to nothing gives an empty string, which callers can tell from null.
const char* Variable(char** environment, std::string_view name) {
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    // The "=" must follow at once, so TERMINFO is not taken for TERM. The size test comes first
    // and keeps that index in range.
    if (text.size() > name.size() && text.substr(0, name.size()) == name && text[name.size()] == '=') {
      return *entry + name.size() + 1;
    }
  }
  return nullptr;
}

}  // namespace

TerminalSize TerminalPresenter::CurrentSize() const {
  TerminalSize size;
  winsize window{};
  // When the query fails or reports no cells, the defaults of 80 x 24 and no pixel size stay, and
  // CellSizeOf then falls back to its own default.
  if (ioctl(size_fd_, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
    size.columns = window.ws_col;
    size.rows = window.ws_row;
    size.width_pixels = window.ws_xpixel;
    size.height_pixels = window.ws_ypixel;
  }
  return size;
}

// The form is chosen on first use and then kept, so all frames are drawn in the same form and
// depth.
const TerminalForm& TerminalPresenter::Form() {
  if (!form_known_) {
    form_ = choose_form_();
    form_known_ = true;
  }
  return form_;
}

std::string TerminalPresenter::RenderKitty(const pc::MonitorPicture& picture, const CellFit& fit) {
  std::string png;
  std::string error;
  // An empty result leaves Refresh with no picture bytes to send.
  if (!EncodePng(picture, &png, &error)) return {};
  std::string payload;
  AppendBase64(png, &payload);
  // Drop the last frame's image, then send this one: PNG, no replies, the
  // cursor left where it is, scaled into the fitted cells.
  std::string out = "\x1b[?25l\x1b_Ga=d,d=A,q=2\x1b\\" + CursorTo(fit.top, fit.left);
  out.reserve(out.size() + payload.size() + payload.size() / kKittyChunk * 12 + 64);
  std::string_view rest = payload;
  bool first = true;
  // Testing `first` makes sure that at least one command goes out. A payload of 10000 characters
  // is sent as 4096, 4096 and 1808, marked m=1, m=1 and m=0; only the first chunk carries the
  // picture's keys.
  while (first || !rest.empty()) {
    std::string_view chunk = rest.substr(0, kKittyChunk);
    rest.remove_prefix(chunk.size());
    out += "\x1b_G";
    if (first) {
      out += "a=T,f=100,q=2,C=1,c=" + std::to_string(fit.columns) + ",r=" + std::to_string(fit.rows) + ",";
    }
    out += rest.empty() ? "m=0;" : "m=1;";
    out += chunk;
    out += "\x1b\\";
    first = false;
  }
  return out;
}

namespace {

// The picture under each cell's parts (and for quarters its eighths),
// sampled at least four times across and down each part, and at least once
// for each of the picture's pixels.
std::vector<CellSource> CellSources(const IndexedPicture& picture, const CellFit& fit, CellParts parts) {
  const bool quarters = parts == CellParts::kQuarters;
  const int parts_across = quarters ? 2 : 1;
  const int across = fit.columns * parts_across;
  const int down = fit.rows * 2;
  // Rounded up, so no pixel is skipped. A 640 x 480 picture on 66 x 25 cells in quarters has 132 x
  // 50 parts; each gets 5 x 10 samples, which makes 660 x 500 samples in all.
  const int per_part_across = std::max(4, (picture.width + across - 1) / across);
  const int per_part_down = std::max(4, (picture.height + down - 1) / down);
  const int per_cell_across = per_part_across * parts_across;
  const int per_cell_down = per_part_down * 2;
  const int samples_across = across * per_part_across;
  const int samples_down = down * per_part_down;
  std::vector<int> source_x(static_cast<std::size_t>(samples_across));
  for (int s = 0; s < samples_across; ++s) {
    // Takes the pixel under the middle of each sample. With 660 samples over 640 pixels the last
    // is 1319 * 640 / 1320 = 639, so the index never reaches the width. The 64-bit product avoids
    // overflow.
    source_x[static_cast<std::size_t>(s)] =
        static_cast<int>((std::int64_t{2} * s + 1) * picture.width / (2 * std::int64_t{samples_across}));
  }
  std::vector<CellSource> sources(static_cast<std::size_t>(fit.columns) * fit.rows);
  auto add = [](PartSum& sum, const std::uint8_t* colour) {
    ++sum.count;
    sum.sum[0] += colour[0];
    sum.sum[1] += colour[1];
    sum.sum[2] += colour[2];
  };
  for (int s = 0; s < samples_down; ++s) {
    int y = static_cast<int>((std::int64_t{2} * s + 1) * picture.height / (2 * std::int64_t{samples_down}));
    const std::uint8_t* row = picture.indices.data() + static_cast<std::size_t>(y) * picture.width;
    CellSource* cells = sources.data() + static_cast<std::size_t>(s / per_cell_down) * fit.columns;
    // Parts are numbered row by row: the upper half starts at 0, the lower at 2 for quarters or 1
    // for halves.
    int part_base = (s % per_cell_down) / per_part_down * parts_across;
    // Eighths are taken from the sample's place in the cell: with 20 samples down, sample 13 falls
    // in eighth 5.
    auto row_eighth = static_cast<std::size_t>((s % per_cell_down) * 8 / per_cell_down);
    for (int t = 0; t < samples_across; ++t) {
      CellSource& cell = cells[t / per_cell_across];
      int in_cell = t % per_cell_across;
      const std::uint8_t* colour = picture.palette.data() + std::size_t{row[source_x[static_cast<std::size_t>(t)]]} * 3;
      add(cell.parts[static_cast<std::size_t>(part_base + in_cell / per_part_across)], colour);
      if (quarters) {
        add(cell.rows[row_eighth], colour);
        add(cell.columns[static_cast<std::size_t>(in_cell * 8 / per_cell_across)], colour);
      }
    }
  }
  return sources;
}

// No PC mode shows more than 256 colours; a picture that has more is shown
// in the 216 colours of six levels of red, green and blue.
void IndexByColourCube(const pc::MonitorPicture& picture, IndexedPicture* indexed) {
  // Rounds to the nearest of the six levels, which lie 51 apart: 127 gives 2 and 128 gives 3.
  auto level = [](std::uint8_t value) { return (value * 5 + 127) / 255; };
  indexed->width = picture.width;
  indexed->height = picture.height;
  indexed->palette.resize(216 * 3);
  for (int i = 0; i < 216; ++i) {
    indexed->palette[static_cast<std::size_t>(i) * 3] = static_cast<std::uint8_t>(i / 36 * 51);
    indexed->palette[static_cast<std::size_t>(i) * 3 + 1] = static_cast<std::uint8_t>(i / 6 % 6 * 51);
    indexed->palette[static_cast<std::size_t>(i) * 3 + 2] = static_cast<std::uint8_t>(i % 6 * 51);
  }
  std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
  indexed->indices.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = &picture.rgb[i * 3];
    // Must use the same order as the palette above. 255, 128, 0 gives 5 * 36 + 3 * 6 = 198, whose
    // entry is 255, 153, 0. The highest index, 215, fits a byte.
    indexed->indices[i] = static_cast<std::uint8_t>(level(p[0]) * 36 + level(p[1]) * 6 + level(p[2]));
  }
}

}  // namespace

// The image fills the fitted cells exactly: 64 x 24 cells of 10 x 20 make 640 x 480 pixels. It is
// sent whole each time.
std::string TerminalPresenter::RenderSixels(const IndexedPicture& picture, const CellFit& fit,
                                            const CellSize& cell) {
  // Whole pixels at the cells' own size, a colour register for each of the
  // picture's colours: the library's sixels smooth and add colours.
  return "\x1b[?25l" + CursorTo(fit.top, fit.left) +
         SixelImage(picture, fit.columns * cell.width, fit.rows * cell.height);
}

std::string TerminalPresenter::RenderSymbols(const IndexedPicture& picture, const CellFit& fit) {
  const TerminalForm& form = Form();
  CellChoice choice;
  choice.depth = form.depth;
  choice.parts = form.graphics == TerminalGraphics::kHalfBlocks ? CellParts::kHalves : CellParts::kQuarters;
  choice.repeat = form.repeat;
  choice.byte_weight = ByteWeight(form.depth);
  choice.colours = DepthColours(form.depth, picture.palette);
  std::vector<CellSource> sources = CellSources(picture, fit, choice.parts);
  // Only the cells whose picture changed are chosen anew; the others keep
  // what the terminal shows of them.
  bool whole = shown_sources_.size() != sources.size() || shown_fit_.columns != fit.columns ||
               shown_fit_.rows != fit.rows || shown_fit_.left != fit.left || shown_fit_.top != fit.top;
  // After a new fit or a Forget the old cells mean nothing, so all are reset and chosen again.
  // Equal sizes are also what makes the index into shown_sources_ below valid.
  if (whole) shown_cells_.assign(sources.size(), TerminalCell{});
  std::vector<const CellSource*> changed;
  std::vector<std::size_t> places;
  std::vector<bool> follows;
  const auto columns = static_cast<std::size_t>(fit.columns);
  for (std::size_t at = 0; at < sources.size(); ++at) {
    if (!whole && sources[at] == shown_sources_[at]) continue;
    // True when the cell stands directly right of the previous changed one in the same row. With
    // 66 columns, cell 66 does not follow cell 65, because it starts a new row.
    follows.push_back(!places.empty() && places.back() + 1 == at && at % columns != 0);
    changed.push_back(&sources[at]);
    places.push_back(at);
  }
  // `changed` points into `sources`, so the choice is made before that vector is handed over as
  // the base for the next comparison.
  std::vector<TerminalCell> chosen = ChooseCells(changed, follows, choice);
  for (std::size_t i = 0; i < places.size(); ++i) shown_cells_[places[i]] = chosen[i];
  shown_sources_ = std::move(sources);
  shown_fit_ = fit;
  CellFrame frame;
  frame.fit = fit;
  frame.depth = form.depth;
  frame.repeat = form.repeat;
  // The frame holds all cells, not only the changed ones.
  frame.cells = shown_cells_;
  std::string out = "\x1b[?25l";
  out += cells_.Print(frame);
  out += "\x1b[0m";
  return out;
}

void TerminalPresenter::Forget() {
  cells_.Forget();
  // An empty list differs in size from any real frame, so the next RenderSymbols chooses every
  // cell anew.
  shown_sources_.clear();
}

std::string TerminalPresenter::Render(const pc::MonitorPicture& picture, const TerminalSize& size) {
  TerminalGraphics graphics = Form().graphics;
  CellSize cell = CellSizeOf(size);
  CellFit fit = FitPicture(size, cell, picture.display_aspect_width, picture.display_aspect_height, graphics);
  if (graphics == TerminalGraphics::kKitty) {
    // Kitty gets full RGB pixels, so a tint has to be applied to a copy of the picture; white
    // needs none. The other two forms tint only the palette.
    if (tint_ == MonitorTint::kWhite) return RenderKitty(picture, fit);
    pc::MonitorPicture tinted = picture;
    TintPicture(tint_, &tinted);
    return RenderKitty(tinted, fit);
  }
  IndexedPicture indexed;
  if (!IndexPicture(picture, &indexed)) IndexByColourCube(picture, &indexed);
  TintColours(tint_, indexed.palette.data(), indexed.palette.size() / 3);
  if (graphics == TerminalGraphics::kSixel) return RenderSixels(indexed, fit, cell);
  return RenderSymbols(indexed, fit);
}

void TerminalPresenter::Refresh(bool complete) {
  std::uint64_t generation = machine_.DisplayGeneration();
  auto now = std::chrono::steady_clock::now();
  bool resized = false;
  // The same generation means the picture is unchanged, even when `complete` is set. Only a new
  // terminal size can then cause a drawing, and it is asked for at most once per interval.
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
  // Returning here leaves checked_generation_ as it was, so the change is still seen as new by a
  // later call and is not lost.
  if (!complete && !resized && drawn_ && now - last_draw_ < redraw_interval_) return;
  // A new mode's first picture also waits for the interval: most pictures
  // are drawn whole before it ends, and then only the whole one is sent.
  if (!complete && !resized && !drawn_ && now - mode_entered_ < kRedrawInterval) return;
  // Recorded even when the picture turns out not to be graphics, so an unchanged text screen is
  // not fetched again at each call.
  checked_ = true;
  checked_generation_ = generation;
  pc::MonitorPicture picture = machine_.Monitor();
  if (!picture.graphics || picture.width <= 0 || picture.height <= 0) return;
  TerminalSize size = CurrentSize();
  // After a size change the old picture may lie outside the new one.
  bool clear = drawn_ && (size.columns != drawn_size_.columns || size.rows != drawn_size_.rows);
  // Comes before Render, because the symbol renderer would otherwise leave out cells that the
  // clearing is about to wipe.
  if (clear) Forget();
  std::string bytes = Render(picture, size);
  // Put in front of the picture, and with the attributes reset first, since many terminals clear
  // with the current background colour.
  if (clear) bytes.insert(0, "\x1b[0m\x1b[2J");
  drawn_ = true;
  drawn_size_ = size;
  last_size_check_ = now;
  WriteAll(output_fd_, bytes);
  // Counted from the end of the drawing, and at least as long as it took:
  // a slow terminal still leaves the viewer half of the time for its rows.
  last_draw_ = std::chrono::steady_clock::now();
  // If a drawing took 250 ms, the next unfinished picture waits at least 250 ms after its end.
  // Complete pictures do not wait.
  redraw_interval_ = std::max<std::chrono::steady_clock::duration>(kRedrawInterval, last_draw_ - now);
}

// Clearing `checked_` gets past the test for an unchanged generation, and passing true skips the
// waits. The screen is not erased first, as `drawn_` is false.
void TerminalPresenter::Redraw() {
  Forget();
  drawn_ = false;
  checked_ = false;
  Refresh(true);
}

// Starts the wait for the new mode's first picture and drops all memory of the old one.
void TerminalPresenter::BeforeModeChange(const pc::Machine&) {
  drawn_ = false;
  checked_ = false;
  mode_entered_ = std::chrono::steady_clock::now();
  Forget();
  // Asks form_known_ and not Form(), so a mode change before the first drawing does not force the
  // choice.
  if (form_known_ && form_.graphics == TerminalGraphics::kKitty) WriteAll(output_fd_, "\x1b_Ga=d,d=A,q=2\x1b\\");
}

// Takes one form word and one depth word at most, in either order, with a single comma or space
// between: "sixel,256" and "256 sixel" mean the same. A repeated kind, an unknown word or an empty
// one fails, and then neither output is touched.
bool ParseTerminalSetting(std::string_view value, std::optional<TerminalGraphics>* graphics,
                          std::optional<ColourDepth>* depth) {
  std::optional<TerminalGraphics> form_word;
  std::optional<ColourDepth> depth_word;
  for (bool last = false; !last;) {
    std::size_t end = value.find_first_of(", ");
    // At the last word `end` is npos, and substr takes all that is left.
    std::string_view word = value.substr(0, end);
    last = end == std::string_view::npos;
    if (!last) value.remove_prefix(end + 1);
    TerminalGraphics form{};
    ColourDepth colours{};
    if (!form_word && ParseTerminalGraphics(word, &form)) {
      form_word = form;
    } else if (!depth_word && ParseColourDepth(word, &colours)) {
      depth_word = colours;
    } else {
      return false;
    }
  }
  *graphics = form_word;
  *depth = depth_word;
  return true;
}

TerminalGraphics ChooseTerminalGraphics(const GraphicsEvidence& evidence) {
  std::optional<TerminalGraphics> forced;
  std::optional<ColourDepth> colours;
  // A setting that names only a depth, such as "256", leaves the form open, and the evidence below
  // decides; so does one that cannot be read.
  if (evidence.override_value != nullptr && ParseTerminalSetting(evidence.override_value, &forced, &colours) &&
      forced) {
    return *forced;
  }
  // Stands before the kitty and sixel tests, so inside a multiplexer symbols are used whatever the
  // terminal itself can draw.
  if (evidence.inside_multiplexer) return TerminalGraphics::kSymbols;
  if (evidence.environment_kitty || evidence.answered_kitty) return TerminalGraphics::kKitty;
  if (evidence.environment_sixel || evidence.answered_sixel) return TerminalGraphics::kSixel;
  return TerminalGraphics::kSymbols;
}

// Fills only what the environment tells; the user's setting and the terminal's own answer keep
// their "not known" defaults.
ColourEvidence EnvironmentColourEvidence(char** environment) {
  ColourEvidence evidence;
  const char* colorterm = Variable(environment, "COLORTERM");
  // A std::string must not be assigned a null pointer, so an unset variable leaves the string
  // empty.
  if (colorterm != nullptr) evidence.colorterm = colorterm;
  TerminfoColours(Variable(environment, "TERM"), &evidence.terminfo_colours, &evidence.terminfo_direct,
                  &evidence.terminfo_repeat);
  return evidence;
}

GraphicsEvidence EnvironmentEvidence(char** environment) {
  GraphicsEvidence evidence;
  const char* term = Variable(environment, "TERM");
  std::string_view term_name = term == nullptr ? "" : term;
  // Either variable counts by being set, whatever its value. The TERM prefixes also catch longer
  // names such as "tmux-256color"; substr accepts names shorter than the prefix.
  evidence.inside_multiplexer = Variable(environment, "TMUX") != nullptr || Variable(environment, "STY") != nullptr ||
                                term_name.substr(0, 4) == "tmux" || term_name.substr(0, 6) == "screen";
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), environment);
  evidence.environment_kitty = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
  evidence.environment_sixel = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS);
  // The detected entry is a reference this function owns, so it is released once both questions
  // are answered.
  chafa_term_info_unref(info);
  return evidence;
}

}  // namespace present
