// The viewer's flow on a stand-in PC and screen kit: what it asks of the kit,
// in order, for each way a run can go.

#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testkit/testkit.h"
#include "viewer/test_support.h"

namespace gifview {
namespace {

using testing::BuildGif;
using testing::FakeKit;
using testing::FakeMachine;
using testing::GifRecipe;
using Lines = std::vector<std::string>;

const Lines kStart = {"save screen", "save cursor", "clear screen"};
const Lines kEnd = {"clear screen", "restore screen", "restore cursor"};
const Lines kBeep = {"sound 440", "delay 100", "nosound"};
const Lines kLeave = {"reinitialise", "text mode 3", "clear screen"};

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A 4 x 3 picture with a 4-colour table.
std::vector<std::uint8_t> SmallPicture() {
  GifRecipe recipe;
  recipe.screen_width = 4;
  recipe.screen_height = 3;
  recipe.width = 4;
  recipe.height = 3;
  // Rows of four: 0 1 2 3, then 3 2 1 0, then 1 1 2 2. The size 2 must match the recipe's
  // min_code_size, left at its default.
  recipe.codes = testing::EncodeLzw({0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2}, 2);
  return BuildGif(recipe);
}

struct ViewerRun {
  FakeMachine machine;
  FakeKit kit;
  testkit::TempDir dir;
  std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>(machine, kit);

