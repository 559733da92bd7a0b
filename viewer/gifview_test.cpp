// gifview run as a user runs it: command line, environment, keys on
// standard input, the picture as a PNG file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "testkit/png_reader.h"
#include "testkit/private_root.h"
#include "testkit/testkit.h"
#include "viewer/test_support.h"

namespace gifview {
namespace {

using testing::BuildGif;
using testing::GifRecipe;

// 8 x 4, four colours (black, dark grey, light grey, white), rows 0 1 2 3.
std::string Stripes() {
  GifRecipe recipe;
  recipe.screen_width = recipe.width = 8;
  recipe.screen_height = recipe.height = 4;
  std::vector<std::uint8_t> pixels;
  // Row y holds colour index y throughout, so a single pixel is enough to tell which row was
  // drawn.
  for (int y = 0; y < 4; ++y) pixels.insert(pixels.end(), 8, static_cast<std::uint8_t>(y));
  recipe.codes = testing::EncodeLzw(pixels, 2);
  return testing::ToString(BuildGif(recipe));
}

// The base environment of a run; Check adds its own variables to the returned map.
std::map<std::string, std::optional<std::string>> Environment(const std::string& adapter,
                                                              const std::string& output) {
  return {{"GIFVIEW_ADAPTER", adapter}, {"GIFVIEW_OUTPUT", output}};
}

// A picture of width x height in colour 1 of a two-colour table.
std::string Plain(int width, int height) {
  GifRecipe recipe;
  recipe.screen_width = recipe.width = width;
  recipe.screen_height = recipe.height = height;
  recipe.colours = 4;
  recipe.codes = testing::EncodeLzw(std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 1), 2);
  return testing::ToString(BuildGif(recipe));
}

// The minimum code size follows the signature (6 bytes), the screen descriptor (7), a table of
// four colours (12) and the image descriptor with its introducer (10), which puts it at offset 35.
// The sum holds only while Stripes() has a four-colour global table and no local one.
std::string BadCodeSize() {
  std::string bytes = Stripes();
  bytes[6 + 7 + 12 + 10] = 9;  // minimum code size 9
  return bytes;
}

struct PngSize {
  int width = 0, height = 0;  // 0 x 0: no PNG is written
};

// One run: files in a fresh directory, a command line (through the shell
// when `shell` is set, $GIFVIEW standing for the program), what it prints,
// its exit code and the PNG it leaves. No other file may be left behind.
struct RunCase {
  explicit RunCase(std::string case_name) : name(std::move(case_name)) {}
  // Each setter returns the case itself, so a table entry can be written as one chain. The chain
  // ends in a reference to a temporary, which is copied into the array before the temporary goes
  // away.
  RunCase& Files(std::map<std::string, std::string> v) { files = std::move(v); return *this; }
  RunCase& Args(std::vector<std::string> v) { arguments = std::move(v); return *this; }
  RunCase& Shell(std::string v) { shell = std::move(v); return *this; }
  RunCase& Adapter(std::string v) { adapter = std::move(v); return *this; }
  RunCase& Output(std::string v) { output = std::move(v); return *this; }
  RunCase& Stdout(std::string v) { expected_stdout = std::move(v); return *this; }
  RunCase& Exit(int v) { expected_exit_code = v; return *this; }
  RunCase& Png(int width, int height) { png = {width, height}; return *this; }
  RunCase& Stderr(std::string v) { expected_stderr = std::move(v); return *this; }
  RunCase& SizeLimit(long long v) { file_size_limit = v; return *this; }
  RunCase& Fault(std::string v) { fault = std::move(v); return *this; }

