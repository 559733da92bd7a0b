/*
 * Runs ParseCommandLine on short parameter lists and compares the three resulting fields with a
 * table of expected values. The cases cover how a word is told apart as switch or path, when the
 * extension is added, and which of several file names wins.
 */
#include "viewer/command_line.h"

#include <gtest/gtest.h>

namespace gifview {
namespace {

TEST(CommandLineTest, ParametersInAnyOrder) {
  struct Case {
    std::vector<std::string> parameters;
    std::string file_name;
    bool double_small_pictures;
    bool no_svga_probe;
  };
  // A dot in a directory name is no extension, while a bare trailing dot counts as one. Only the
  // character after the switch sign matters, so -Dx acts as -D. With switches alone the file name
  // stays empty.
  const Case cases[] = {
      {{"PIC"}, "PIC.GIF", true, false},
      {{"PIC."}, "PIC.", true, false},
      {{"DIR.X\\PIC"}, "DIR.X\\PIC.GIF", true, false},
      {{"pic.jpg"}, "pic.jpg", true, false},
      {{"ONE", "TWO"}, "TWO.GIF", true, false},
      {{"/d", "PIC"}, "PIC.GIF", false, false},
      {{"PIC", "/D"}, "PIC.GIF", false, false},
      {{"-d"}, "", false, false},
      {{"-D"}, "", false, false},
      {{"/x", "PIC"}, "PIC.GIF", true, true},
      {{"-Dx"}, "", false, false},
      {{"/"}, "", true, true},
      {{"-"}, "", true, true},
      {{std::string(300, 'A')}, std::string(300, 'A') + ".GIF", true, false},
      {{"/home/pics/cat"}, "/home/pics/cat.GIF", true, false},
      {{"/pics\\cat"}, "/pics\\cat.GIF", true, false},
      {{"/tmp"}, "", true, true},  // a directory: no picture, so a switch
      {{"/nonexistent"}, "", true, true},
      {{"/D", "/home/pics/cat"}, "/home/pics/cat.GIF", false, false},
  };
  for (const Case& c : cases) {
    CommandLine parsed = ParseCommandLine(c.parameters);
    EXPECT_EQ(parsed.file_name, c.file_name) << c.parameters[0];
    EXPECT_EQ(parsed.double_small_pictures, c.double_small_pictures) << c.parameters[0];
    EXPECT_EQ(parsed.no_svga_probe, c.no_svga_probe) << c.parameters[0];
  }
}

}  // namespace
}  // namespace gifview
