#pragma once

#include <string>
#include <string_view>

// File-name rules shared by the programs. `\` and `/` both separate
// directories: a dot before the last separator is not an extension.

// The folder part of a path, its last separator included ("" for a bare
// name): what a file is created beside.
std::string_view FolderPart(std::string_view path);

// True when the name has a `.` with no separator after the last one.
bool HasExtension(std::string_view name);

// Replaces the extension (or adds one) with the first 4 characters of
// `extension`. An empty name stays empty.
std::string ReplaceExtension(std::string_view name, std::string_view extension);

// Adds `.` and the first 4 characters of `extension` when the name has no
// extension; a name ending in `.` has an empty one. An empty name stays empty.
std::string AddMissingExtension(std::string_view name, std::string_view extension);

// True when the path names an existing file that is neither a directory nor a
// volume label.
bool FileExists(std::string_view path);

// Whether a command-line word is a path rather than a switch. A word that does
// not start with `/` is a path. One that does is a path when it holds a
// second `/` or a `\`. Otherwise it is a switch when its second character,
// upper-cased, is one of `own_switches` (the program's own letters, such as
// "R?"), whatever files exist; any other such word is a path when, with
// `default_extension` added where it has none, it names an existing file
// (found as FileExists finds it), and a switch when it does not.
bool WordIsPath(std::string_view word, std::string_view default_extension, std::string_view own_switches = {});
