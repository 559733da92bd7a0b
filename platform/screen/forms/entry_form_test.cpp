/*
 * Presses key events on an EntryForm with no terminal and looks at the outcome. The fixture binds
 * four numeric fields to its own array and lets the hooks append to one log string, so a test can
 * compare the current field, the stored variables and the order of the hook calls. The form keeps
 * its state from one press to the next, so the order of keys within a test matters.
 */
#include "platform/screen/forms/entry_form.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen/forms/real_field.h"

namespace forms {
namespace {

// A form of four number fields, two to a row, in a window whose inside
// starts at screen column 11, row 5:
//   field 0 at (1, 10)  field 1 at (1, 30)
//   field 2 at (3, 10)  field 3 at (3, 30)
class EntryFormTest : public testing::Test {
 protected:
  EntryFormTest() : form_(WindowLayout{11, 5, 50, 10, " Title ", " Keys "}) {
    const int places[][2] = {{1, 10}, {1, 30}, {3, 10}, {3, 30}};
    for (int i = 0; i < 4; ++i) {
      FormField field;
      field.prompt = "Value " + std::to_string(i);
      field.prompt_row = places[i][0];
      // "Value 0" is seven characters wide: from column 2 it ends at column 8, one blank before
      // the field at column 10.
      field.prompt_column = places[i][1] - 8;
      field.row = places[i][0];
      field.column = places[i][1];
      field.picture = Picture("###.##");
      field.binding = std::make_unique<RealBinding>(&values_[i], field.picture, -1.5e38, 1.5e38);
      field.invalid_message = std::string(kInvalidNumber);
      form_.AddField(std::move(field));
    }
    form_.AddAcceptKey(Key::kF10);
    FormHooks hooks;
    hooks.before_edit = [this](std::size_t field) { log_ += "before " + std::to_string(field) + "; "; };
    hooks.after_edit = [this](std::size_t field) { log_ += "after " + std::to_string(field) + "; "; };
    hooks.error = [this](std::string_view message) { log_ += "error " + std::string(message) + "; "; };
    hooks.help = [this] { log_ += "help; "; };
    form_.SetHooks(std::move(hooks));
    form_.Begin();
    // Drops whatever Begin logged, so that a test sees only what its own keys cause.
    log_.clear();
  }

  // Presses each key; the state after the last one.
  FormState Press(std::initializer_list<KeyEvent> keys) {
    FormState state = FormState::kEditing;
    for (const KeyEvent& key : keys) state = form_.Press(key);
    return state;
  }
  FormState Type(const std::string& text) {
    FormState state = FormState::kEditing;
    for (char c : text) state = form_.Press(KeyEvent::Char(static_cast<unsigned char>(c)));
    return state;
  }

