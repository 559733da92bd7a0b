/*
 * Checks ChooseOutput against a table of settings, each with its terminal and display flags and
 * the expected result. Accepted rows compare the kind and path; refused rows compare the whole
 * error text, which quotes the value as typed.
 */
#include "platform/present/output_choice.h"

#include <gtest/gtest.h>

namespace present {
namespace {

struct ChoiceCase {
  const char* value;
  bool terminal;
  bool display;
  bool accepted;
  OutputKind kind;
  std::string png_path;
};

TEST(ChooseOutput, ValuesAndAuto) {
  // With both flags true the empty setting must pick the terminal over the window, and a named
  // output must be accepted even with both flags false.
  const ChoiceCase cases[] = {
      {"", true, true, true, OutputKind::kTerminal, ""},
      {"", false, true, true, OutputKind::kWindow, ""},
      {"auto", false, false, true, OutputKind::kNone, ""},
      {"auto", true, false, true, OutputKind::kTerminal, ""},
      {"terminal", false, false, true, OutputKind::kTerminal, ""},
      {"window", true, false, true, OutputKind::kWindow, ""},
      {"none", true, true, true, OutputKind::kNone, ""},
      {"out.png", true, true, true, OutputKind::kPng, "out.png"},
      {"/tmp/dir/PIC.PNG", false, false, true, OutputKind::kPng, "/tmp/dir/PIC.PNG"},
      {".png", false, false, false, OutputKind::kNone, ""},
      {"out.gif", false, false, false, OutputKind::kNone, ""},
      {"Terminal", false, false, true, OutputKind::kTerminal, ""},
      {"WINDOW", false, false, true, OutputKind::kWindow, ""},
      {"None", true, true, true, OutputKind::kNone, ""},
      {"AUTO", true, false, true, OutputKind::kTerminal, ""},
      {"Out.Png", true, true, true, OutputKind::kPng, "Out.Png"},
      {"terminals", false, false, false, OutputKind::kNone, ""},
      {"png", false, false, false, OutputKind::kNone, ""},
  };
  for (const ChoiceCase& c : cases) {
    // Names the setting in a failure message, since the rows share the same assertions.
    SCOPED_TRACE(c.value);
    OutputChoice choice;
    std::string error;
    ASSERT_EQ(ChooseOutput(c.value, {c.terminal, c.display}, &choice, &error), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(error, std::string("must be auto, terminal, window, none or a file name ending in .png, not \"") +
                           c.value + "\"");
      // A refused row's kind and path are not compared.
      continue;
    }
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.png_path, c.png_path);
  }
}

}  // namespace
}  // namespace present
