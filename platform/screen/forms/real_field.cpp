/*
 * Converts a double to the text of a picture and back. LayoutOf splits the picture at its first
 * point, and ShowReal and ParseReal share that split, so they agree on where whole digits and
 * decimals sit. RealBinding ties both to a variable: Take parses, checks the range and only then
 * stores.
 */
#include "platform/screen/forms/real_field.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

namespace forms {

namespace {

struct RealLayout {
  std::size_t point;     // where the decimal point is, or the picture's size
  std::size_t decimals;  // positions after it
};

// "###.##" gives point 3 and decimals 2, "##" gives 2 and 0; so point is also the width for the
// whole part, sign included.
RealLayout LayoutOf(const Picture& picture) {
  std::size_t point = picture.mask().find('.');
  if (point == std::string::npos) return {picture.size(), 0};
  return {point, picture.size() - point - 1};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string ShowReal(double value, const Picture& picture) {
  RealLayout layout = LayoutOf(picture);
  // A value that rounds to zero shows no sign.
  if (std::abs(value) < 0.5 * std::pow(10.0, -static_cast<double>(layout.decimals))) value = 0;
  char digits[400];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed,
                                    static_cast<int>(layout.decimals));
  std::string_view shown(digits, error == std::errc() ? end - digits : 0);
  std::size_t whole_width = shown.find('.');
  if (whole_width == std::string_view::npos) whole_width = shown.size();
  // The width is measured after rounding: 999.996 has become "1000.00", four characters where
  // "###.##" has three. A minus sign counts too, so -100 overflows. "inf" and "nan" could fit by
  // width, hence the separate test.
  if (error != std::errc() || whole_width > layout.point || !std::isfinite(value)) {
    std::string overflow = picture.mask();
    for (std::size_t i = 0; i < overflow.size(); ++i)
      if (picture.IsEditable(i)) overflow[i] = '*';
    return overflow;
  }
  std::string text(layout.point - whole_width, ' ');
  text += shown;
  return text;
}

std::optional<double> ParseReal(std::string_view text, const Picture& picture) {
  if (text.size() != picture.size()) return std::nullopt;
  RealLayout layout = LayoutOf(picture);
  std::string_view whole = text.substr(0, layout.point);
  std::string_view fraction = layout.point < text.size() ? text.substr(layout.point + 1) : std::string_view();

  std::size_t first = whole.find_first_not_of(' ');
  whole = first == std::string_view::npos ? std::string_view()
                                           : whole.substr(first, whole.find_last_not_of(' ') - first + 1);
  std::size_t fraction_end = fraction.find_last_not_of(' ');
  // Only trailing blanks go; the blank in "  1. 5" stays and fails the digit check below.
  fraction = fraction_end == std::string_view::npos ? std::string_view() : fraction.substr(0, fraction_end + 1);
  if (whole.empty() && fraction.empty()) return 0.0;

  bool negative = !whole.empty() && whole.front() == '-';
  std::string_view whole_digits = negative ? whole.substr(1) : whole;
  for (char c : whole_digits)
    if (!IsDigit(c)) return std::nullopt;
  for (char c : fraction)
    if (!IsDigit(c)) return std::nullopt;
  if (whole_digits.empty() && fraction.empty()) return std::nullopt;  // a sign alone

  // The added zeros put digits on both sides of the point: "   .5 " becomes "0.50".
  std::string number = std::string(whole_digits.empty() ? "0" : whole_digits) + "." + std::string(fraction) + "0";
  double value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return negative ? -value : value;
}

bool RealBinding::Take(std::string_view text) {
  std::optional<double> value = ParseReal(text, picture_);
  // A refused text leaves the variable as it was; both limits are themselves accepted.
  if (!value || *value < minimum_ || *value > maximum_) return false;
  *variable_ = *value;
  return true;
}

}  // namespace forms
