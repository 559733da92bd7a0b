/*
 * Runs short key scripts against a FieldEditor alone, with no form or binding around it. Play
 * turns a script into calls on the editor and counts refusals; the table of cases then compares
 * the final text, the cursor and that count. A separate test covers the modified flag, which the
 * table does not check.
 */
#include "platform/screen/forms/field_editor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

namespace forms {
namespace {

// Plays keys on an editor: characters are typed; <L> <R> <H> <E> <BS> <DEL>
// <INS> are the editing keys and @n clicks position n. Counts the keys the
// field would not take.
int Play(FieldEditor& editor, std::string_view keys) {
  int refused = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '@') {
      // One digit follows the "@", so a script can reach positions 0 to 9 only.
      editor.MoveTo(static_cast<std::size_t>(keys[++i] - '0'));
    } else if (keys[i] == '<') {
      std::size_t end = keys.find('>', i);
      std::string_view name = keys.substr(i + 1, end - i - 1);
      // Leaves i on the ">", which the loop then steps over; every "<" in a script needs its ">".
      i = end;
      if (name == "L") editor.Left();
      else if (name == "R") editor.Right();
      else if (name == "H") editor.Home();
      else if (name == "E") editor.End();
      else if (name == "BS") editor.Backspace();
      else if (name == "DEL") editor.Delete();
      else if (name == "INS") editor.ToggleInsert();
      else ADD_FAILURE() << "no key " << name;
    } else if (!editor.Type(static_cast<unsigned char>(keys[i]))) {
      ++refused;
    }
  }
  return refused;
}

struct EditCase {
  const char* what;
  const char* picture;
  const char* start;
  const char* keys;
  const char* text;
  // Counted from 0. Typing into the last position leaves it one past the end: 6 for "###.##", 8
  // for "hh:mm:ss".
  std::size_t cursor;
  int refused;
};

// Test listings name the case rather than dump its bytes.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.what; }

class FieldEditorTest : public testing::TestWithParam<EditCase> {};

TEST_P(FieldEditorTest, EditsInsideThePicture) {
  const EditCase& c = GetParam();
  // Start does not reset insert mode, so a shared editor would carry an <INS> into the next case.
  FieldEditor editor;
  editor.Start(Picture(c.picture), c.start);
  int refused = Play(editor, c.keys);
  EXPECT_EQ(editor.text(), c.text);
  EXPECT_EQ(editor.cursor(), c.cursor);
  EXPECT_EQ(refused, c.refused);
}

// The <H> after <INS> matters: toggling insert mode does not count as touching the text, so
// without <H> the next character would replace the whole value. In "a digit too many", 1, 2 and 3
// fill the run, the cursor waits on the point at 3, and 4 to 7 are refused.
INSTANTIATE_TEST_SUITE_P(
    Pictures, FieldEditorTest,
    testing::Values(
        EditCase{"a new number replaces the old", "###.##", "  6.00", "12.5", "12 .5 ", 5, 0},
        EditCase{"the point typed after three digits", "###.##", "  6.00", "123.45", "123.45", 6, 0},
        EditCase{"decimals alone", "###.##", "  6.00", ".5", "   .5 ", 5, 0},
        EditCase{"a minus sign", "###.##", "  6.00", "-2.25", "-2 .25", 6, 0},
        EditCase{"a letter is refused and the old value stays", "###.##", "  6.00", "x", "  6.00", 0, 1},
        EditCase{"after a refused key typing still replaces", "###.##", "  6.00", "x7", "7  .  ", 1, 1},
        EditCase{"a digit too many before the point is refused", "###.##", "  6.00", "1234567", "123.  ", 3, 4},
        EditCase{"the point goes on after a refused digit", "###.##", "  6.00", "9876.543", "987.54", 6, 2},
        EditCase{"Right goes past the point", "###.##", "  6.00", "987<R>6", "987.6 ", 5, 0},
        EditCase{"Backspace on the point removes the last digit", "###.##", "  6.00", "987<BS>1", "981.  ", 3, 0},
        EditCase{"a full field refuses more", "###.##", "  6.00", "123.4567", "123.45", 6, 2},
        EditCase{"a second point is refused", "###.##", "  6.00", "1.2.", "1  .2 ", 5, 1},
        EditCase{"End then Backspace removes the last digit", "###.##", " 12.50", "<E><BS>", " 12.5 ", 5, 0},
        EditCase{"Backspace at the start does nothing", "###.##", " 12.50", "<BS>", " 12.50", 0, 0},
        EditCase{"Right then overtype stops on the point", "###.##", " 12.50", "<R><R>9", " 19.50", 3, 0},
        EditCase{"insert into a full run is refused", "###.##", "123.45", "<INS><H>9", "123.45", 0, 1},
        EditCase{"a time typed in full", "hh:mm:ss", "08:00:00", "235959", "23:59:59", 8, 0},
        EditCase{"a colon moves to the minutes", "hh:mm:ss", "08:00:00", "9:30", "9 :30:  ", 6, 0},
        EditCase{"the colon after two digits is taken as done", "hh:mm:ss", "08:00:00", "12:34:56", "12:34:56", 8, 0},
        EditCase{"a minus sign is no time", "hh:mm:ss", "08:00:00", "-", "08:00:00", 0, 1},
        EditCase{"Backspace over a colon", "hh:mm:ss", "12:34:56", "<R><R><R><BS>", "12:4 :56", 3, 0},
        EditCase{"Delete pulls the run along", "hh:mm:ss", "12:34:56", "<DEL>", "2 :34:56", 0, 0},
        EditCase{"insert pushes the run along", "hh:mm:ss", "1 :00:00", "<INS><H>0", "01:00:00", 1, 0},
        EditCase{"a click on a colon lands after it", "hh:mm:ss", "08:00:00", "@245", "08:45:00", 6, 0},
        EditCase{"Left and Right skip the colons", "hh:mm:ss", "08:00:00", "<R><R><R><L>7", "08:70:00", 4, 0},
        EditCase{"End on an empty field goes home", "hh:mm:ss", "  :  :  ", "<E>", "  :  :  ", 0, 0}),
    [](const testing::TestParamInfo<EditCase>& info) {
      // GoogleTest allows only letters, digits and underscores here and wants each name once, so
      // two descriptions must differ in more than punctuation. "a minus sign" becomes
      // "a_minus_sign".
      std::string name;
      for (const char* p = info.param.what; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(FieldEditor, MovingAroundChangesNothing) {
  FieldEditor editor;
  editor.Start(Picture("###.##"), "  6.00");
  // The cursor goes to 2, then to 6 past the last digit, back to 5 and home to 0, where the x is
  // refused; none of this may set the flag.
  Play(editor, "<R><R><E><L><H>x");
  EXPECT_FALSE(editor.modified());
  EXPECT_EQ(editor.text(), "  6.00");
  // Removes the blank at 0 and pulls its run left, giving " 6 .00", which is a real change.
  Play(editor, "<DEL>");
  EXPECT_TRUE(editor.modified());
}

}  // namespace
}  // namespace forms