  std::string name;
  std::map<std::string, std::string> files;
  std::vector<std::string> arguments;
  std::string shell;
  // A case that sets nothing more runs on a VGA with out.png as output and expects exit code 0,
  // nothing on standard output or standard error, and no PNG.
  std::string adapter = "vga";
  std::string output = "out.png";
  std::string expected_stdout;
  int expected_exit_code = 0;
  PngSize png;
  std::string expected_stderr;
  long long file_size_limit = 0;
  std::string fault;  // TELVO_FAULT: platform/dos calls made to fail
};

// Runs one case in a directory of its own, which is what lets many cases run at the same time. It
// compares the output streams and the exit code first, then what the run left on disk.
void Check(const RunCase& c) {
  SCOPED_TRACE(c.name);
  testkit::TempDir dir;
  for (const auto& [name, bytes] : c.files) testkit::WriteFile(dir / name, bytes);
  testkit::RunOptions options;
  options.working_directory = dir.path();
  options.environment = Environment(c.adapter, c.output);
  // Shell cases start the program as "$GIFVIEW", so its path needs no quoting inside their command
  // text.
  options.environment["GIFVIEW"] = GIFVIEW_BIN;
  options.file_size_limit = c.file_size_limit;
  if (!c.fault.empty()) options.environment["TELVO_FAULT"] = c.fault;
  // With a shell command the arguments of the case are not used; the command has to name the
  // picture itself. It also decides where standard input and output go.
  testkit::RunResult result = c.shell.empty() ? testkit::Run(GIFVIEW_BIN, c.arguments, options)
                                              : testkit::Run("/bin/sh", {"-c", c.shell}, options);
  EXPECT_EQ(testkit::Printable(result.stdout_bytes), testkit::Printable(c.expected_stdout));
  EXPECT_EQ(result.exit_code, c.expected_exit_code) << result.stderr_bytes;
  EXPECT_EQ(result.stderr_bytes, c.expected_stderr);
  std::map<std::string, std::string> left = testkit::ReadTree(dir.path());
  // When no PNG is expected, out.png may exist only if the case put it there beforehand.
  if (c.png.width == 0) {
    EXPECT_EQ(left.count("out.png"), c.files.count("out.png"));
  } else {
    std::optional<testkit::PngImage> png = testkit::ReadPngFile(dir / "out.png");
    // A fatal assertion, because the lines below dereference the image. It returns from Check, so
    // the remaining checks of this case are skipped.
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, c.png.width);
    EXPECT_EQ(png->height, c.png.height);
  }
  // A file that was there before a failed write must keep its old bytes, not merely its name.
  if (c.files.count("out.png") && c.png.width == 0) {
    EXPECT_EQ(left["out.png"], c.files.at("out.png"));
  }
  // Catches temporary files: only the input files and out.png may remain.
  for (const auto& [name, bytes] : left) {
    EXPECT_TRUE(c.files.count(name) || name == "out.png") << "left behind: " << name;
  }
}

