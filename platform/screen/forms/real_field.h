#pragma once

// Real numbers in a picture of '#' positions with at most one decimal
// point, such as "###.##": the digits before the point are right-aligned in
// their positions, the decimals are filled out with zeros.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/screen/forms/field_binding.h"
#include "platform/screen/forms/picture.h"

namespace forms {

// `value` rounded to the picture's decimals. A value with more digits before
// the point than the picture has room for shows '*' in every digit
// position ("***.**").
std::string ShowReal(double value, const Picture& picture);

// The value that `text` (as wide as the picture) shows: an optional minus
// sign and digits before the point, blanks only around them; digits after
// it, blanks only after them. A text of blanks alone is 0. Nothing when the
// text shows no number.
std::optional<double> ParseReal(std::string_view text, const Picture& picture);

// A field bound to a real variable that takes the values from `minimum` to
// `maximum`.
class RealBinding : public FieldBinding {
 public:
  RealBinding(double* variable, Picture picture, double minimum, double maximum)
      : variable_(variable), picture_(std::move(picture)), minimum_(minimum), maximum_(maximum) {}

  std::string Show() const override { return ShowReal(*variable_, picture_); }
  bool Take(std::string_view text) override;

 private:
  double* variable_;
  Picture picture_;
  double minimum_;
  double maximum_;
};

}  // namespace forms
