#pragma once

// How a field meets the variable it edits: the form shows the variable
// through Show when the field is drawn, and hands the edited text to Take
// when the user leaves a field whose text was changed.

#include <string>
#include <string_view>

namespace forms {

class FieldBinding {
 public:
  virtual ~FieldBinding() = default;
  // The variable's value as text in the field's picture.
  virtual std::string Show() const = 0;
  // Stores the value that `text` shows into the variable. False, with the
  // variable left as it was, when the text is no value the field can take.
  virtual bool Take(std::string_view text) = 0;
};

}  // namespace forms