  std::string File(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    testkit::WriteFile(dir / name, testing::ToString(bytes));
    return dir / name;
  }
  int Start(std::vector<std::string> parameters) { return viewer->Run(parameters); }
  // The kit log without the key reads.
  Lines KitCalls() const {
    Lines calls;
    for (const std::string& line : kit.log) {
      // Matches both kinds of entry ReadKeyWord writes. Dropping them keeps the expected lists
      // free of how many keys the rows took.
      if (line.rfind("key ", 0) != 0) calls.push_back(line);
    }
    return calls;
  }
  std::size_t ModeSets() const { return machine.LogLines("int 10 ax=00").size(); }
};

TEST(ViewerTest, NothingShownWithoutAFileName) {
  // None of these holds a file name, so Run returns before SaveScreen and neither log gets an
  // entry.
  for (std::vector<std::string> parameters : {std::vector<std::string>{}, {"/d"}, {"-x", "/D"}}) {
    ViewerRun run;
    EXPECT_EQ(run.Start(parameters), 0);
    EXPECT_TRUE(run.kit.log.empty());
    EXPECT_TRUE(run.machine.log.empty());
  }
}

TEST(ViewerTest, MissingFileOrDirectory) {
  ViewerRun run;
  // PICS is looked up as PICS.GIF, so this directory has the right name; being no file, it must
  // still be reported as not found.
  std::filesystem::create_directory(run.dir / "PICS.GIF");
  for (const std::string& name : {run.dir / "NOPE", run.dir / "PICS"}) {
    run.kit.log.clear();
    EXPECT_EQ(run.Start({name}), 1);
    EXPECT_EQ(run.kit.log, Join({kStart, {"line Specified file not found", "delay 800"}, kEnd}));
  }
}

TEST(ViewerTest, WholePictureThenEnter) {
  ViewerRun run;
  std::string file = run.File("PIC.GIF", SmallPicture());
  // Three keys read and dropped while the rows are drawn, then a key, a
  // middle click, an empty word and Enter.
  run.kit.keys = {'a', 'b', 'c', 'x', 0xEC00, 0x0000, 13, 'y'};
  // Cutting the last 4 characters drops .GIF, which the viewer has to add back. The order checked
  // next follows ShowFile: beep, picture complete, the wait, discarding mouse events, then leaving
  // graphics mode.
  EXPECT_EQ(run.Start({"-x", file.substr(0, file.size() - 4)}), 0);
  EXPECT_EQ(run.KitCalls(), Join({kStart, kBeep, {"picture complete", "discard mouse"}, kLeave, kEnd}));
  EXPECT_EQ(run.kit.keys.size(), 1u);  // 'y' stays unread
  EXPECT_EQ(run.ModeSets(), 2u);       // 13h, then text mode 3
  EXPECT_EQ(run.machine.LogLines("int 10 ax=0013").size(), 1u);
  EXPECT_EQ(run.machine.LogLines("int 10 ax=1012 bx=0000 cx=0004").size(), 1u);
  // Row 1 of mode 13h holds 3 2 1 0.
  EXPECT_EQ(run.machine.At(0xA000, 320), 3);
  EXPECT_EQ(run.machine.At(0xA000, 323), 0);
}

TEST(ViewerTest, ClicksEndTheWait) {
  for (std::uint16_t click : {screen::kLeftClick, screen::kRightClick, screen::kBothClick, screen::kEscKey}) {
    ViewerRun run;
    std::string file = run.File("PIC.GIF", SmallPicture());
    // Three keys go to the three rows, 0xEB00 is a word that must not end the wait, and 13 is
    // there to stay unread: had the click been ignored, Enter would have ended the wait and
    // emptied the queue.
    run.kit.keys = {'a', 'b', 'c', 0xEB00, click, 13};
    run.Start({"/x", file});
    EXPECT_EQ(run.kit.keys, std::deque<std::uint16_t>{13}) << click;
  }
}

TEST(ViewerTest, EscWhileDrawingAbortsWithoutBeep) {
  ViewerRun run;
  std::string file = run.File("PIC.GIF", SmallPicture());
  run.kit.keys = {'q', 27, 13};
  EXPECT_EQ(run.Start({"/x", file}), 0);
  // One row drawn with 'q' read and dropped, then Esc: back without a beep.
  EXPECT_EQ(run.KitCalls(), Join({kStart, kLeave, kEnd}));
  EXPECT_EQ(run.kit.keys, std::deque<std::uint16_t>{13});
  // Row 0 reached the screen, as its second pixel is 1; row 1 would have begun with 3, so the 0
  // shows it was not drawn.
  EXPECT_EQ(run.machine.At(0xA000, 1), 1);
  EXPECT_EQ(run.machine.At(0xA000, 320), 0);
}

TEST(ViewerTest, RejectedSignatureTonePauseNoGraphics) {
  for (std::string bytes : {"GIF89A", "GIF8", "JFIF"}) {
    ViewerRun run;
    std::vector<std::uint8_t> picture = SmallPicture();
    std::copy(bytes.begin(), bytes.end(), picture.begin());
    // The two short cases overwrite only 4 bytes. Without the cut the old 9a would follow, and
    // GIF8 would read GIF89a again.
    if (bytes.size() < 6) picture.resize(bytes.size());
    std::string file = run.File("PIC.GIF", picture);
    EXPECT_EQ(run.Start({"/x", file}), 1);
    EXPECT_EQ(run.KitCalls(), Join({kStart, kBeep, {"delay 2000"}, kEnd})) << bytes;
    EXPECT_EQ(run.ModeSets(), 0u);
  }
}

TEST(ViewerTest, DecoderErrorAndUnusableDisplayBeepTwice) {
  {
    ViewerRun run;
    std::vector<std::uint8_t> picture = SmallPicture();
    // Skips the 6-byte signature, the 7-byte screen descriptor, 4 colours of 3 bytes and the
    // 10-byte image descriptor, which puts the index at 35.
    picture[6 + 7 + 12 + 10] = 9;  // minimum code size 9
    std::string file = run.File("PIC.GIF", picture);
    EXPECT_EQ(run.Start({"/x", file}), 0);  // shown as far as it went
    // kLeave comes ahead of the beeps because unwinding destroys GraphicsModeGuard before the
    // catch block in ShowFile runs.
    EXPECT_EQ(run.KitCalls(), Join({kStart, kLeave, kBeep, kBeep, kEnd}));
  }
  {
    ViewerRun run;
    run.kit.display_class = screen::kMcga;
    std::string file = run.File("PIC.GIF", SmallPicture());
    EXPECT_EQ(run.Start({file}), 1);
    // No kLeave here: the guard leaves graphics mode only if it was entered.
    EXPECT_EQ(run.KitCalls(), Join({kStart, {"line ** Unsupported video system detected **"}, kBeep, kBeep, kEnd}));
    EXPECT_EQ(run.ModeSets(), 0u);
  }
}

TEST(ViewerTest, CutOffStreamEndsLikeAWholePicture) {
  std::vector<std::uint8_t> picture = SmallPicture();
  // 13 ends after the screen descriptor, 30 falls inside the image descriptor (bytes 25 to 34),
  // and the last cut loses only the trailer.
  for (std::size_t cut : {std::size_t{13}, std::size_t{30}, picture.size() - 1}) {
    ViewerRun run;
    std::string file = run.File("PIC.GIF", std::vector<std::uint8_t>(picture.begin(), picture.begin() + cut));
    // When rows are drawn, the first one eats this Enter, and the wait then ends on the Esc that
    // the empty queue gives.
    run.kit.keys = {13};
    EXPECT_EQ(run.Start({"/x", file}), 0);
    EXPECT_EQ(run.KitCalls(),
              Join({kStart, kBeep, {"picture complete", "discard mouse"}, kLeave, kEnd})) << cut;
  }
}

TEST(ViewerTest, ReadOnlyFileIsShown) {
  ViewerRun run;
  std::string file = run.File("PIC.GIF", SmallPicture());
  testkit::MakeReadOnly(file);
  run.kit.keys = {13};
  EXPECT_EQ(run.Start({"/x", file}), 0);
  EXPECT_EQ(run.KitCalls(), Join({kStart, kBeep, {"picture complete", "discard mouse"}, kLeave, kEnd}));
}

TEST(ViewerTest, OutputThatFailedEndsWithOne) {
  ViewerRun run;
  std::string file = run.File("PIC.GIF", SmallPicture());
  // The picture itself is still shown; the 1 comes from Run, which also asks OutputFailed at the
  // end.
  run.kit.output_failed = true;
  EXPECT_EQ(run.Start({"/x", file}), 1);
}

TEST(ViewerTest, ProbeRunsOnAVgaUnlessASwitchSaysNo) {
  {
    ViewerRun run;
    run.kit.mode_word = 0x103;  // 50 lines
    std::string file = run.File("PIC.GIF", SmallPicture());
    run.Start({"/d", file});
    EXPECT_EQ(run.machine.LogLines("int 10 ax=4F00").size(), 1u);
    // Index 3 is the first entry after the three of kStart, and 0x103 is 259 in decimal.
    EXPECT_EQ(run.kit.log[3], "text mode 259");  // the text mode put back after the probe
  }
  {
    ViewerRun run;
    std::string file = run.File("PIC.GIF", SmallPicture());
    run.Start({"/q", file});
    EXPECT_TRUE(run.machine.LogLines("int 10 ax=4F00").empty());
  }
  {
    ViewerRun run;
    run.kit.display_class = screen::kEga;
    std::string file = run.File("PIC.GIF", SmallPicture());
    run.Start({file});
    EXPECT_TRUE(run.machine.LogLines("int 10 ax=4F00").empty());
  }
}

TEST(ViewerTest, NoColourTableKeepsTheModesPalette) {
  ViewerRun run;
  GifRecipe recipe;
  recipe.width = 2;
  recipe.height = 1;
  recipe.screen_width = 320;
  // One line more than the 200 of mode 13h, so another mode has to be chosen.
  recipe.screen_height = 201;  // mode 10h
  recipe.colours = 0;
  recipe.codes = {4, 1, 2, 5};
  std::string file = run.File("PIC.GIF", BuildGif(recipe));
  run.Start({"/x", file});
  EXPECT_EQ(run.machine.LogLines("int 10 ax=0010").size(), 1u);
  // 1012h loads DAC registers and 1002h the palette registers; with no colour table neither may be
  // called.
  EXPECT_TRUE(run.machine.LogLines("int 10 ax=1012").empty());
  EXPECT_TRUE(run.machine.LogLines("int 10 ax=1002").empty());
}

}  // namespace
}  // namespace gifview
