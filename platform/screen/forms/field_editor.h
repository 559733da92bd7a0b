#pragma once

// Editing the text of one field inside its picture: the cursor moves over
// the editable positions only (and the place after the last one), typed characters go over (or, in insert
// mode, push along) the characters of the run of editable positions they
// fall in, and the picture's other characters never change.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/screen/forms/picture.h"

namespace forms {

class FieldEditor {
 public:
  // Starts editing `text` (as wide as the picture) with the cursor on the
  // first editable position. The first character typed before any other key
  // replaces the whole text, so typing a new value needs no deleting first.
  void Start(const Picture& picture, std::string_view text);

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }
  bool modified() const { return modified_; }
  bool insert_mode() const { return insert_mode_; }

  // Types `c` at the cursor. A character of the picture itself (the "." of a
  // number, the ":" of a time) moves the cursor past that character. The
  // cursor crosses a time's ":" on its own, but stops on a number's "." once
  // the digits before it are full: only "." or a cursor key goes on. Returns
  // false, changing nothing, when the field cannot take `c` there.
  bool Type(char32_t c);
  void Left();
  void Right();
  void Home();
  void End();        // just after the last character that is not blank
  void Backspace();  // removes the character before the cursor
  void Delete();     // removes the character under the cursor
  void ToggleInsert() { insert_mode_ = !insert_mode_; }
  // Puts the cursor on `position`, or on the nearest editable one after it.
  void MoveTo(std::size_t position);

 private:
  std::size_t FirstEditable() const;
  std::size_t LastEditable() const;
  std::size_t RunEnd(std::size_t position) const;  // one past the run of editable positions
  void RemoveAt(std::size_t position);
  bool TypeAtCursor(char32_t c);
  bool TakeLiteral(char32_t c);
  void Touch() { fresh_ = false; }

  Picture picture_{""};
  std::string text_;
  std::size_t cursor_ = 0;
  bool fresh_ = false;
  bool modified_ = false;
  bool insert_mode_ = false;
};

}  // namespace forms
