#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/dos_path.h"

namespace dos {

// The names in one folder, read once, and the DOS name rule that says which
// entry a name reaches: the spelling that exists as given wins, else the
// first name (in byte order) that matches it without regard to the case of
// ASCII letters; a final `NAME.` that matches nothing stands for `NAME` when
// that matches. MapPath looks names up through it; a program that opens
// thousands of files in one folder keeps one, so that finding a name costs
// no folder scan. Entries made after the folder was read are added with Add.
class FolderIndex {
 public:
  // `folder` is the mapped folder (host path "" for the current folder).
  explicit FolderIndex(MappedPath folder);

  // The name of the entry that `name` (one component) reaches, if any.
  // `final_component`: the `NAME.` rule applies (it does for the last
  // component of a path only).
  std::optional<std::string> Match(std::string_view name, bool final_component = true) const;
  // The host path of the entry `name` reaches, or empty when none does.
  std::string Find(std::string_view name) const;
  // The path that opening or creating `name` uses, as MapPath gives it.
  MappedPath Map(std::string_view name) const;
  // Notes an entry made in the folder after it was read.
  void Add(std::string_view name);

  const std::string& directory() const { return directory_; }
  // The folder with every link resolved (empty when it cannot be resolved).
  const std::string& real_directory() const;

 private:
  std::optional<std::string> MatchComponent(std::string_view name) const;

  std::string directory_;
  std::string prefix_;  // the folder's host path as a prefix of its entries
  mutable std::string real_directory_;
  mutable bool resolved_ = false;
  bool directory_found_ = true;
  std::unordered_set<std::string> names_;
  std::unordered_map<std::string, std::string> by_folded_name_;  // the first match in byte order
};

}  // namespace dos
