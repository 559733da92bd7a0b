// The undo journal's reader and roll back on a crafted journal against a
// folder of files: it ends, never makes a file longer, makes no file, never
// follows a link, and leaves no journal that is not inert.

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "fuzz/support/harnesses.h"
#include "fuzz/support/scratch_run.h"
#include "platform/dos/append_journal.h"
#include "platform/dos/file_identity.h"
#include "platform/dos/journal_records.h"

namespace fuzz {
namespace {

namespace journal = dos::journal;

// Where the programs keep the journal of the folder `.`.
std::string JournalPath(const std::string& state_home) {
  struct stat st;
  if (stat(".", &st) != 0) std::abort();
  char name[64];
  std::snprintf(name, sizeof name, "journal-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::filesystem::create_directories(state_home + "/telvo-tools");
  return state_home + "/telvo-tools/" + name;
}

// Records that read are pointed at this folder, and (by a bit of their
// device number) at the identity of the file they name, so that the roll
// back's own checks are what stands between the input and the files.
std::string PointedAtTheFolder(const std::string& bytes) {
  journal::Contents contents;
  if (journal::Parse(bytes, &contents) != journal::Parsed::kOk || contents.entries.empty()) return bytes;
  char here[PATH_MAX];
  if (realpath(".", here) == nullptr) std::abort();
  std::string out = journal::EncodeHeader();
  std::vector<std::uint32_t> renamed;
  for (journal::Entry entry : contents.entries) {
    bool same_file = (entry.identity.device & 1) == 0;
    entry.folder = here;
    dos::IdentityOfPath(".", &entry.folder_identity);
    if (same_file) dos::IdentityOfPath(entry.name, &entry.identity);
    if (entry.kind == journal::Kind::kNewVersion && (entry.target_identity.device & 1) == 0) {
      dos::IdentityOfPath(entry.target, &entry.target_identity);
    }
    out += journal::EncodeEntry(entry);
  }
  if (contents.renames_begun) out += journal::EncodeRenamesBegin(contents.renamed);
  return out;
}

}  // namespace

void RunJournal(const std::uint8_t* data, std::size_t size) {
  ScratchRun run;
  const std::map<std::string, std::string> files = {
      {"A", "old line\r\n" + std::string(150, 'a') + "\r\n\x1A"}, {"B", "bbb\r\n"}, {"C", ""}};
  for (const auto& [name, bytes] : files) run.WriteFile(name, bytes);
  if (mkdir("SUB", 0755) != 0 || mkfifo("PIPE", 0644) != 0 || symlink("A", "LINK") != 0) std::abort();
  const std::string path = JournalPath(run.StateHome());
  run.WriteFile(path, PointedAtTheFolder(std::string(reinterpret_cast<const char*>(data), size)));
  chmod(path.c_str(), 0600);
  dos::AppendJournal::Recover(".");
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    if (name == "SUB" || name == "PIPE" || name == "LINK") continue;
    auto before = files.find(name);
    if (before == files.end()) std::abort();  // made a file
    if (entry.file_size() > before->second.size()) std::abort();  // made one longer
  }
  struct stat st;
  if (lstat("LINK", &st) != 0 || !S_ISLNK(st.st_mode) || lstat("SUB", &st) != 0 || !S_ISDIR(st.st_mode) ||
      lstat("PIPE", &st) != 0 || !S_ISFIFO(st.st_mode)) {
    std::abort();
  }
  if (stat(path.c_str(), &st) == 0 && st.st_size != 0) std::abort();  // read, and inert
  std::filesystem::remove(path);
}

}  // namespace fuzz
