/*
 * Turns a DOS path into a host path one component at a time: a name that exists as spelled is
 * taken, otherwise the folder is asked for a match. Also compares paths by file identity and names
 * without regard to ASCII case.
 */
#include "platform/dos/dos_path.h"

#include "platform/dos/file_identity.h"
#include "platform/dos/folder_index.h"

#include <sys/stat.h>

#include <vector>

namespace dos {
namespace {

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Uses lstat, so a dangling link counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& base, std::string_view component) {
  if (base.empty()) return std::string(component);
  if (base.back() == '/') return base + std::string(component);
  return base + "/" + std::string(component);
}

}  // namespace

std::string UpperCasePath(std::string_view path) {
  std::string upper(path);
  for (char& c : upper) c = FoldAscii(c);
  return upper;
}

bool SameFile(std::string_view dos_path_a, std::string_view dos_path_b) {
  if (dos_path_a.empty() || dos_path_b.empty()) return false;
  FileIdentity a;
  FileIdentity b;
  // Two equal spellings of a missing file give false, as neither has an identity.
  return IdentityOfPath(dos_path_a, &a).ok() && IdentityOfPath(dos_path_b, &b).ok() && a.SameFileAs(b);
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
  // Runs one past the end to close the last component. Empty ones are dropped, so `a\b//c` gives
  // a, b and c.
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
    // Once a directory is missing, the rest is joined as spelled without looking it up.
    if (component == "." || component == ".." || !result.directory_found || Exists(exact)) {
      path = exact;
    } else if (auto match = FolderIndex(MappedPath{path, true}).Match(component, last)) {
      path = Join(path, *match);
    } else {
      path = exact;
      // A missing last component leaves the flag true, which lets callers create the file there.
      if (!last) result.directory_found = false;
    }
  }
  if (trailing_separator && !path.empty() && path.back() != '/') path += '/';
  result.host_path = path;
  return result;
}

}  // namespace dos
