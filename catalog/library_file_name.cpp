#include "catalog/library_file_name.h"

#include "common/file_names.h"
#include "common/text.h"

namespace {

constexpr std::size_t kNameBytes = 3;

// What of the library's name goes into the extension.
std::string_view NamePart(std::string_view library) { return CutToBytes(library, kNameBytes); }

bool LeadsElsewhere(char c) { return c == '\\' || c == '/' || c == ':' || c == '\0'; }

// Where a key starts looking in the table of numbers: its bits well mixed.
std::size_t Slot(std::uint32_t key) { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32); }

}  // namespace

std::string LibraryExtension(std::string_view library) {
  std::string extension = "L" + std::string(NamePart(library));
  for (char& c : extension) {
    if (LeadsElsewhere(c)) c = kReplacementCharacter;
  }
  for (std::size_t i = 0; i + 1 < extension.size(); ++i) {
    if (extension[i] != '.' || extension[i + 1] != '.') continue;
    std::size_t end = i;
    while (end < extension.size() && extension[end] == '.') extension[end++] = kReplacementCharacter;
    i = end;
  }
  return extension;
}

std::string LibraryFileName(std::string_view catalog_path, std::string_view library) {
  return ReplaceExtension(catalog_path, LibraryExtension(library));
}

std::size_t LibraryFileNames::Number(std::string_view library) {
  // The length and up to three bytes, NUL included, tell names apart.
  std::string_view start = NamePart(library);
  // One more than the length in the top byte: no key is 0, not even that of "".
  std::uint32_t key = static_cast<std::uint32_t>(start.size() + 1) << 24;
  for (std::size_t i = 0; i < start.size(); ++i) {
    key |= static_cast<std::uint32_t>(static_cast<unsigned char>(start[i])) << (16 - 8 * i);
  }
  std::size_t mask = numbers_.size() - 1;
  std::size_t slot = Slot(key) & mask;
  while (numbers_[slot].first != key) {
    if (numbers_[slot].first == 0) {
      numbers_[slot] = {key, static_cast<std::uint32_t>(names_.size())};
      names_.push_back(LibraryFileName(catalog_path_, start));
      if (names_.size() * 2 > numbers_.size()) Grow();
      return names_.size() - 1;
    }
    slot = (slot + 1) & mask;
  }
  return numbers_[slot].second;
}

void LibraryFileNames::Grow() {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> old(numbers_.size() * 2);
  old.swap(numbers_);
  std::size_t mask = numbers_.size() - 1;
  for (const auto& entry : old) {
    if (entry.first == 0) continue;
    std::size_t slot = Slot(entry.first) & mask;
    while (numbers_[slot].first != 0) slot = (slot + 1) & mask;
    numbers_[slot] = entry;
  }
}
