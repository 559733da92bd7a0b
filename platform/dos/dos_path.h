#pragma once

#include <string>
#include <string_view>

// Maps DOS path names onto the host file system. `\` and `/` both separate
// directories; a component that is not present with its exact spelling
// matches an entry that differs only in the case of ASCII letters. No path is
// ever cut: every service here takes the whole path it is given.

namespace dos {

struct MappedPath {
  std::string host_path;      // the path to hand to the host system
  bool directory_found = true;  // false when a directory component is missing
};

// The host path of `dos_path`. Each component is taken as spelled when it
// exists so, else as the first (in byte order) entry matching it without regard
// to ASCII case, else as spelled. Used for opening and for creating alike:
// creating reuses an existing case-insensitive match of the last component.
// A last component `NAME.` (a DOS name typed without extension) that does not
// exist, in any case, stands for `NAME` when that exists (matched the same
// way); otherwise it stays `NAME.`.
MappedPath MapPath(std::string_view dos_path);

// True when `a` and `b` are equal ignoring the case of ASCII letters.
bool NamesMatch(std::string_view a, std::string_view b);

// The path as a DOS program shows it upper-cased: only `a`-`z` change; every
// other byte (UTF-8 sequences included) stays as typed. For messages; open the
// path as typed, so that a name existing exactly as typed is the one used.
std::string UpperCasePath(std::string_view path);

// True when both paths map to existing files (or directories) with the same
// device and inode: the same file through a link or another spelling.
bool SameFile(std::string_view dos_path_a, std::string_view dos_path_b);

}  // namespace dos