TEST(GifviewTest, CommandLineFilesAndExitStatus) {
  const std::string kNotFound = "Specified file not found\r\n";
  const RunCase cases[] = {
      RunCase("no parameters"),
      RunCase("only switches").Files({{"PIC.GIF", Stripes()}}).Args({"/d", "-x"}),
      RunCase("missing file").Args({"NOPE"}).Stdout(kNotFound).Exit(1).Stderr("gifview: NOPE.GIF: no such file\n"),
      RunCase("a name is shown safely, also redirected")
          .Args({"a\x1B[2J\xE9"})
          .Stdout(kNotFound)
          .Exit(1)
          .Stderr("gifview: a\\x1B[2J\\xE9.GIF: no such file\n"),
      RunCase("a message that cannot be written is a failure")
          .Shell("exec \"$GIFVIEW\" NOPE </dev/null >/dev/full")
          .Exit(1)
          .Stderr("gifview: NOPE.GIF: no such file\ngifview: cannot write standard output: No space left on device\n"),
      RunCase("a directory is no file")
          .Files({{"DIR.GIF/x", ""}})
          .Args({"dir"})
          .Stdout(kNotFound)
          .Exit(1)
          .Stderr("gifview: dir.GIF: is a folder\n"),
      RunCase("a link to nothing is no file")
          .Shell("ln -s NOWHERE.GIF LINK.GIF && exec \"$GIFVIEW\" link </dev/null")
          .Stdout(kNotFound)
          .Exit(1)
          .Stderr("gifview: link.GIF: no such file\n"),
      RunCase("a word of one / that names no file is a switch").Args({"/nonexistent-picture"}),
      RunCase("rejected signature")
          .Files({{"BAD.GIF", "GIF89A" + Stripes().substr(6)}})
          .Args({"bad"})
          .Exit(1)
          .Stderr("gifview: bad.GIF: not a GIF file\n"),
      RunCase("an empty file").Files({{"EMPTY.GIF", ""}}).Args({"empty"}).Exit(1).Stderr("gifview: empty.GIF: not a GIF file\n"),
      RunCase("the picture cannot be opened")
          .Files({{"PIC.GIF", Stripes()}})
          .Args({"PIC"})
          .Fault("open:1:eio")
          .Exit(1)
          .Stderr("gifview: PIC.GIF: cannot be read\n"),
      RunCase("read error")
          .Files({{"PIC.GIF", Stripes()}})
          .Args({"PIC"})
          .Fault("read:1:eio")
          .Exit(1)
          .Stderr("gifview: PIC.GIF: cannot be read\n"),
      RunCase("unusable display")
          .Files({{"PIC.GIF", Stripes()}})
          .Args({"pic"})
          .Adapter("mcga")
          .Stdout("** Unsupported video system detected **\r\n")
          .Exit(1)
          .Stderr("gifview: pic.GIF: adapter MCGA is not supported\n"),
      RunCase("a VESA BIOS without mode 100h has no mode for 640 x 400")
          .Files({{"PIC.GIF", Plain(640, 400)}})
          .Args({"PIC"})
          .Adapter("vesa:101,103")
          .Exit(1)
          .Stderr("gifview: PIC.GIF: no graphics mode of the adapter shows it\n"),
      RunCase("broken raster data: shown as far as it goes").Files({{"PIC.GIF", BadCodeSize()}}).Args({"pic"}).Png(320, 200),
      RunCase("shown").Files({{"PIC.GIF", Stripes()}}).Args({"PIC"}).Png(320, 200),
      RunCase("shown with no output").Files({{"PIC.GIF", Stripes()}}).Args({"PIC"}).Output("none"),
      RunCase("cut off before its trailer").Files({{"PIC.GIF", Stripes().substr(0, 40)}}).Args({"PIC"}).Png(320, 200),
      RunCase("Esc while drawing")
          .Files({{"PIC.GIF", Stripes()}, {"keys", "\x1b"}})
          .Shell("exec \"$GIFVIEW\" PIC <keys")
          .Png(320, 200),
      RunCase("two names: the second is shown; found without regard to case")
          .Files({{"pic.gif", Stripes()}})
          .Args({"NOPE", "PIC"})
          .Png(320, 200),
      RunCase("a picture its owner may not write is shown")
          .Files({{"PIC.GIF", Stripes()}})
          .Shell("chmod 444 PIC.GIF && exec \"$GIFVIEW\" PIC </dev/null")
          .Png(320, 200),
      RunCase("the super-VGA probe finds the VESA BIOS")
          .Files({{"BIG.GIF", Plain(800, 600)}})
          .Args({"big"})
          .Adapter("vesa")
          .Png(800, 600),
      RunCase("/X skips the probe").Files({{"BIG.GIF", Plain(800, 600)}}).Args({"/X", "big"}).Adapter("vesa").Png(640, 480),
      RunCase("a PNG that cannot be written: the old one stays, no temporary is left")
          .Files({{"PIC.GIF", Stripes()}, {"out.png", "old picture"}})
          .Args({"PIC"})
          .Exit(1)
          .Stderr("Cannot write out.png: No space left on device\n")
          .SizeLimit(100),
  };
  // The tones and pauses take most of each run: run the cases side by side.
  std::vector<std::future<void>> runs;
  for (const RunCase& c : cases) runs.push_back(std::async(std::launch::async, [&c] { Check(c); }));
  for (std::future<void>& run : runs) run.get();
}

