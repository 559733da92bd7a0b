// A small appending run for the journal's tests: the way an appending
// program uses the journal, without a file format of its own.
//
//   append_journal_probe run DIR CHUNKS PAUSE_US NAME...
//     Begins the journal in DIR; opens (or creates) each NAME in DIR locked
//     for appending, tracks it, cuts it at a Ctrl-Z in its last 128 bytes,
//     then appends CHUNKS numbered lines to each file in turn (every third
//     one copied from DIR/SOURCE when that exists), closing and reopening
//     the first file half way (every other line written in pieces, gathered
//     into one write); PAUSE_US microseconds between lines; commits.
//   append_journal_probe run-ahead DIR CHUNKS PAUSE_US NAME...
//     The same, the ends of created files recorded ahead of their writes.
//   append_journal_probe run-made DIR CHUNKS PAUSE_US NAME...
//     As run-ahead, each NAME that does not exist made in DIR directly
//     (CreateTracked), its record waiting.
//   append_journal_probe make DIR NAME
//     Begins the journal in DIR, makes NAME there directly and commits.
//   append_journal_probe recover DIR
// Exit code 0, or the DOS code of the first failure.

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/append_journal.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/file_identity.h"

namespace {

std::string Line(std::size_t file, int chunk) {
  return "file " + std::to_string(file) + " line " + std::to_string(chunk) + std::string(chunk % 7, '.') +
         "\r\n";
}

// The line in three pieces, the first shorter than the journal's record of a
// write's first bytes, written as one.
dos::Status WriteInPieces(dos::File& file, const std::string& line) {
  std::size_t first = std::min<std::size_t>(5, line.size());
  std::size_t second = std::min<std::size_t>(20, line.size() - first);
  struct iovec parts[] = {{const_cast<char*>(line.data()), first},
                          {const_cast<char*>(line.data()) + first, second},
                          {const_cast<char*>(line.data()) + first + second, line.size() - first - second}};
  return file.WriteAll(parts, 3);
}

dos::Status OpenTracked(dos::AppendJournal& journal, const std::string& path, dos::File* file) {
  bool created = false;
  return journal.OpenTracked(path, file, &created);
}

dos::Status CutAtCtrlZ(dos::File& file) {
  std::uint64_t size = 0;
  if (dos::Status status = file.Size(&size); !status.ok()) return status;
  std::uint64_t from = size > 128 ? size - 128 : 0;
  std::string tail(static_cast<std::size_t>(size - from), '\0');
  std::size_t got = 0;
  if (dos::Status status = file.Seek(from); !status.ok()) return status;
  if (dos::Status status = file.Read(tail.data(), tail.size(), &got); !status.ok()) return status;
  std::size_t ctrl_z = tail.find('\x1A');
  if (ctrl_z == std::string::npos) return dos::Status{};
  return file.Truncate(from + ctrl_z);
}

// Makes `name` in `dir` directly, as a program does that has read the folder.
dos::Status Make(dos::AppendJournal& journal, const std::string& dir, const std::string& name, dos::File* file) {
  char folder[PATH_MAX];
  if (realpath(dir.c_str(), folder) == nullptr) return dos::Status{3};
  dos::FileIdentity identity;
  return journal.CreateTracked(folder, name, dir + "/" + name, file, &identity);
}

int MakeOne(const std::string& dir, const std::string& name) {
  dos::AppendJournal journal;
  if (dos::Status status = dos::AppendJournal::Begin(dir, &journal); !status.ok()) return status.code;
  dos::File file;
  if (dos::Status status = Make(journal, dir, name, &file); !status.ok()) return status.code;
  if (dos::Status status = file.WriteAll("made\r\n"); !status.ok()) return status.code;
  return journal.Commit().code;
}

enum class Mode { kPlain, kAhead, kMade };

int Run(const std::string& dir, int chunks, int pause_us, const std::vector<std::string>& names, Mode mode) {
  dos::AppendJournal journal;
  if (dos::Status status = dos::AppendJournal::Begin(dir, &journal); !status.ok()) return status.code;
  if (mode != Mode::kPlain) journal.RecordCreatedEndsAhead();
  std::vector<dos::File> files(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    struct stat st;
    if (mode == Mode::kMade && lstat((dir + "/" + names[i]).c_str(), &st) != 0) {
      if (dos::Status status = Make(journal, dir, names[i], &files[i]); !status.ok()) return status.code;
      continue;
    }
    if (dos::Status status = OpenTracked(journal, dir + "/" + names[i], &files[i]); !status.ok()) return status.code;
    if (dos::Status status = CutAtCtrlZ(files[i]); !status.ok()) return status.code;
  }
  dos::File source;
  bool copying = dos::File::Open(dir + "/SOURCE", dos::Access::kRead, &source).ok();
  for (int chunk = 0; chunk < chunks; ++chunk) {
    if (chunk == chunks / 2) {
      files[0].Close();
      if (dos::Status status = OpenTracked(journal, dir + "/" + names[0], &files[0]); !status.ok()) return status.code;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
      dos::Status status = copying && chunk % 3 == 2 ? files[i].CopyRange(source, chunk % 30, 10)
                           : chunk % 2 == 1                ? WriteInPieces(files[i], Line(i, chunk))
                                                           : files[i].WriteAll(Line(i, chunk));
      if (!status.ok()) return status.code;
      if (pause_us > 0) usleep(static_cast<useconds_t>(pause_us));
    }
  }
  return journal.Commit().code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "recover") return dos::AppendJournal::Recover(args[1]).code;
  if (args.size() == 3 && args[0] == "make") return MakeOne(args[1], args[2]);
  if (args.size() >= 5 && (args[0] == "run" || args[0] == "run-ahead" || args[0] == "run-made")) {
    Mode mode = args[0] == "run" ? Mode::kPlain : args[0] == "run-ahead" ? Mode::kAhead : Mode::kMade;
    return Run(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()),
               std::vector<std::string>(args.begin() + 4, args.end()), mode);
  }
  return 99;
}
