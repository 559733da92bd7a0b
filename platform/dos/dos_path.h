#pragma once

#include <string>
#include <string_view>

// Maps DOS path names onto the host file system. `\` and `/` both separate
// directories; a component that is not present with its exact spelling
// matches an entry that differs only in letter case.

namespace dos {

struct MappedPath {
  std::string host_path;      // the path to hand to the host system
  bool directory_found = true;  // false when a directory component is missing
};

// The host path of `dos_path`. Each component is taken as spelled when it
// exists so, else as the first (in byte order) entry matching it without regard
// to case, else as spelled. Used for opening and for creating alike: creating
// reuses an existing case-insensitive match of the last component.
MappedPath MapPath(std::string_view dos_path);

// True when `a` and `b` are equal ignoring the case of ASCII letters.
bool NamesMatch(std::string_view a, std::string_view b);

}  // namespace dos
