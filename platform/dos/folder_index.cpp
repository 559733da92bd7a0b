/*
 * Reads a folder's entries once into two tables and answers name look-ups from them without
 * another scan. One table holds the exact spellings, the other maps each upper-cased name to the
 * single spelling that wins. The constructor and Add fill both; Match, on which Find and Map rest,
 * tries the exact table first.
 */
#include "platform/dos/folder_index.h"

#include <dirent.h>

#include <climits>
#include <cstdlib>
#include <utility>

namespace dos {

FolderIndex::FolderIndex(MappedPath folder)
    : directory_(std::move(folder.host_path)), directory_found_(folder.directory_found) {
  // An empty path or one that ends in a slash needs no separator: `/` gives `/name`, not `//name`.
  prefix_ = directory_.empty() || directory_.back() == '/' ? directory_ : directory_ + "/";
  if (!directory_found_) return;
  DIR* dir = opendir(directory_.empty() ? "." : directory_.c_str());
  // A folder that cannot be opened leaves the index empty, so Map gives names back as spelled.
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name != "." && name != "..") Add(name);
  }
  closedir(dir);
}

const std::string& FolderIndex::real_directory() const {
  if (!resolved_ && directory_found_) {
    char resolved[PATH_MAX];
    if (realpath(directory_.empty() ? "." : directory_.c_str(), resolved) != nullptr) real_directory_ = resolved;
  }
  // Set after a failure too, so realpath is tried at most once.
  resolved_ = true;
  return real_directory_;
}

void FolderIndex::Add(std::string_view name) {
  names_.emplace(name);
  auto [first, added] = by_folded_name_.try_emplace(UpperCasePath(name), name);
  // README and readme share a key, and README is kept whichever comes first, because upper-case
  // letters have the lower byte values.
  if (!added && name < first->second) first->second = std::string(name);
}

std::optional<std::string> FolderIndex::MatchComponent(std::string_view name) const {
  if (names_.count(std::string(name))) return std::string(name);
  auto folded = by_folded_name_.find(UpperCasePath(name));
  if (folded == by_folded_name_.end()) return std::nullopt;
  return folded->second;
}

std::optional<std::string> FolderIndex::Match(std::string_view name, bool final_component) const {
  if (name == "." || name == "..") return std::nullopt;
  if (auto found = MatchComponent(name)) return found;
  if (!final_component || name.size() < 2 || name.back() != '.') return std::nullopt;
  std::string_view bare = name.substr(0, name.size() - 1);
  // Only a single dot is dropped: `A.` may reach `A`, but `A..` never falls back to `A.`.
  if (bare.back() == '.') return std::nullopt;
  return MatchComponent(bare);
}

std::string FolderIndex::Find(std::string_view name) const {
  auto found = Match(name);
  return found ? prefix_ + *found : std::string();
}

MappedPath FolderIndex::Map(std::string_view name) const {
  auto found = Match(name);
  return MappedPath{prefix_ + (found ? *found : std::string(name)), directory_found_};
}

}  // namespace dos
