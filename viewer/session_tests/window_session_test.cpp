// gifview in a desktop window, as a person uses it: under Xvfb, keys and
// clicks from xdotool, and a screenshot of what the window shows.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "platform/present/terminal_fit.h"
#include "testkit/started_program.h"
#include "testkit/tmux_pane.h"
#include "platform/present/x11_vanished_receivers.h"
#include "viewer/session_tests/session_support.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names above.
#include <X11/Xlib.h>

namespace gifview::sessions {
namespace {

// How a program in the background ended: its exit code, 128 + the signal
// that ended it, or -1 when it is still running after 30 seconds.
int EndOf(testkit::StartedProgram& program) {
  std::optional<int> status = program.WaitFor(std::chrono::seconds(30));
  if (!status) return -1;
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
}

// An X server of its own, on the display number it picks.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      dup2(fds[1], 3);
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24", nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string display;

 private:
  pid_t pid_ = -1;
};

class WindowSession : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      if (!testkit::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    picture_ = CopySamplePicture(dir_);
    xvfb_ = std::make_unique<Xvfb>();
    ASSERT_FALSE(xvfb_->display.empty()) << "Xvfb did not start";
  }
  std::unique_ptr<testkit::StartedProgram> StartViewer(const std::string& file, const std::string& adapter = "vga",
                                                       const std::string& monitor = "") {
    return std::make_unique<testkit::StartedProgram>(
        GifviewPath(), std::vector<std::string>{file},
        testkit::StartOptions{
            .working_directory = dir_.path(),
            .environment = {{"DISPLAY", xvfb_->display}, {"GIFVIEW_ADAPTER", adapter}, {"GIFVIEW_OUTPUT", "window"},
                            {"GIFVIEW_MONITOR", monitor},
                            // In sanitizer builds: SDL's desktop libraries (D-Bus, X11 extensions it
                            // loads and unloads) keep allocations to the end; they are not the viewer's.
                            {"LSAN_OPTIONS", "detect_leaks=0"}},
            .output_file = dir_ / "viewer.out"});
  }
  std::string X(const std::string& command) { return Sh("DISPLAY=" + xvfb_->display + " " + command); }
  // The window once the picture is complete (its title loses "(drawing)")
  // and the window is mapped, so that input sent to it reaches it.
  std::string WaitForCompleteWindow(const std::string& adapter = "vga") {
    std::string id = X("timeout 30 xdotool search --sync --onlyvisible --name '^" + picture_ + " - gifview \\(" +
                       adapter + "\\)$'");
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
  }

  testkit::TempDir dir_;
  std::string picture_;
  std::unique_ptr<Xvfb> xvfb_;
};

struct WindowInput {
  const char* name;
  const char* xdotool;  // the commands, WINDOW standing for the window's id
};

std::string WithWindow(std::string command, const std::string& id) {
  for (std::size_t at = command.find("WINDOW"); at != std::string::npos; at = command.find("WINDOW")) {
    command.replace(at, 6, id);
  }
  return command;
}

TEST_F(WindowSession, InputThatEndsTheWait) {
  const WindowInput cases[] = {
      {"Enter", "xdotool key --window WINDOW Return"},
      {"Esc", "xdotool key --window WINDOW Escape"},
      {"Ctrl-C, as Esc", "xdotool key --window WINDOW ctrl+c"},
      {"left click", "xdotool mousemove --window WINDOW 50 50 click 1"},
      {"right click", "xdotool mousemove --window WINDOW 50 50 click 3"},
      {"both buttons", "xdotool mousemove --window WINDOW 50 50 mousedown 1 mousedown 3 mouseup 3 mouseup 1"},
  };
  for (const WindowInput& c : cases) {
    SCOPED_TRACE(c.name);
    // A server of its own: one that resets as its last client leaves refuses
    // the next for a while, and a fresh one has no key left pressed.
    xvfb_ = std::make_unique<Xvfb>();
    ASSERT_FALSE(xvfb_->display.empty()) << "Xvfb did not start";
    auto viewer = StartViewer(picture_);
    std::string id = WaitForCompleteWindow();
    ASSERT_FALSE(id.empty()) << testkit::ReadFile(dir_ / "viewer.out").value_or("");
    X(WithWindow(c.xdotool, id));
    EXPECT_EQ(EndOf(*viewer), 0) << testkit::ReadFile(dir_ / "viewer.out").value_or("");
  }
}

TEST_F(WindowSession, ClosingTheWindowCountsAsEsc) {
  auto viewer = StartViewer(picture_);
  std::string id = WaitForCompleteWindow();
  ASSERT_FALSE(id.empty());
  X(std::string(X11_CLOSE_WINDOW) + " " + id);
  EXPECT_EQ(EndOf(*viewer), 0) << testkit::ReadFile(dir_ / "viewer.out").value_or("");
}