// /D is the program's own switch even where the root folder holds D.GIF;
// another word of one / still shows the picture of that name there, which
// shows the run saw those files.
TEST(GifviewTest, OwnSwitchWhateverTheRootFolderHolds) {
  struct Row {
    std::string word;
    bool shown;
  } rows[] = {{"/D", false}, {"/d", false}, {"/Double", false}, {"/X", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    testkit::TempDir dir;
    testkit::RunOptions options;
    options.working_directory = dir.path();
    options.environment = Environment("vga", "out.png");
    std::string why;
    std::optional<testkit::RunResult> result = testkit::RunWithPrivateRoot(
        GIFVIEW_BIN, {row.word}, options, {{"D.GIF", Stripes()}, {"DOUBLE.GIF", Stripes()}, {"X.GIF", Stripes()}},
        &why);
    if (!result) GTEST_SKIP() << why;
    EXPECT_EQ(result->stdout_bytes, "");
    EXPECT_EQ(result->exit_code, 0) << result->stderr_bytes;
    std::optional<testkit::PngImage> png = testkit::ReadPngFile(dir / "out.png");
    EXPECT_EQ(png.has_value(), row.shown);
    if (png) {
      EXPECT_EQ(png->width, 320);
    }
  }
}

// A path of any length is used whole; an absolute path is no switch, and
// the probe still runs for it.
TEST(GifviewTest, LongAbsolutePathIsShownWhole) {
  testkit::TempDir dir;
  std::string folder = dir.path();
  // Each pass adds 26 characters, so a 40-character start grows to 66, 92 and then 118.
  // create_directory makes one level at a time, which is why it is called in every pass.
  while (folder.size() < 100) {
    folder += "/a-folder-with-a-long-name";
    std::filesystem::create_directory(folder);
  }
  testkit::WriteFile(folder + "/picture.gif", Plain(800, 600));
  // Typed in capitals and without the extension, while the file is picture.gif, so the lookup by
  // case and extension is tested on a long path as well.
  const std::string typed = folder + "/PICTURE";
  ASSERT_GT(typed.size(), 100u);
  testkit::RunOptions options;
  options.working_directory = dir.path();
  options.environment = Environment("vesa", "out.png");
  testkit::RunResult result = testkit::Run(GIFVIEW_BIN, {typed}, options);
  EXPECT_EQ(result.stdout_bytes, "");
  EXPECT_EQ(result.exit_code, 0);
  std::optional<testkit::PngImage> png = testkit::ReadPngFile(dir / "out.png");
  ASSERT_TRUE(png);
  // The same picture comes out as 640 x 480 when the probe is skipped, so this size shows that the
  // leading slash was not taken for a switch.
  EXPECT_EQ(png->width, 800);
  EXPECT_EQ(png->height, 600);
}

// GIFVIEW_OUTPUT is a Linux path, used as typed: another spelling of an
// existing file is another file, and a backslash is part of the name. Only
// the picture's own name is found without regard to case.
TEST(GifviewTest, TheOutputPathIsUsedAsTyped) {
  for (const char* typed : {"VGA.png", "sub\\vga.png"}) {
    SCOPED_TRACE(typed);
    testkit::TempDir dir;
    testkit::WriteFile(dir / "pic.gif", Stripes());
    testkit::WriteFile(dir / "vga.png", "an older picture");
    std::filesystem::create_directory(dir / "sub");
    testkit::WriteFile(dir / "sub/vga.png", "another older picture");
    testkit::RunOptions options;
    options.working_directory = dir.path();
    options.environment = Environment("vga", typed);
    testkit::RunResult result = testkit::Run(GIFVIEW_BIN, {"PIC"}, options);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_bytes;
    EXPECT_EQ(testkit::ReadFile(dir / "vga.png"), "an older picture");
    EXPECT_EQ(testkit::ReadFile(dir / "sub/vga.png"), "another older picture");
    std::optional<testkit::PngImage> png = testkit::ReadPngFile(dir / typed);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 320);
  }
}

