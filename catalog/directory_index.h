#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

// The names in the folder of the library files, read once, so that finding
// which file a library name reaches costs no folder scan per name: the
// spelling that exists as given wins, else the first name (in byte order)
// that matches it without regard to the case of ASCII letters, as the DOS
// path mapping decides.
class DirectoryIndex {
 public:
  // `directory` is a host path ("" for the current folder).
  explicit DirectoryIndex(std::string directory);

  // The host path that `name` (one component) reaches in the folder, or
  // empty when no entry matches it.
  std::string Find(std::string_view name) const;
  // Notes an entry made in the folder after it was read.
  void Add(std::string_view name);

  const std::string& directory() const { return directory_; }

 private:
  std::string directory_;
  std::unordered_set<std::string> names_;
  std::unordered_map<std::string, std::string> by_folded_name_;  // the first match in byte order
};
