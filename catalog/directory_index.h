#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/dos_path.h"

// The names in the folder of the library files, read once, so that finding
// which file a library name reaches costs no folder scan per name. The rule
// is the DOS path mapping's: the spelling that exists as given wins, else the
// first name (in byte order) that matches it without regard to the case of
// ASCII letters; a `NAME.` that matches nothing stands for `NAME` when that
// matches. Entries this run makes are added as it makes them.
class DirectoryIndex {
 public:
  // `folder` is the mapped folder (host path "" for the current folder).
  explicit DirectoryIndex(dos::MappedPath folder);

  // The name of the entry that `name` (one component) reaches, if any.
  std::optional<std::string> Match(std::string_view name) const;
  // The host path of the entry `name` reaches, or empty when none does.
  std::string Find(std::string_view name) const;
  // The path that opening or creating `name` uses, as dos::MapPath gives it.
  dos::MappedPath Map(std::string_view name) const;
  // Notes an entry made in the folder after it was read.
  void Add(std::string_view name);

  const std::string& directory() const { return directory_; }
  // The folder with every link resolved (empty when it cannot be resolved).
  const std::string& real_directory() const { return real_directory_; }

 private:
  std::optional<std::string> MatchComponent(std::string_view name) const;

  std::string directory_;
  std::string prefix_;  // the folder's host path as a prefix of its entries
  std::string real_directory_;
  bool directory_found_ = true;
  std::unordered_set<std::string> names_;
  std::unordered_map<std::string, std::string> by_folded_name_;  // the first match in byte order
};
