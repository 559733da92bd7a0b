#pragma once

// A data-entry form: prompts and fields in a framed window, edited one field
// at a time until the user accepts or aborts the form. Each field is bound
// to a variable of the caller, which holds the edited value once the user
// leaves the field. The form itself draws nothing and reads no keys: a
// FormScreen shows it and feeds it keys.
//
// Keys: Tab, Enter, Shift-Tab and the cursor keys move between fields
// (Up and Down to the field above or below, PgUp and PgDn to the first and
// the last); Left, Right, Home, End, Backspace, Delete and Insert edit inside
// a field, as do the WordStar keys Ctrl-S, Ctrl-D, Ctrl-E, Ctrl-X, Ctrl-G and
// Ctrl-V. Ctrl-Enter, Ctrl-K D and Ctrl-K Q accept the form, as does every
// key added with AddAcceptKey; Esc and Ctrl-C abort it. F1 asks for help.
// A field whose changed text is no value it can take keeps the cursor: the
// form cannot be left through it, except by aborting.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/forms/field_binding.h"
#include "platform/screen/forms/field_editor.h"
#include "platform/screen/forms/key_event.h"
#include "platform/screen/forms/picture.h"

namespace forms {

// The kit's messages, handed to the error hook.
constexpr std::string_view kInvalidCharacter = "Invalid character";
constexpr std::string_view kInvalidNumber = "Invalid number";
constexpr std::string_view kInvalidTime = "Invalid time";

// The inside of a framed window, in 1-based screen cells; the frame lies
// around it. The titles are shown centred in the frame's top and bottom edges.
struct WindowLayout {
  int left = 1;
  int top = 1;
  int right = 80;
  int bottom = 25;
  std::string header;
  std::string footer;
};

// The form's pluggable procedures. An empty one does nothing.
struct FormHooks {
  std::function<void(std::size_t field)> before_edit;  // a field is entered
  std::function<void(std::size_t field)> after_edit;   // a field is left with a good value
  // A key the field cannot take, or a value it cannot hold ("Invalid number").
  std::function<void(std::string_view message)> error;
  std::function<void()> help;  // F1
};

struct FormField {
  std::string prompt;
  int prompt_row = 0;  // 1-based, relative to the window's top-left corner
  int prompt_column = 0;
  int row = 0;
  int column = 0;
  Picture picture{""};
  std::unique_ptr<FieldBinding> binding;
  std::string invalid_message;  // for the error hook when Take fails
};

enum class FormState { kEditing, kAccepted, kAborted };

class EntryForm {
 public:
  explicit EntryForm(WindowLayout window) : window_(std::move(window)) {}

  // Fields are edited in the order they are added.
  void AddField(FormField field);
  void AddAcceptKey(Key key) { accept_keys_.push_back(key); }
  void SetHooks(FormHooks hooks) { hooks_ = std::move(hooks); }

  // Starts editing at the first field.
  void Begin();
  // Reacts to one key; kAccepted or kAborted when the form is left.
  FormState Press(const KeyEvent& event);

  const WindowLayout& window() const { return window_; }
  const std::vector<FormField>& fields() const { return fields_; }
  std::size_t current() const { return current_; }
  bool insert_mode() const { return editor_.insert_mode(); }
  // What field `index` shows: the text being edited, or its variable's value.
  std::string FieldText(std::size_t index) const;
  // The screen cells (1-based) of a field's first position and of the cursor.
  int ScreenRow(const FormField& field) const { return window_.top + field.row - 1; }
  int ScreenColumn(const FormField& field) const { return window_.left + field.column - 1; }
  int CursorColumn() const;

 private:
  FormState Edit(const KeyEvent& event);
  FormState Accept();
  bool LeaveField();
  void EnterField(std::size_t index);
  void MoveToField(std::size_t index);
  void MoveVertically(int direction);
  void Click(int row, int column);
  void Error(std::string_view message);

  WindowLayout window_;
  std::vector<FormField> fields_;
  std::vector<Key> accept_keys_;
  FormHooks hooks_;
  FieldEditor editor_;
  std::size_t current_ = 0;
  bool chord_pending_ = false;  // Ctrl-K typed, waiting for its second key
};

}  // namespace forms
