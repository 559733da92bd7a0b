#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A text of at most N characters. Storing a longer text keeps its first N
// characters. In a file it takes a length byte and N character bytes.
template <std::size_t N>
class CountedString {
  static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 characters");

 public:
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kStoredSize = N + 1;

  CountedString() = default;
  CountedString(std::string_view text) { Assign(text); }  // NOLINT: converts like the stored form
  CountedString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }

  void Assign(std::string_view text) { text_.assign(text.substr(0, N)); }
  // Appends as much of `text` as still fits.
  void Append(std::string_view text) { text_.append(text.substr(0, N - text_.size())); }

  const std::string& str() const { return text_; }
  std::string_view view() const { return text_; }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  bool operator==(const CountedString& other) const = default;

  // The stored form: the length byte, the characters, zero padding.
  std::array<std::uint8_t, kStoredSize> ToBytes() const {
    std::array<std::uint8_t, kStoredSize> bytes{};
    bytes[0] = static_cast<std::uint8_t>(text_.size());
    for (std::size_t i = 0; i < text_.size(); ++i) bytes[i + 1] = static_cast<std::uint8_t>(text_[i]);
    return bytes;
  }
  // Reads the stored form; a length byte above N counts as N.
  static CountedString FromBytes(const std::uint8_t* bytes) {
    std::size_t length = bytes[0] > N ? N : bytes[0];
    return CountedString(std::string_view(reinterpret_cast<const char*>(bytes + 1), length));
  }

 private:
  std::string text_;
};