  // 0.1 + 0.2 is 0.30000000000000004 as a double but shows as 0.30, so storing the shown text back
  // would change it.
  double values_[4] = {1, 2, 3, 0.1 + 0.2};
  EntryForm form_;
  std::string log_;
};

KeyEvent K(Key key) { return KeyEvent::Of(key); }

TEST_F(EntryFormTest, MovesBetweenFieldsInOrderAndAcrossTheRows) {
  struct Move {
    std::vector<KeyEvent> keys;
    std::size_t field;
  };
  // The rows build on each other: each starts in the field where the one before ended, so
  // inserting or moving a row changes what later rows must expect.
  const Move moves[] = {
      {{K(Key::kTab)}, 1},
      {{K(Key::kEnter)}, 2},
      {{K(Key::kTab), K(Key::kTab)}, 0},  // wraps around
      {{K(Key::kBackTab)}, 3},            // and back
      {{K(Key::kUp)}, 1},
      {{K(Key::kUp)}, 1},  // no row above
      {{K(Key::kLeft), K(Key::kDown)}, 3},
      {{K(Key::kPageUp)}, 0},
      {{K(Key::kPageDown)}, 3},
      {{KeyEvent::Char(Ctrl('E'))}, 1},
      {{KeyEvent::Char(Ctrl('X'))}, 3},
      {{KeyEvent::Click(5 + 2, 11 + 9 + 3)}, 2},  // a click on field 2's fourth cell
      {{KeyEvent::Click(5, 11)}, 2},              // a click beside the fields
  };
  for (const Move& move : moves) {
    for (const KeyEvent& key : move.keys) EXPECT_EQ(form_.Press(key), FormState::kEditing);
    EXPECT_EQ(form_.current(), move.field);
  }
  // Field 2 starts at column 11 + 10 - 1 = 20. The click at 23 is offset 3, the point of "###.##",
  // and the cursor goes on to offset 4, column 24. The later click beside the fields leaves it
  // there.
  EXPECT_EQ(form_.CursorColumn(), 11 + 9 + 4);  // the click's cell is the point: the next digit
  // These 34 characters reach into the second move: the field left reports before the one entered.
  EXPECT_EQ(log_.substr(0, 34), "after 0; before 1; after 1; before");
}

TEST_F(EntryFormTest, AValueIsStoredWhenItsFieldIsLeft) {
  Type("12.5");
  // Typing the point moves the cursor from offset 2 to 4; the blank it skips stays until the field
  // is left.
  EXPECT_EQ(form_.FieldText(0), "12 .5 ");
  EXPECT_EQ(values_[0], 1);
  Press({K(Key::kTab)});
  EXPECT_EQ(values_[0], 12.5);
  EXPECT_EQ(form_.FieldText(0), " 12.50");
  // Fields passed through keep their exact values.
  Press({K(Key::kTab), K(Key::kTab), K(Key::kTab)});
  EXPECT_EQ(values_[3], 0.1 + 0.2);
  EXPECT_EQ(form_.FieldText(3), "  0.30");
}

TEST_F(EntryFormTest, AFieldWithNoValueKeepsTheCursor) {
  Type("-");
  // A lone minus sign fits the picture but is no number. Moving, accepting and clicking on field 3
  // (row 7, from column 40) each try to leave the field, so each logs one error and no "after".
  for (KeyEvent key : {K(Key::kTab), K(Key::kDown), K(Key::kF10), K(Key::kCtrlEnter), KeyEvent::Click(7, 41)})
    EXPECT_EQ(form_.Press(key), FormState::kEditing);
  EXPECT_EQ(form_.current(), 0u);
  EXPECT_EQ(values_[0], 1);
  EXPECT_EQ(log_, "error Invalid number; error Invalid number; error Invalid number; "
                  "error Invalid number; error Invalid number; ");
  EXPECT_EQ(Press({K(Key::kEscape)}), FormState::kAborted);
  EXPECT_EQ(values_[0], 1);
}

TEST_F(EntryFormTest, ACharacterThePictureRefusesChangesNothing) {
  Type("a");
  EXPECT_EQ(log_, "error Invalid character; ");
  // The editor blanks the text to try a first character, and puts the old text back when it is
  // refused.
  EXPECT_EQ(form_.FieldText(0), "  1.00");
  Press({K(Key::kF1)});
  EXPECT_EQ(log_, "error Invalid character; help; ");
  EXPECT_EQ(form_.FieldText(0), "  1.00");
  EXPECT_EQ(form_.current(), 0u);
}

TEST_F(EntryFormTest, AcceptAndAbortKeys) {
  struct Ending {
    const char* what;
    std::vector<KeyEvent> keys;
    FormState state;
  };
  const Ending endings[] = {
      {"F10, added by the caller", {K(Key::kF10)}, FormState::kAccepted},
      {"Ctrl-Enter", {K(Key::kCtrlEnter)}, FormState::kAccepted},
      {"Ctrl-K D", {KeyEvent::Char(Ctrl('K')), KeyEvent::Char(U'D')}, FormState::kAccepted},
      {"Ctrl-K d", {KeyEvent::Char(Ctrl('K')), KeyEvent::Char(U'd')}, FormState::kAccepted},
      {"Ctrl-K Ctrl-D", {KeyEvent::Char(Ctrl('K')), KeyEvent::Char(Ctrl('D'))}, FormState::kAccepted},
      {"Ctrl-K Q", {KeyEvent::Char(Ctrl('K')), KeyEvent::Char(U'q')}, FormState::kAccepted},
      {"Ctrl-K X is no command", {KeyEvent::Char(Ctrl('K')), KeyEvent::Char(U'X')}, FormState::kEditing},
      {"D alone is a character", {KeyEvent::Char(U'D')}, FormState::kEditing},
      {"F9 is no key of the form", {K(Key::kF9)}, FormState::kEditing},
      {"Esc", {K(Key::kEscape)}, FormState::kAborted},
      {"Ctrl-C", {KeyEvent::Char(Ctrl('C'))}, FormState::kAborted},
      {"the terminal gone", {K(Key::kClosed)}, FormState::kAborted},
  };
  for (const Ending& ending : endings) {
    // Starts afresh, as the row before may have accepted or aborted the form.
    form_.Begin();
    FormState state = FormState::kEditing;
    for (const KeyEvent& key : ending.keys) state = form_.Press(key);
    EXPECT_EQ(state, ending.state) << ending.what;
  }
  // The chord's second key is not typed into the field.
  form_.Begin();
  // A 7 that reached the field would replace the value and show "7  .  ".
  Press({KeyEvent::Char(Ctrl('K')), KeyEvent::Char(U'7')});
  EXPECT_EQ(form_.FieldText(0), "  1.00");
}

TEST_F(EntryFormTest, AcceptStoresTheFieldBeingEdited) {
  Type("42");
  EXPECT_EQ(Press({K(Key::kF10)}), FormState::kAccepted);
  EXPECT_EQ(values_[0], 42);
  // Accepting leaves field 0 without entering another, so no "before" follows.
  EXPECT_EQ(log_, "after 0; ");
}

}  // namespace
}  // namespace forms
