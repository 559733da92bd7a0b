#pragma once

// A field's picture: the mask that says which character positions a user
// types into and which characters each of them takes. The other characters
// of the picture are shown as they stand and skipped by the cursor.
//
//   #         a digit, a minus sign or a blank (numbers)
//   h m s     a digit or a blank (hours, minutes, seconds of a time)
//
// So "###.##" is a number with up to three digits before a fixed decimal
// point and two after it, and "hh:mm:ss" a time of day.

#include <cstddef>
#include <string>
#include <string_view>

namespace forms {

class Picture {
 public:
  explicit Picture(std::string_view mask) : mask_(mask) {}

  const std::string& mask() const { return mask_; }
  std::size_t size() const { return mask_.size(); }
  bool IsEditable(std::size_t position) const;
  // Whether `c` may be typed at the editable `position`.
  bool Accepts(std::size_t position, char32_t c) const;
  // The picture with blanks in every editable position: an empty field.
  std::string Blank() const;

 private:
  std::string mask_;
};

}  // namespace forms
