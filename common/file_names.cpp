/*
 * Splits and completes path strings by their characters alone, except where FileExists asks the
 * file system. LastDot decides for the functions here what counts as an extension. WordIsPath
 * tries its character tests first and chains AddMissingExtension into FileExists only for a word
 * they leave undecided.
 */
#include "common/file_names.h"

#include <cstdint>

#include "common/text.h"
#include "platform/dos/dos_file.h"

namespace {

constexpr std::size_t kExtensionLength = 4;

std::size_t LastDot(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return dot;
  // In "DIR.X\NAME" the last dot is at 3 and a backslash follows, so the dot belongs to the folder
  // and the answer is npos.
  if (name.find_first_of("\\/", dot) != std::string_view::npos) return std::string_view::npos;
  return dot;
}

}  // namespace

std::string_view FolderPart(std::string_view path) {
  std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1);
}

bool HasExtension(std::string_view name) { return LastDot(name) != std::string_view::npos; }

std::string ReplaceExtension(std::string_view name, std::string_view extension) {
  if (name.empty()) return {};
  std::string_view kept = extension.substr(0, kExtensionLength);
  std::size_t dot = LastDot(name);
  // Keeping dot + 1 characters keeps the dot itself, so "NAME." with "REP" gives "NAME.REP".
  if (dot != std::string_view::npos) return std::string(name.substr(0, dot + 1)) + std::string(kept);
  return std::string(name) + "." + std::string(kept);
}

std::string AddMissingExtension(std::string_view name, std::string_view extension) {
  if (name.empty() || HasExtension(name)) return std::string(name);
  return std::string(name) + "." + std::string(extension.substr(0, kExtensionLength));
}

bool FileExists(std::string_view path) {
  if (path.empty()) return false;
  std::uint8_t attributes = 0;
  if (!dos::GetAttributes(path, &attributes).ok()) return false;
  return (attributes & (dos::kAttributeDirectory | dos::kAttributeVolumeLabel)) == 0;
}

bool WordIsPath(std::string_view word, std::string_view default_extension, std::string_view own_switches) {
  if (word.empty() || word.front() != '/') return true;
  if (word.find_first_of("/\\", 1) != std::string_view::npos) return true;
  // The size test keeps word[1] in range for a lone "/". Only the word's letter is upper-cased, so
  // letters in own_switches must be upper case.
  if (word.size() > 1 && own_switches.find(UpperCase(word[1])) != std::string_view::npos) return false;
  return FileExists(AddMissingExtension(word, default_extension));
}
