/*
 * Runs data entry over a list of fields, one of which is being edited at a time. The editor holds
 * the current field's text, while the other fields show what their bindings hold. Press deals with
 * accept keys and the Ctrl+K chord and hands other keys to Edit. Text goes from the editor to a
 * binding in LeaveField, which can refuse it and so keep the cursor in place. Fields have to be
 * added before Begin, which starts the editor on the first one.
 */
#include "platform/screen/forms/entry_form.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace forms {

void EntryForm::AddField(FormField field) { fields_.push_back(std::move(field)); }

void EntryForm::Begin() {
  chord_pending_ = false;
  if (!fields_.empty()) EnterField(0);
}

// The current field's text comes from the editor, so typing shows before the binding has taken it.
std::string EntryForm::FieldText(std::size_t index) const {
  if (index == current_) return editor_.text();
  return fields_[index].binding->Show();
}

int EntryForm::CursorColumn() const {
  return ScreenColumn(fields_[current_]) + static_cast<int>(editor_.cursor());
}

void EntryForm::Error(std::string_view message) {
  if (hooks_.error) hooks_.error(message);
}

// The editor is started before the hook runs, so a hook that asks for FieldText already gets the
// new field.
void EntryForm::EnterField(std::size_t index) {
  current_ = index;
  editor_.Start(fields_[index].picture, fields_[index].binding->Show());
  if (hooks_.before_edit) hooks_.before_edit(index);
}

// Unmodified text is not offered to the binding, but after_edit still runs. Refused text stays in
// the editor for correction, and the hook is not called.
bool EntryForm::LeaveField() {
  FormField& field = fields_[current_];
  if (editor_.modified() && !field.binding->Take(editor_.text())) {
    Error(field.invalid_message);
    return false;
  }
  if (hooks_.after_edit) hooks_.after_edit(current_);
  return true;
}

// Moving to the current field does nothing, so Enter in a form of one field neither checks nor
// restarts it.
void EntryForm::MoveToField(std::size_t index) {
  if (index == current_) return;
  if (LeaveField()) EnterField(index);
}

FormState EntryForm::Accept() { return LeaveField() ? FormState::kAccepted : FormState::kEditing; }

FormState EntryForm::Press(const KeyEvent& event) {
  // Without fields there is no editor to serve, so only closing and accepting have an effect.
  if (fields_.empty()) {
    if (event.key == Key::kEscape || event.key == Key::kClosed) return FormState::kAborted;
    return std::find(accept_keys_.begin(), accept_keys_.end(), event.key) != accept_keys_.end()
               ? FormState::kAccepted
               : FormState::kEditing;
  }
  // The key after Ctrl+K is used up whatever it is: D or Q accepts, a closed window aborts, and
  // others, even Escape or an accept key, just end the chord.
  if (chord_pending_) {
    chord_pending_ = false;
    char32_t c = event.character;
    if (event.key == Key::kCharacter && (c == U'D' || c == U'd' || c == Ctrl('D') || c == U'Q' || c == U'q' ||
                                         c == Ctrl('Q')))
      return Accept();
    return event.key == Key::kClosed ? FormState::kAborted : FormState::kEditing;
  }
  // Tested before Edit, so an accept key loses its editing meaning: Enter listed here ends the
  // form instead of moving on.
  if (std::find(accept_keys_.begin(), accept_keys_.end(), event.key) != accept_keys_.end()) return Accept();
  return Edit(event);
}

FormState EntryForm::Edit(const KeyEvent& event) {
  std::size_t count = fields_.size();
  switch (event.key) {
    case Key::kEscape:
    case Key::kClosed:
      return FormState::kAborted;
    case Key::kCtrlEnter:
      return Accept();
    case Key::kEnter:
    case Key::kTab:
      MoveToField((current_ + 1) % count);
      break;
    case Key::kBackTab:
      // Adding the count first keeps the unsigned index from going below zero: with three fields,
      // 0 goes to (0 + 3 - 1) % 3 = 2.
      MoveToField((current_ + count - 1) % count);
      break;
    case Key::kUp:
      MoveVertically(-1);
      break;
    case Key::kDown:
      MoveVertically(+1);
      break;
    case Key::kPageUp:
      MoveToField(0);
      break;
    case Key::kPageDown:
      MoveToField(count - 1);
      break;
    case Key::kLeft:
      editor_.Left();
      break;
    case Key::kRight:
      editor_.Right();
      break;
    case Key::kHome:
      editor_.Home();
      break;
    case Key::kEnd:
      editor_.End();
      break;
    case Key::kBackspace:
      editor_.Backspace();
      break;
    case Key::kDelete:
      editor_.Delete();
      break;
    case Key::kInsert:
      editor_.ToggleInsert();
      break;
    case Key::kF1:
      if (hooks_.help) hooks_.help();
      break;
    case Key::kLeftClick:
      Click(event.row, event.column);
      break;
    case Key::kCharacter: {
      // The control letters must be tested before the range check that drops the remaining control
      // characters.
      char32_t c = event.character;
      if (c == Ctrl('K')) chord_pending_ = true;
      else if (c == Ctrl('C')) return FormState::kAborted;
      else if (c == Ctrl('S')) editor_.Left();
      else if (c == Ctrl('D')) editor_.Right();
      else if (c == Ctrl('E')) MoveVertically(-1);
      else if (c == Ctrl('X')) MoveVertically(+1);
      else if (c == Ctrl('G')) editor_.Delete();
      else if (c == Ctrl('V')) editor_.ToggleInsert();
      else if (c < 0x20 || c == 0x7F) break;  // other control characters mean nothing here
      else if (!editor_.Type(c)) Error(kInvalidCharacter);
      break;
    }
    default:
      break;
  }
  return FormState::kEditing;
}

// The nearest field in the closest row above (direction -1) or below (+1),
// the one nearest in column first; none there, the cursor stays.
void EntryForm::MoveVertically(int direction) {
  const FormField& from = fields_[current_];
  std::size_t best = current_;
  int best_rows = 0;
  int best_columns = 0;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    // The factor makes distances positive in the wanted direction: going up from row 5, row 3
    // counts as 2 and row 6 as -1.
    int rows = (fields_[i].row - from.row) * direction;
    if (rows <= 0) continue;
    int columns = std::abs(fields_[i].column - from.column);
    // `best` equal to `current_` means that none has been found yet, since the current field
    // itself is skipped at distance 0.
    if (best == current_ || rows < best_rows || (rows == best_rows && columns < best_columns)) {
      best = i;
      best_rows = rows;
      best_columns = columns;
    }
  }
  MoveToField(best);
}

// A field is hit across its picture's width: five characters from column 10 cover columns 10 to
// 14. Clicks elsewhere are ignored.
void EntryForm::Click(int row, int column) {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const FormField& field = fields_[i];
    int first = ScreenColumn(field);
    if (row != ScreenRow(field) || column < first || column >= first + static_cast<int>(field.picture.size()))
      continue;
    MoveToField(i);
    // The move fails when the old field's text is refused, and the cursor must then stay where it
    // was.
    if (current_ == i) editor_.MoveTo(static_cast<std::size_t>(column - first));
    return;
  }
}

}  // namespace forms