// GIFVIEW_MONITOR tints what a monochrome monitor shows: each level of the
// white picture becomes that share of the phosphor's full colour. A
// colour monitor shows its colours whatever the setting.
TEST(GifviewTest, MonochromeMonitorsShowTheirPhosphorsTint) {
  struct Tint {
    const char* name;
    int full[3];
  };
  const Tint tints[] = {{"green", {0x33, 0xFF, 0x33}}, {"AMBER", {0xFF, 0xB0, 0x00}}, {"white", {0, 0, 0}}};
  std::filesystem::path sample = std::filesystem::path(testkit::SourceDir()) / "examples" / "SUNSET.GIF";
  auto run = [&](const testkit::TempDir& dir, const std::string& adapter, const std::string& tint) {
    testkit::RunOptions options;
    options.working_directory = dir.path();
    options.environment = Environment(adapter, "out.png");
    if (!tint.empty()) options.environment["GIFVIEW_MONITOR"] = tint;
    std::filesystem::remove(dir / "out.png");
    testkit::RunResult result = testkit::Run(GIFVIEW_BIN, {sample.string()}, options);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_bytes;
    return testkit::ReadPngFile(dir / "out.png");
  };
  for (const char* adapter : {"hercules", "hercules-plus", "ega-mono"}) {
    SCOPED_TRACE(adapter);
    testkit::TempDir dir;
    std::optional<testkit::PngImage> white = run(dir, adapter, "");
    ASSERT_TRUE(white);
    for (const Tint& tint : tints) {
      SCOPED_TRACE(tint.name);
      std::optional<testkit::PngImage> tinted = run(dir, adapter, tint.name);
      ASSERT_TRUE(tinted);
      ASSERT_EQ(tinted->rgb.size(), white->rgb.size());
      if (tint.full[0] == 0) {  // white: the picture as the board gives it
        EXPECT_TRUE(tinted->rgb == white->rgb);
        continue;
      }
      std::vector<std::uint8_t> expected(white->rgb.size());
      for (std::size_t i = 0; i < white->rgb.size(); i += 3) {
        // The brightest channel is the level (the boards give grey levels).
        int level = std::max({white->rgb[i], white->rgb[i + 1], white->rgb[i + 2]});
        for (int c = 0; c < 3; ++c) expected[i + c] = static_cast<std::uint8_t>((tint.full[c] * level + 127) / 255);
      }
      EXPECT_TRUE(tinted->rgb == expected);
    }
  }
  for (const char* adapter : {"vga", "incolor", "cga"}) {
    SCOPED_TRACE(adapter);
    testkit::TempDir dir;
    std::optional<testkit::PngImage> plain = run(dir, adapter, "");
    std::optional<testkit::PngImage> amber = run(dir, adapter, "amber");
    ASSERT_TRUE(plain && amber);
    EXPECT_TRUE(plain->rgb == amber->rgb);
  }
  testkit::TempDir dir;
  testkit::RunOptions options;
  options.working_directory = dir.path();
  options.environment = Environment("hercules", "out.png");
  options.environment["GIFVIEW_MONITOR"] = "blue";
  testkit::RunResult result = testkit::Run(GIFVIEW_BIN, {sample.string()}, options);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.stderr_bytes, "GIFVIEW_MONITOR must be white, green or amber, not \"blue\"\n");
  EXPECT_FALSE(testkit::ReadFile(dir / "out.png"));
}

TEST(GifviewTest, UnknownAdapterNamesTheAcceptedOnes) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "PIC.GIF", Stripes());
  testkit::RunOptions options;
  options.working_directory = dir.path();
  options.environment = Environment("vga9000", "out.png");
  testkit::RunResult result = testkit::Run(GIFVIEW_BIN, {"PIC"}, options);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.stdout_bytes, "");
  EXPECT_NE(result.stderr_bytes.find("vga9000"), std::string::npos) << result.stderr_bytes;
  EXPECT_NE(result.stderr_bytes.find("hercules"), std::string::npos) << result.stderr_bytes;
  // The rejected name and the accepted ones must share a single line of standard error.
  EXPECT_EQ(std::count(result.stderr_bytes.begin(), result.stderr_bytes.end(), '\n'), 1);
  EXPECT_FALSE(testkit::ReadFile(dir / "out.png"));
}

// The terminal-picture library (and glib and pcre2 with it) and SDL2 are
// loaded only for the output that needs them.
TEST(GifviewTest, PngOutputLoadsNeitherTheTerminalNorTheWindowLibraries) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "PIC.GIF", Stripes());
  testkit::RunOptions options;
  options.working_directory = dir.path();
  options.environment = Environment("vga", "out.png");
  options.environment["LD_DEBUG"] = "libs";
  testkit::RunResult result = testkit::Run(GIFVIEW_BIN, {"PIC"}, options);
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_NE(result.stderr_bytes.find("libpng16"), std::string::npos) << "no loader report";
  for (const char* library : {"libchafa", "libglib", "libpcre2", "libtinfo", "libSDL2", "gifview-terminal"}) {
    EXPECT_EQ(result.stderr_bytes.find(library), std::string::npos) << library;
  }
  EXPECT_TRUE(testkit::ReadPngFile(dir / "out.png"));
}