TEST_F(WindowSession, OtherKeysAndTheMiddleButtonAreIgnored) {
  auto viewer = StartViewer(picture_);
  std::string id = WaitForCompleteWindow();
  ASSERT_FALSE(id.empty());
  X(WithWindow("xdotool key --window WINDOW a space F1 Up", id));
  X(WithWindow("xdotool mousemove --window WINDOW 60 60 click 2 click 4 click 5", id));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(viewer->Running()) << "the wait ended on input that must not end it";
  X(WithWindow("xdotool key --window WINDOW Return", id));
  EXPECT_EQ(EndOf(*viewer), 0) << testkit::ReadFile(dir_ / "viewer.out").value_or("");
}

// SDL wakes its own event wait by an event sent to its window on a second
// connection, which the X server may take after the window is gone on the
// first. Xlib's own handler ends the program on that error; beside SDL's
// window, only that error passes, and any other still ends the program.
TEST_F(WindowSession, AnEventToAVanishedWindowIsNoReasonToEnd) {
  struct Case {
    const char* name;
    bool beside_sdl;
    bool send_event;  // else a map request
    int exit_code;
  };
  const Case cases[] = {
      {"event, Xlib's own handler", false, true, 1},
      {"event, beside SDL's window", true, true, 0},
      {"map request, beside SDL's window", true, false, 1},
  };
  // Open throughout: the server resets as its last client leaves and then
  // refuses the next case's connections for a while.
  Display* kept = XOpenDisplay(xvfb_->display.c_str());
  ASSERT_NE(kept, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          Display* first = XOpenDisplay(xvfb_->display.c_str());
          Display* second = XOpenDisplay(xvfb_->display.c_str());
          if (first == nullptr || second == nullptr) _exit(2);
          std::optional<present::X11VanishedReceivers> beside_sdl;
          if (c.beside_sdl) beside_sdl.emplace();
          Window window = XCreateSimpleWindow(first, DefaultRootWindow(first), 0, 0, 10, 10, 0, 0, 0);
          XDestroyWindow(first, window);
          XSync(first, False);
          if (c.send_event) {
            XEvent wakeup{};
            wakeup.xclient.type = ClientMessage;
            wakeup.xclient.window = window;
            wakeup.xclient.message_type = XInternAtom(second, "WAKEUP", False);
            wakeup.xclient.format = 8;
            XSendEvent(second, window, False, NoEventMask, &wakeup);
          } else {
            XMapWindow(second, window);
          }
          XSync(second, False);
          std::exit(0);
        },
        ::testing::ExitedWithCode(c.exit_code), c.exit_code == 0 ? "^$" : "BadWindow");
  }
  XCloseDisplay(kept);
}

// A Hercules card on a green monitor: the window shows black and the
// phosphor's green, nothing else.
TEST_F(WindowSession, AGreenMonitorShowsGreen) {
  auto viewer = StartViewer(picture_, "hercules", "green");
  std::string id = WaitForCompleteWindow("hercules");
  ASSERT_FALSE(id.empty()) << testkit::ReadFile(dir_ / "viewer.out").value_or("");
  std::set<std::array<int, 3>> colours;
  for (int attempt = 0; attempt < 50 && colours.size() != 2; ++attempt) {
    X("import -window " + id + " " + (dir_ / "window.png"));
    pc::MonitorPicture window = testkit::ReadPngPicture(dir_ / "window.png");
    colours.clear();
    for (std::size_t i = 0; i + 2 < window.rgb.size(); i += 3) {
      colours.insert({window.rgb[i], window.rgb[i + 1], window.rgb[i + 2]});
    }
  }
  EXPECT_EQ(colours, (std::set<std::array<int, 3>>{{0, 0, 0}, {0x33, 0xFF, 0x33}}));
  X(WithWindow("xdotool key --window WINDOW Return", id));
  EXPECT_EQ(EndOf(*viewer), 0) << testkit::ReadFile(dir_ / "viewer.out").value_or("");
}

