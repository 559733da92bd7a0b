#include "platform/screen/forms/field_editor.h"

#include <utility>

namespace forms {

void FieldEditor::Start(const Picture& picture, std::string_view text) {
  picture_ = picture;
  text_.assign(text);
  text_.resize(picture_.size(), ' ');
  cursor_ = FirstEditable();
  fresh_ = true;
  modified_ = false;
}

std::size_t FieldEditor::FirstEditable() const {
  for (std::size_t i = 0; i < picture_.size(); ++i)
    if (picture_.IsEditable(i)) return i;
  return 0;
}

std::size_t FieldEditor::LastEditable() const {
  for (std::size_t i = picture_.size(); i > 0; --i)
    if (picture_.IsEditable(i - 1)) return i - 1;
  return 0;
}

std::size_t FieldEditor::RunEnd(std::size_t position) const {
  while (position < picture_.size() && picture_.IsEditable(position)) ++position;
  return position;
}

void FieldEditor::RemoveAt(std::size_t position) {
  std::size_t end = RunEnd(position);
  if (position >= end) return;
  text_.erase(position, 1);
  text_.insert(end - 1, 1, ' ');
  modified_ = true;
}

bool FieldEditor::Type(char32_t c) {
  if (!fresh_) return TypeAtCursor(c);
  // The first character of a new value replaces the old one, if the field
  // can take it at all.
  std::string old_text = text_;
  text_ = picture_.Blank();
  if (!TypeAtCursor(c)) {
    text_ = std::move(old_text);
    return false;
  }
  modified_ = true;
  return true;
}

bool FieldEditor::TypeAtCursor(char32_t c) {
  if (picture_.Accepts(cursor_, c)) {
    std::size_t end = RunEnd(cursor_);
    if (insert_mode_) {
      if (text_[end - 1] != ' ') return false;  // the run is full
      text_.erase(end - 1, 1);
      text_.insert(cursor_, 1, ' ');
    }
    text_[cursor_] = static_cast<char>(c);
    modified_ = true;
    // With the digits before a decimal point all typed, the cursor waits on
    // the point: a further digit is refused rather than put among the
    // decimals, where it would make the value ten times smaller.
    if (cursor_ + 1 == end && picture_.mask()[end - 1] == '#' && end < picture_.size() &&
        picture_.mask()[end] == '.') {
      Touch();
      cursor_ = end;
      return true;
    }
    Right();
    return true;
  }
  if (TakeLiteral(c)) {
    Touch();
    return true;
  }
  return false;
}

// A typed picture character moves the cursor past the next one in the
// picture; typed right after crossing it (a user typing "123.45" in full), it
// is taken as already done.
bool FieldEditor::TakeLiteral(char32_t c) {
  if (c >= 0x80 || c == U' ' || picture_.Accepts(cursor_, c)) return false;
  char literal = static_cast<char>(c);
  if (cursor_ > 0 && !picture_.IsEditable(cursor_ - 1) && picture_.mask()[cursor_ - 1] == literal) return true;
  for (std::size_t i = cursor_; i < picture_.size(); ++i) {
    if (!picture_.IsEditable(i) && picture_.mask()[i] == literal) {
      for (std::size_t j = i + 1; j < picture_.size(); ++j) {
        if (picture_.IsEditable(j)) {
          cursor_ = j;
          return true;
        }
      }
      return false;
    }
  }
  return false;
}

void FieldEditor::Left() {
  Touch();
  for (std::size_t i = cursor_; i > 0; --i) {
    if (picture_.IsEditable(i - 1)) {
      cursor_ = i - 1;
      return;
    }
  }
}

void FieldEditor::Right() {
  Touch();
  for (std::size_t i = cursor_ + 1; i < picture_.size(); ++i) {
    if (picture_.IsEditable(i)) {
      cursor_ = i;
      return;
    }
  }
  cursor_ = picture_.size();
}

void FieldEditor::Home() {
  Touch();
  cursor_ = FirstEditable();
}

void FieldEditor::End() {
  Touch();
  std::size_t last_filled = picture_.size();
  for (std::size_t i = 0; i < picture_.size(); ++i)
    if (picture_.IsEditable(i) && text_[i] != ' ') last_filled = i;
  if (last_filled == picture_.size()) {
    cursor_ = FirstEditable();
    return;
  }
  cursor_ = last_filled;
  Right();
}

void FieldEditor::Backspace() {
  Touch();
  std::size_t before = cursor_;
  Left();
  if (cursor_ == before) return;
  RemoveAt(cursor_);
}

void FieldEditor::Delete() {
  Touch();
  RemoveAt(cursor_);
}

void FieldEditor::MoveTo(std::size_t position) {
  Touch();
  for (std::size_t i = position; i < picture_.size(); ++i) {
    if (picture_.IsEditable(i)) {
      cursor_ = i;
      return;
    }
  }
  cursor_ = LastEditable();
}

}  // namespace forms