// The terminal picture module is loaded from beside the program's own
// folder, where the program really is: a link to it in a folder that offers
// a module of its own does not bring that one in. The colours come from the
// terminal's terminfo entry, read by the module: 256 for xterm-256color.
TEST(GifviewTest, TheTerminalModuleComesFromBesideTheProgramItself) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to run gifview on a terminal";
  testkit::TempDir dir;
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::create_directories(dir / "lib/telvo-tools");
  testkit::WriteFile(dir / "lib/telvo-tools/gifview-terminal.so", "not a module");
  std::filesystem::create_symlink(GIFVIEW_BIN, dir / "bin/gifview");
  testkit::WriteFile(dir / "PIC.GIF", Stripes());
  testkit::RunOptions options;
  options.working_directory = dir.path();
  options.environment = Environment("vga", "terminal");
  options.environment["GIFVIEW_TERMINAL"] = "symbols";
  options.environment["TERM"] = "xterm-256color";
  options.environment["COLORTERM"] = std::nullopt;
  testkit::RunResult result =
      testkit::Run("/usr/bin/script", {"-qfec", dir / "bin/gifview" + " PIC < /dev/null", "/dev/null"}, options);
  EXPECT_EQ(result.exit_code, 0) << result.stdout_bytes;
  EXPECT_EQ(result.stdout_bytes.find("cannot be loaded"), std::string::npos) << result.stdout_bytes;
  EXPECT_NE(result.stdout_bytes.find("\x1b[38;5;"), std::string::npos) << "no picture drawn";
}

// The picture on a VGA in mode 13h: each colour shifted to 6 bits and widened.
TEST(GifviewTest, PictureToPngAndKeysThatEndTheWait) {
  // The strings cover no further key, Enter alone, Enter after other keys, two terminal mouse
  // reports and keys without Enter. With the empty string, standard input ends after the row keys
  // and the run must still finish.
  for (std::string keys : {"", "\r", "abc\r", "\x1b[<0;3;4M", "\x1b[<2;3;4M", "xyz"}) {
    testkit::TempDir dir;
    testkit::WriteFile(dir / "PIC.GIF", Stripes());
    testkit::RunOptions options;
    options.working_directory = dir.path();
    // The picture has four rows, so the four digits are used up while drawing and the rest is left
    // for the wait. Without them, the escape byte that starts a mouse report could be read during
    // drawing.
    options.stdin_bytes = "1234" + keys;  // one key read and dropped per row
    options.environment = Environment("vga", "out.png");
    testkit::RunResult result = testkit::Run(GIFVIEW_BIN, {"PIC"}, options);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stdout_bytes, "");
    std::optional<testkit::PngImage> png = testkit::ReadPngFile(dir / "out.png");
    ASSERT_TRUE(png) << testkit::Printable(keys);
    ASSERT_EQ(png->width, 320);
    ASSERT_EQ(png->height, 200);
    // The greys survive the trip through 6 bits: 85 >> 2 is 21, and 21 of 63 is the same third as
    // 85 of 255.
    const std::uint8_t grey[4] = {0x00, 0x55, 0xAA, 0xFF};  // 0, 85, 170, 255 >> 2, widened
    for (int y = 0; y < 200; ++y) {
      // Steps of 7 keep the loop short and still hit column 7, the last of the picture, and column
      // 14 beyond it. Everything outside the 8 x 4 corner must be black.
      for (int x = 0; x < 320; x += 7) {
        std::uint8_t expected = x < 8 && y < 4 ? grey[y] : 0;
        ASSERT_EQ(png->At(x, y)[0], expected) << x << "," << y;
      }
    }
  }
}

// NextRow looks for a key before it takes and writes a row. So 'a' is read and row 0 written, 'b'
// is read and row 1 written, then Esc ends the view with row 2 decoded but not on the screen. The
// exit code is still 0 and the partial picture is saved.
TEST(GifviewTest, EscWhileDrawingLeavesWhatWasDrawn) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "PIC.GIF", Stripes());
  // Keys in a file, so that they wait on standard input before the first row.
  testkit::WriteFile(dir / "keys", "ab\x1b");  // read after rows 0 and 1; Esc after row 2
  testkit::RunOptions options;
  options.working_directory = dir.path();
  options.environment = Environment("vga", "out.png");
  // The single quotes keep a program path with spaces in one piece for the shell.
  testkit::RunResult result =
      testkit::Run("/bin/sh", {"-c", std::string("exec '") + GIFVIEW_BIN + "' PIC < keys"}, options);
  EXPECT_EQ(result.exit_code, 0);
  std::optional<testkit::PngImage> png = testkit::ReadPngFile(dir / "out.png");
  ASSERT_TRUE(png);
  // Row 0 is black whether drawn or not, so rows 1 and 2 carry the proof: row 2 would show 0xAA if
  // it had been written.
  EXPECT_EQ(png->At(0, 1)[0], 0x55);  // row 1 drawn when Esc was read
  EXPECT_EQ(png->At(0, 2)[0], 0x00);  // row 2 never drawn
}

}  // namespace
}  // namespace gifview
