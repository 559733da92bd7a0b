/*
 * Reads a folder once into two tables, the exact names and one spelling per case-folded name, and
 * answers lookups from them. The constructor fills both through Add, as later additions do, which
 * keeps them in step. Find and Map share Match and differ on a miss: Find gives an empty string,
 * Map the path with the name as given.
 */
#include "catalog/directory_index.h"

#include <dirent.h>

#include <climits>
#include <cstdlib>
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

DirectoryIndex::DirectoryIndex(dos::MappedPath folder)
    : directory_(std::move(folder.host_path)), directory_found_(folder.directory_found) {
  // "LIB" becomes "LIB/", while "" and "/" stay as they are.
  prefix_ = directory_.empty() || directory_.back() == '/' ? directory_ : directory_ + "/";
  char resolved[PATH_MAX];
  if (directory_found_ && realpath(directory_.empty() ? "." : directory_.c_str(), resolved) != nullptr) {
    real_directory_ = resolved;
  }
  if (!directory_found_) return;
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
  // readdir promises no order, so the smallest spelling is kept: FORUM.L1 replaces Forum.L1.
  if (!added && name < first->second) first->second = std::string(name);
}

std::optional<std::string> DirectoryIndex::MatchComponent(std::string_view name) const {
  if (names_.count(std::string(name))) return std::string(name);
  auto folded = by_folded_name_.find(FoldAscii(name));
  if (folded == by_folded_name_.end()) return std::nullopt;
  return folded->second;
}

std::optional<std::string> DirectoryIndex::Match(std::string_view name) const {
  if (name == "." || name == "..") return std::nullopt;
  if (auto found = MatchComponent(name)) return found;
  if (name.size() < 2 || name.back() != '.') return std::nullopt;
  std::string_view bare = name.substr(0, name.size() - 1);
  // Only one final dot may be dropped, so "NAME.." matches nothing here. The size test above keeps
  // bare from being empty.
  if (bare.back() == '.') return std::nullopt;
  return MatchComponent(bare);
}

std::string DirectoryIndex::Find(std::string_view name) const {
  auto found = Match(name);
  return found ? prefix_ + *found : std::string();
}

dos::MappedPath DirectoryIndex::Map(std::string_view name) const {
  auto found = Match(name);
  return dos::MappedPath{prefix_ + (found ? *found : std::string(name)), directory_found_};
}