// Resized to 2:1, the window shows the picture at 4:3 in the middle, black
// bars beside it, each pixel its nearest monitor pixel.
TEST_F(WindowSession, PictureIsLetterboxedAtFourToThree) {
  pc::MonitorPicture expected = MonitorPictureOf(dir_, picture_, "vga");
  ASSERT_EQ(expected.width, 320);
  auto viewer = StartViewer(picture_);
  std::string id = WaitForCompleteWindow();
  ASSERT_FALSE(id.empty());
  X("xdotool windowmove " + id + " 0 0 windowsize " + id + " 1000 500");
  // 500 rows high: the picture is 666 or 667 wide from column 166 or 167.
  const int left = 167, width = 666, height = 500;
  double difference = 255;
  bool bars_black = false;
  for (int attempt = 0; attempt < 50 && (difference > 2 || !bars_black); ++attempt) {
    X("import -window root " + (dir_ / "screen.png"));
    pc::MonitorPicture screen = testkit::ReadPngPicture(dir_ / "screen.png");
    if (screen.width < 1000 || screen.height < 500) continue;
    auto at = [&](int x, int y) { return &screen.rgb[(static_cast<std::size_t>(y) * screen.width + x) * 3]; };
    bars_black = true;
    for (int y = 0; y < height; y += 7) {
      for (int x : {0, 100, 160, 840, 900, 999}) {
        const std::uint8_t* p = at(x, y);
        if (p[0] + p[1] + p[2] != 0) bars_black = false;
      }
    }
    // Sample the picture area away from its edges, against nearest pixels.
    double total = 0;
    int samples = 0;
    for (int y = 3; y < height - 3; y += 5) {
      for (int x = 3; x < width - 3; x += 5) {
        const std::uint8_t* p = at(left + x, y);
        int sx = x * expected.width / width;
        int sy = y * expected.height / height;
        // Nearest-neighbour rounding may pick the next monitor pixel.
        int best = 3 * 255;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            int qx = std::clamp(sx + dx, 0, expected.width - 1);
            int qy = std::clamp(sy + dy, 0, expected.height - 1);
            const std::uint8_t* q = &expected.rgb[(static_cast<std::size_t>(qy) * expected.width + qx) * 3];
            int d = 0;
            for (int c = 0; c < 3; ++c) d += std::abs(int(p[c]) - int(q[c]));
            best = std::min(best, d);
          }
        }
        total += best;
        samples += 3;
      }
    }
    difference = total / samples;
    if (difference > 2 || !bars_black) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(bars_black);
  EXPECT_LT(difference, 2) << "the window does not show the monitor picture at 4:3";
  X("xdotool key --window " + id + " Return");
  EXPECT_EQ(EndOf(*viewer), 0) << testkit::ReadFile(dir_ / "viewer.out").value_or("");
}

TEST_F(WindowSession, NoRealVideoDriverIsOneLineAndExitCodeOne) {
  testkit::RunOptions options;
  options.working_directory = dir_.path();
  options.environment["DISPLAY"] = xvfb_->display;
  options.environment["SDL_VIDEODRIVER"] = "offscreen";
  options.environment["GIFVIEW_OUTPUT"] = "window";
  options.environment["LSAN_OPTIONS"] = "detect_leaks=0";
  testkit::RunResult result = testkit::Run(GifviewPath(), {picture_}, options);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.stdout_bytes, "");
  EXPECT_EQ(result.stderr_bytes, "GIFVIEW_OUTPUT=window: no desktop display (SDL video driver offscreen)\n");
}

