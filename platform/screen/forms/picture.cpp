/*
 * Judges a mask one position at a time; Accepts and Blank both rely on IsEditable, so the editable
 * mask characters are listed in one place.
 */
#include "platform/screen/forms/picture.h"

namespace forms {

namespace {

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace

bool Picture::IsEditable(std::size_t position) const {
  // A position past the end counts as not editable, which also keeps Accepts from indexing outside
  // the mask.
  if (position >= mask_.size()) return false;
  switch (mask_[position]) {
    case '#':
    case 'h':
    case 'm':
    case 's':
      return true;
    default:
      return false;
  }
}

bool Picture::Accepts(std::size_t position, char32_t c) const {
  if (!IsEditable(position)) return false;
  if (mask_[position] == '#') return IsDigit(c) || c == U'-' || c == U' ';
  return IsDigit(c) || c == U' ';
}

std::string Picture::Blank() const {
  std::string blank = mask_;
  for (std::size_t i = 0; i < blank.size(); ++i)
    if (IsEditable(i)) blank[i] = ' ';
  return blank;
}

}  // namespace forms
