#include "addrbook/sort_key.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace {

bool IsClosingBracket(char c) { return c == ')' || c == ']' || c == '}'; }
bool IsOpeningBracket(char c) { return c == '(' || c == '[' || c == '{'; }

// UpperCase of every byte, looked up rather than worked out per character.
const std::array<unsigned char, 256> kUpperCase = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(UpperCase(static_cast<char>(c)));
  return table;
}();

}  // namespace

SortKeyBytes SortKey(std::string_view name) {
  // Upper-casing never makes a blank, a control or a bracket, so it can wait
  // until the word is picked.
  std::string_view s = Trim(name);
  if (!s.empty() && IsClosingBracket(s.back())) {
    // Brackets are not matched by kind: "SMITH [WORK)" loses "[WORK)" too.
    while (!s.empty() && !IsOpeningBracket(s.back())) s.remove_suffix(1);
    while (!s.empty() && IsOpeningBracket(s.back())) s.remove_suffix(1);
    s = Trim(s);
  }
  std::size_t last_space = s.rfind(' ');
  if (last_space != std::string_view::npos) s.remove_prefix(last_space + 1);

  SortKeyBytes key;
  key.fill(' ');
  std::size_t length = std::min(s.size(), kSortKeySize);
  std::memcpy(key.data(), s.data(), length);
  for (std::size_t i = 0; i < length; ++i) key[i] = kUpperCase[key[i]];
  return key;
}
