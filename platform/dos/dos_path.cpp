/*
 * Turns a DOS path into a host path by walking its components from left to right and looking each
 * one up in the real directories. MapPath splits at either separator, and the path built so far is
 * the directory in which the next component is sought. SameFile maps both of its paths this way
 * and compares what the host says about them. The answer describes the file system at that moment:
 * nothing is held open, so an entry can appear or vanish before the caller uses the path.
 */
#include "platform/dos/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>
#include <vector>

namespace dos {
namespace {

// Upper and lower case lie 32 apart in ASCII. The locale plays no part, so bytes above 127 pass
// unchanged.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool Exists(const std::string& path) {
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
  // existing.
  return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& base, std::string_view component);

// The entry of `directory` that matches `name` without regard to case.
std::optional<std::string> FindFolded(const std::string& directory, std::string_view name) {
  // An empty directory is the start of a relative path and means the current one. A directory that
  // cannot be opened has no match.
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* entry = readdir(dir)) {
    std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == "..") continue;
    // readdir returns entries in no fixed order; keeping the smallest makes the choice repeatable,
    // `EXACT.DB` before `Exact.db`.
    if (NamesMatch(candidate, name) && (!best || candidate < *best)) best = std::string(candidate);
  }
  closedir(dir);
  return best;
}

// The host name of an existing `component` of `directory`: as spelled, else
// its case-insensitive match.
std::optional<std::string> FindComponent(const std::string& directory, std::string_view component) {
  if (Exists(Join(directory, component))) return std::string(component);
  return FindFolded(directory, component);
}

std::string Join(const std::string& base, std::string_view component) {
  // No slash goes in front of the first component, so a relative path stays relative.
  if (base.empty()) return std::string(component);
  if (base.back() == '/') return base + std::string(component);
  return base + "/" + std::string(component);
}

// `NAME.` typed for a file without extension: the existing `NAME`, if any.
std::optional<std::string> WithoutFinalDot(const std::string& directory, std::string_view component) {
  // Something must stand before the dot, and just one dot is dropped: `noext.` may become `noext`,
  // while `noext..` is left alone.
  if (component.size() < 2 || component.back() != '.' || component == "..") return std::nullopt;
  std::string_view bare = component.substr(0, component.size() - 1);
  if (bare.back() == '.') return std::nullopt;
  return FindComponent(directory, bare);
}

}  // namespace

std::string UpperCasePath(std::string_view path) {
  std::string upper(path);
  for (char& c : upper) c = FoldAscii(c);
  return upper;
}

bool SameFile(std::string_view dos_path_a, std::string_view dos_path_b) {
  if (dos_path_a.empty() || dos_path_b.empty()) return false;
  struct stat a;
  struct stat b;
  // stat follows links, so a link and its target agree. A path that cannot be looked up is not
  // even the same as itself.
  if (stat(MapPath(dos_path_a).host_path.c_str(), &a) != 0) return false;
  if (stat(MapPath(dos_path_b).host_path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool NamesMatch(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

MappedPath MapPath(std::string_view dos_path) {
  MappedPath result;
  std::vector<std::string_view> components;
  std::size_t start = 0;
  bool absolute = !dos_path.empty() && (dos_path[0] == '/' || dos_path[0] == '\\');
  // Runs one step past the end so that the last component is closed like the others; empty ones
  // are dropped, so `a\\b` gives `a` and `b`.
  for (std::size_t i = 0; i <= dos_path.size(); ++i) {
    if (i == dos_path.size() || dos_path[i] == '/' || dos_path[i] == '\\') {
      if (i > start) components.push_back(dos_path.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string path = absolute ? "/" : "";
  bool trailing_separator =
      !dos_path.empty() && (dos_path.back() == '/' || dos_path.back() == '\\');
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::string_view component = components[i];
    bool last = i + 1 == components.size();
    std::string exact = Join(path, component);
    // Below a missing directory there is nothing to search, so the rest is appended as typed. `..`
    // is kept, since after a symbolic link it need not lead back to the component before it.
    if (component == "." || component == ".." || !result.directory_found || Exists(exact)) {
      path = exact;
    } else if (auto folded = FindFolded(path, component)) {
      path = Join(path, *folded);
    } else if (auto bare = last ? WithoutFinalDot(path, component) : std::nullopt) {
      path = Join(path, *bare);
    } else {
      path = exact;
      // A missing last name is no error here, as the caller may be about to create it.
      if (!last) result.directory_found = false;
    }
  }
  // Put back because splitting loses it: `LOGS\` becomes `Logs/`, which the host accepts only for
  // a directory. The root already ends in a slash.
  if (trailing_separator && !path.empty() && path.back() != '/') path += '/';
  result.host_path = path;
  return result;
}

}  // namespace dos