// A real sixel terminal, as a person sees it: xterm in VT340 mode says in its
// device attributes that it draws sixels, which the kit's query finds (the
// environment alone says nothing of TERM=xterm). Keys and clicks go in as
// the X server's own input, so xterm turns them into bytes and mouse reports.
class XtermSession : public WindowSession {
 protected:
  void SetUp() override {
    WindowSession::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!testkit::HaveProgram("xterm")) GTEST_SKIP() << "xterm is not installed";
  }
  // Starts xterm running a script that paints a screen, waits for the file
  // "go", runs gifview and records its exit status.
  std::unique_ptr<testkit::StartedProgram> StartXterm() {
    std::string script =
        "printf '\\033[1;31mA painted screen\\033[0m\\r\\nsecond line\\r\\n'\n"
        "printf '\\033[12;30H'\n"
        "touch painted\n"
        "while [ ! -e go ]; do sleep 0.05; done\n"
        "GIFVIEW_ADAPTER=vga GIFVIEW_OUTPUT=terminal " + GifviewPath() + " " + picture_ + "\n"
        "echo $? > status\n"
        "exec sleep 1000\n";
    testkit::WriteFile(dir_ / "xterm.sh", script);
    return std::make_unique<testkit::StartedProgram>(
        "/usr/bin/env",
        std::vector<std::string>{"xterm", "-ti", "vt340", "-geometry", "80x25+0+0", "-fa", "Monospace", "-fs", "10",
                                 "-e", "sh", dir_ / "xterm.sh"},
        testkit::StartOptions{.working_directory = dir_.path(),
                              .environment = {{"DISPLAY", xvfb_->display}, {"TERM", "xterm"}},
                              .output_file = dir_ / "xterm.out"});
  }
  bool WaitForFile(const std::string& name) {
    for (int i = 0; i < 600; ++i) {
      if (testkit::ReadFile(dir_ / name)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The xterm window's pixels once they stop changing.
  pc::MonitorPicture SteadyScreenshot(int width, int height) {
    pc::MonitorPicture last;
    for (int i = 0; i < 50; ++i) {
      X("import -window root " + (dir_ / "shot.png"));
      pc::MonitorPicture shot = testkit::ReadPngPicture(dir_ / "shot.png");
      pc::MonitorPicture window;
      window.width = width;
      window.height = height;
      for (int y = 0; y < height && y < shot.height; ++y) {
        const std::uint8_t* row = &shot.rgb[static_cast<std::size_t>(y) * shot.width * 3];
        window.rgb.insert(window.rgb.end(), row, row + std::min(width, shot.width) * 3);
      }
      if (!last.rgb.empty() && window.rgb == last.rgb) return window;
      last = window;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return last;
  }
  // xterm's geometry: 80 x 25 cells and a border of 2 pixels.
  void Geometry(const std::string& id, int* width, int* height) {
    std::string geometry = X("xdotool getwindowgeometry " + id);
    std::size_t at = geometry.find("Geometry: ");
    ASSERT_NE(at, std::string::npos);
    std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", width, height);
  }
};

TEST_F(XtermSession, SixelPictureThenTheScreenAsItWas) {
  pc::MonitorPicture expected = MonitorPictureOf(dir_, picture_, "vga");
  ASSERT_EQ(expected.width, 320);
  for (const char* input : {"key Return", "click 1", "click 3"}) {
    SCOPED_TRACE(input);
    std::remove((dir_ / "go").c_str());
    std::remove((dir_ / "painted").c_str());
    std::remove((dir_ / "status").c_str());
    auto xterm = StartXterm();
    ASSERT_TRUE(WaitForFile("painted"));
    std::string id = X("timeout 30 xdotool search --sync --class xterm | head -1");
    while (!id.empty() && id.back() == '\n') id.pop_back();
    ASSERT_FALSE(id.empty());
    int width = 0, height = 0;
    Geometry(id, &width, &height);
    int cell_width = (width - 4) / 80, cell_height = (height - 4) / 25;
    ASSERT_GT(cell_width, 0);
    // The pointer inside first: xterm draws a focused cursor differently.
    X("xdotool mousemove --window " + id + " 400 250");
    // Steady, and with the red first line drawn.
    pc::MonitorPicture before;
    auto has_red_line = [&](const pc::MonitorPicture& shot) {
      for (std::size_t i = 0; i + 2 < shot.rgb.size() && i < static_cast<std::size_t>(width) * 24 * 3; i += 3) {
        if (shot.rgb[i] > 150 && shot.rgb[i + 1] < 80 && shot.rgb[i + 2] < 80) return true;
      }
      return false;
    };
    for (int attempt = 0; attempt < 50 && !has_red_line(before); ++attempt) before = SteadyScreenshot(width, height);
    ASSERT_TRUE(has_red_line(before));
    testkit::WriteFile(dir_ / "go", "");

    // The picture: 4:3 cells fitted to 80 x 25 (the last row kept free), as sixels.
    present::TerminalSize size{80, 25, 80 * cell_width, 25 * cell_height};
    present::CellFit fit = present::FitPicture(size, {cell_width, cell_height}, 4, 3, present::TerminalGraphics::kSixel);
    int left = 2 + fit.left * cell_width, top = 2 + fit.top * cell_height;
    int picture_width = fit.columns * cell_width, picture_height = fit.rows * cell_height;
    pc::MonitorPicture wanted = testkit::ScaleDown(expected, picture_width, picture_height);
    double difference = 255;
    for (int attempt = 0; attempt < 30 && difference > 12; ++attempt) {
      pc::MonitorPicture shot = SteadyScreenshot(width, height);
      // xterm's border may differ by a pixel or two from the assumed 2.
      for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
          if (top + dy < 0 || left + dx < 0 || top + dy + picture_height > height ||
              left + dx + picture_width > width) {
            continue;
          }
          pc::MonitorPicture area;
          area.width = picture_width;
          area.height = picture_height;
          for (int y = 0; y < picture_height; ++y) {
            const std::uint8_t* row = &shot.rgb[(static_cast<std::size_t>(top + dy + y) * width + left + dx) * 3];
            area.rgb.insert(area.rgb.end(), row, row + picture_width * 3);
          }
          difference = std::min(difference, MeanDifference(area, wanted));
        }
      }
    }
    EXPECT_LT(difference, 12) << "xterm does not show the picture as sixels at 4:3";

    // Return through the keyboard, clicks through xterm's mouse reports.
    X("xdotool mousemove --window " + id + " 400 250 " + input);
    ASSERT_TRUE(WaitForFile("status"));
    EXPECT_EQ(testkit::ReadFile(dir_ / "status"), "0\n");
    pc::MonitorPicture after = SteadyScreenshot(width, height);
    EXPECT_TRUE(after.rgb == before.rgb) << "the screen or the cursor is not as it was";
  }
}

}  // namespace
}  // namespace gifview::sessions
