#include "catalog/directory_index.h"

#include <dirent.h>

#include <utility>

namespace {

std::string FoldAscii(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return folded;
}

}  // namespace

DirectoryIndex::DirectoryIndex(std::string directory) : directory_(std::move(directory)) {
  DIR* dir = opendir(directory_.empty() ? "." : directory_.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name != "." && name != "..") Add(name);
  }
  closedir(dir);
}

void DirectoryIndex::Add(std::string_view name) {
  names_.emplace(name);
  auto [first, added] = by_folded_name_.try_emplace(FoldAscii(name), name);
  if (!added && name < first->second) first->second = std::string(name);
}

std::string DirectoryIndex::Find(std::string_view name) const {
  std::string prefix = directory_.empty() ? "" : directory_.back() == '/' ? directory_ : directory_ + "/";
  if (names_.count(std::string(name))) return prefix + std::string(name);
  auto folded = by_folded_name_.find(FoldAscii(name));
  return folded == by_folded_name_.end() ? std::string() : prefix + folded->second;
}
