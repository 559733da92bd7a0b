// The undo journal against a hostile or unlucky folder: whatever is found at
// the journal's name, at the old fixed name in a data folder, or inside a
// crafted journal, no file but the run's own is ever written, cut, grown or
// removed, and every run still ends.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/file_identity.h"
#include "platform/dos/journal_records.h"
#include "testkit/testkit.h"

namespace {

using Tree = std::map<std::string, std::string>;
namespace journal = dos::journal;

const Tree kFolder = {
    {"A", "old line\r\n"},
    {"B", "bbb\r\n"},
    {"VICTIM", "someone else's data\r\n"},
};

testkit::RunResult Probe(const std::vector<std::string>& arguments) {
  return testkit::Run(JOURNAL_PROBE, arguments, {.environment = {{"TELVO_FAULT", std::nullopt}}});
}

std::vector<std::string> RunOn(const testkit::TempDir& dir) { return {"run", dir.path(), "4", "0", "A", "B"}; }

Tree AfterARun() {
  testkit::TempDir dir;
  for (const auto& [name, bytes] : kFolder) testkit::WriteFile(dir / name, bytes);
  EXPECT_EQ(Probe(RunOn(dir)).exit_code, 0);
  return testkit::ReadTree(dir.path());
}

std::string Real(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

std::string JournalOf(const testkit::TempDir& dir) {
  std::string journal = testkit::JournalOf(dir.path());
  std::string folder = journal.substr(0, journal.rfind('/'));
  mkdir(testkit::StateHome().c_str(), 0700);
  mkdir(folder.c_str(), 0700);
  return journal;
}

std::string Me() { return "append_journal_probe: "; }

// Whatever stands at the journal's own name: never followed, read, written
// or removed; the run goes on with its journal in memory, and says so.
TEST(JournalHostileTest, WhatStandsAtTheJournalsName) {
  const Tree after = AfterARun();
  struct Row {
    std::string name;
    std::function<void(const std::string& journal, const testkit::TempDir& dir, const testkit::TempDir& elsewhere)>
        plant;
    bool damaged = false;  // a plain file of the user's: read, found damaged, emptied
  } rows[] = {
      {"a symbolic link to another file",
       [](const std::string& journal, const testkit::TempDir&, const testkit::TempDir& elsewhere) {
         ASSERT_EQ(symlink((elsewhere / "TARGET").c_str(), journal.c_str()), 0);
       }},
      {"a hard link to another file",
       [](const std::string& journal, const testkit::TempDir&, const testkit::TempDir& elsewhere) {
         ASSERT_EQ(link((elsewhere / "TARGET").c_str(), journal.c_str()), 0);
       }},
      {"a dangling link",
       [](const std::string& journal, const testkit::TempDir&, const testkit::TempDir& elsewhere) {
         ASSERT_EQ(symlink((elsewhere / "MADE").c_str(), journal.c_str()), 0);
       }},
      {"a directory", [](const std::string& journal, const testkit::TempDir&,
                         const testkit::TempDir&) { ASSERT_EQ(mkdir(journal.c_str(), 0700), 0); }},
      {"a FIFO", [](const std::string& journal, const testkit::TempDir&,
                    const testkit::TempDir&) { ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0); }},
      {"another user's file",
       [](const std::string& journal, const testkit::TempDir&, const testkit::TempDir&) {
         if (geteuid() != 0) GTEST_SKIP() << "another user's file needs root";
         testkit::WriteFile(journal, "");
         ASSERT_EQ(chown(journal.c_str(), 65534, 65534), 0);
       }},
      {"a sparse file of 8 GB",
       [](const std::string& journal, const testkit::TempDir&, const testkit::TempDir&) {
         int fd = open(journal.c_str(), O_WRONLY | O_CREAT, 0600);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(ftruncate(fd, off_t{8} << 30), 0);
         close(fd);
       },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir dir;
    testkit::TempDir elsewhere;
    for (const auto& [name, bytes] : kFolder) testkit::WriteFile(dir / name, bytes);
    testkit::WriteFile(elsewhere / "TARGET", "keep me\r\n");
    const std::string journal = JournalOf(dir);
    row.plant(journal, dir, elsewhere);
    if (::testing::Test::IsSkipped()) return;
    struct stat planted;
    ASSERT_EQ(lstat(journal.c_str(), &planted), 0);
    testkit::RunResult run = Probe(RunOn(dir));
    EXPECT_EQ(run.exit_code, 0) << run.stderr_bytes;
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.stderr_bytes,
              Me() + (row.damaged ? "damaged undo journal " + journal + " ignored: no file cut back"
                                  : "undo journal " + journal +
                                        " is not a plain file of this user's: this run keeps its journal in memory") +
                  "\n");
    EXPECT_EQ(testkit::ReadTree(dir.path()), after);
    EXPECT_EQ(testkit::ReadTree(elsewhere.path()), (Tree{{"TARGET", "keep me\r\n"}}));
    struct stat now;
    if (row.damaged) {
      EXPECT_NE(lstat(journal.c_str(), &now), 0) << "the damaged journal of the user's own goes";
    } else {
      ASSERT_EQ(lstat(journal.c_str(), &now), 0) << "what stood there stays";
      EXPECT_EQ(now.st_ino, planted.st_ino);
      EXPECT_EQ(now.st_mode, planted.st_mode);
      unlink(journal.c_str());
      rmdir(journal.c_str());
    }
  }
}

// Whatever stands at the name of the folder of journals, if it is not a
// folder of the user's own: never followed, written or removed; the run goes
// on with its journal in memory. A folder of the user's open to others is
// closed to them and used.
TEST(JournalHostileTest, WhatStandsAtTheFolderOfJournalsName) {
  const Tree after = AfterARun();
  struct Row {
    std::string name;
    std::function<void(const std::string& folder, const std::string& elsewhere)> plant;
    bool used = false;  // a folder of the user's: made 0700, holds no journal after the run
  } rows[] = {
      {"a symbolic link to another folder",
       [](const std::string& folder, const std::string& elsewhere) {
         ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0);
       }},
      {"a plain file", [](const std::string& folder, const std::string&) { testkit::WriteFile(folder, "keep me\n"); }},
      {"another user's folder",
       [](const std::string& folder, const std::string&) {
         if (geteuid() != 0) GTEST_SKIP() << "another user's folder needs root";
         ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
         ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
         ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
       }},
      {"a folder of the user's open to others",
       [](const std::string& folder, const std::string&) {
         ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
         ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
       },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir dir;
    testkit::TempDir state;
    testkit::TempDir elsewhere;
    for (const auto& [name, bytes] : kFolder) testkit::WriteFile(dir / name, bytes);
    testkit::WriteFile(elsewhere / "TARGET", "keep me\r\n");
    ASSERT_EQ(chmod(elsewhere.path().c_str(), 0755), 0);
    const std::string folder = state / "telvo-tools";
    row.plant(folder, elsewhere.path());
    if (::testing::Test::IsSkipped()) return;
    struct stat planted;
    ASSERT_EQ(lstat(folder.c_str(), &planted), 0);
    testkit::RunResult run = testkit::Run(
        JOURNAL_PROBE, RunOn(dir), {.environment = {{"XDG_STATE_HOME", state.path()}, {"TELVO_FAULT", std::nullopt}}});
    EXPECT_EQ(run.exit_code, 0) << run.stderr_bytes;
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.stderr_bytes, "");
    EXPECT_EQ(testkit::ReadTree(dir.path()), after);
    EXPECT_EQ(testkit::ReadTree(elsewhere.path()), (Tree{{"TARGET", "keep me\r\n"}}));
    struct stat now;
    ASSERT_EQ(lstat(folder.c_str(), &now), 0) << "what stood there stays";
    EXPECT_EQ(now.st_ino, planted.st_ino);
    EXPECT_EQ(now.st_uid, planted.st_uid);
    if (row.used) {
      EXPECT_EQ(now.st_mode & 07777, 0700u);
    } else {
      EXPECT_EQ(now.st_mode, planted.st_mode);
    }
    if (S_ISREG(now.st_mode)) {
      EXPECT_EQ(testkit::ReadFile(folder), "keep me\n");
    } else if (S_ISDIR(now.st_mode)) {
      EXPECT_EQ(testkit::ReadTree(folder), Tree{});
    }
    struct stat other;
    ASSERT_EQ(stat(elsewhere.path().c_str(), &other), 0);
    EXPECT_EQ(other.st_mode & 07777, 0755u) << "a folder reached through a link is not closed";
  }
}

// The old fixed name in a data folder is only data: a link there to another
// file is neither followed nor removed.
TEST(JournalHostileTest, AFileAtTheOldFixedNameIsData) {
  testkit::TempDir dir;
  testkit::TempDir elsewhere;
  for (const auto& [name, bytes] : kFolder) testkit::WriteFile(dir / name, bytes);
  testkit::WriteFile(elsewhere / "TARGET", "keep me\r\n");
  ASSERT_EQ(symlink((elsewhere / "TARGET").c_str(), (dir / ".telvo-journal").c_str()), 0);
  testkit::RunResult run = Probe(RunOn(dir));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.stderr_bytes, "");
  Tree tree = testkit::ReadTree(dir.path());
  std::erase_if(tree, [](const auto& file) { return file.first.find(".telvo-journal") != std::string::npos ||
                                                    file.first.starts_with(".."); });
  EXPECT_EQ(tree, AfterARun());
  char target[PATH_MAX] = {};
  ASSERT_GT(readlink((dir / ".telvo-journal").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), elsewhere / "TARGET");
  EXPECT_EQ(testkit::ReadTree(elsewhere.path()), (Tree{{"TARGET", "keep me\r\n"}}));
}

// A record as the journal's reader meets it, for `name` in `dir`.
journal::Entry EntryFor(const testkit::TempDir& dir, const std::string& name, journal::Kind kind) {
  journal::Entry entry;
  entry.kind = kind;
  entry.folder = Real(dir.path());
  dos::IdentityOfPath(dir.path(), &entry.folder_identity);
  entry.name = name;
  dos::IdentityOfPath(dir / name, &entry.identity);
  struct stat st;
  if (kind == journal::Kind::kAppended && lstat((dir / name).c_str(), &st) == 0) {
    entry.start_size = static_cast<std::uint64_t>(st.st_size);
    entry.slot.from = entry.slot.to = entry.start_size;
  }
  return entry;
}

// Crafted journals: a record names anything but a plain file of the run's,
// or says what the file does not hold. Nothing is touched; a record that
// cannot be a record damages the journal, one that names another file is
// left alone with one line.
TEST(JournalHostileTest, CraftedRecords) {
  struct Row {
    std::string name;
    std::function<std::vector<journal::Entry>(const testkit::TempDir& dir)> entries;
    std::string message;  // after the program's name; DIR stands for the folder
  } rows[] = {
      {"an absolute name",
       [](const testkit::TempDir& dir) {
         journal::Entry entry = EntryFor(dir, "B", journal::Kind::kCreated);
         entry.name = Real(dir / "VICTIM");
         return std::vector<journal::Entry>{entry};
       },
       "damaged undo journal JOURNAL ignored: no file cut back"},
      {"a name with ..",
       [](const testkit::TempDir& dir) {
         journal::Entry entry = EntryFor(dir, "B", journal::Kind::kCreated);
         entry.name = "..";
         return std::vector<journal::Entry>{entry};
       },
       "damaged undo journal JOURNAL ignored: no file cut back"},
      {"a name through a folder",
       [](const testkit::TempDir& dir) {
         journal::Entry entry = EntryFor(dir, "B", journal::Kind::kCreated);
         entry.name = "SUB/../VICTIM";
         return std::vector<journal::Entry>{entry};
       },
       "damaged undo journal JOURNAL ignored: no file cut back"},
      {"the journal itself",
       [](const testkit::TempDir& dir) {
         std::string journal = testkit::JournalOf(dir.path());
         journal::Entry entry;
         entry.kind = journal::Kind::kCreated;
         entry.folder = Real(journal.substr(0, journal.rfind('/')));
         dos::IdentityOfPath(entry.folder, &entry.folder_identity);
         entry.name = journal.substr(journal.rfind('/') + 1);
         return std::vector<journal::Entry>{entry};
       },
       "JOURNAL changed after an interrupted run: left as it is"},
      {"chosen tail bytes",
       [](const testkit::TempDir& dir) {
         journal::Entry entry = EntryFor(dir, "VICTIM", journal::Kind::kAppended);
         entry.tail = "EVIL\r\n";
         entry.slot.to = entry.start_size + 100;  // as if the run had appended
         return std::vector<journal::Entry>{entry};
       },
       "DIR/VICTIM changed after an interrupted run: left as it is"},
      {"a size far beyond the file's",
       [](const testkit::TempDir& dir) {
         journal::Entry entry = EntryFor(dir, "VICTIM", journal::Kind::kAppended);
         entry.start_size = std::uint64_t{1} << 40;
         entry.tail = "someone\r\n";
         return std::vector<journal::Entry>{entry};
       },
       "DIR/VICTIM changed after an interrupted run: left as it is"},
      {"a created file that holds someone else's bytes (an inode used again)",
       [](const testkit::TempDir& dir) {
         journal::Entry entry = EntryFor(dir, "VICTIM", journal::Kind::kCreated);
         entry.slot.to = 1 << 20;
         entry.slot.head_size = journal::kAnyEndWithin;
         entry.slot.first_size = 8;
         std::memcpy(entry.slot.first.data(), "run's ow", 8);
         return std::vector<journal::Entry>{entry};
       },
       "DIR/VICTIM changed after an interrupted run: left as it is"},
      {"a directory",
       [](const testkit::TempDir& dir) {
         return std::vector<journal::Entry>{EntryFor(dir, "SUB", journal::Kind::kCreated)};
       },
       "DIR/SUB changed after an interrupted run: left as it is"},
      {"a FIFO",
       [](const testkit::TempDir& dir) {
         return std::vector<journal::Entry>{EntryFor(dir, "PIPE", journal::Kind::kCreated)};
       },
       "DIR/PIPE changed after an interrupted run: left as it is"},
      {"a symbolic link",
       [](const testkit::TempDir& dir) {
         journal::Entry entry = EntryFor(dir, "LINK", journal::Kind::kCreated);
         dos::IdentityOfPath(dir / "VICTIM", &entry.identity);
         return std::vector<journal::Entry>{entry};
       },
       "DIR/LINK changed after an interrupted run: left as it is"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir dir;
    for (const auto& [name, bytes] : kFolder) testkit::WriteFile(dir / name, bytes);
    ASSERT_EQ(mkdir((dir / "SUB").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / "PIPE").c_str(), 0644), 0);
    ASSERT_EQ(symlink("VICTIM", (dir / "LINK").c_str()), 0);
    const std::string journal = JournalOf(dir);
    std::string bytes = journal::EncodeHeader();
    for (const journal::Entry& entry : row.entries(dir)) bytes += journal::EncodeEntry(entry);
    testkit::WriteFile(journal, bytes);
    chmod(journal.c_str(), 0600);
    testkit::RunResult run = Probe({"recover", dir.path()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_FALSE(run.timed_out);
    std::string message = row.message;
    if (auto at = message.find("JOURNAL"); at != std::string::npos) message.replace(at, 7, journal);
    if (auto at = message.find("DIR"); at != std::string::npos) message.replace(at, 3, Real(dir.path()));
    EXPECT_EQ(run.stderr_bytes, Me() + message + "\n");
    EXPECT_EQ(testkit::ReadTree(dir.path()), kFolder);
    struct stat st;
    EXPECT_EQ(lstat((dir / "LINK").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(lstat(journal.c_str(), &st), 0) << "the journal, read, goes";
  }
}

// A record of a file rewritten in place names its saved copy in the folder of
// journals: only a saved copy of this journal's own (its name, a dot, `.old`) is
// ever opened or removed; a record naming another file there damages the
// journal, and that file stays.
TEST(JournalHostileTest, ARewrittenFilesCopyIsTheJournalsOwn) {
  for (const std::string& other : {std::string("journal-1-2"), std::string("journal-1-2.7.old"), std::string("COPY.old"),
                                   std::string("JOURNAL.old")}) {
    SCOPED_TRACE(other);
    testkit::TempDir dir;
    for (const auto& [name, bytes] : kFolder) testkit::WriteFile(dir / name, bytes);
    const std::string journal = JournalOf(dir);
    const std::string folder = journal.substr(0, journal.rfind('/'));
    std::string target = other;
    if (auto at = target.find("JOURNAL"); at != std::string::npos) target.replace(at, 7, journal.substr(folder.size() + 1));
    testkit::WriteFile(folder + "/" + target, "another journal's bytes");
    const std::string twin = folder + "/" + target.substr(0, target.size() - 4) + ".new";
    if (target.ends_with(".old")) testkit::WriteFile(twin, "its new contents");
    journal::Entry entry = EntryFor(dir, "B", journal::Kind::kRewritten);
    entry.target = target;
    testkit::WriteFile(journal, journal::EncodeHeader() + journal::EncodeEntry(entry));
    chmod(journal.c_str(), 0600);
    testkit::RunResult run = Probe({"recover", dir.path()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.stderr_bytes, Me() + "damaged undo journal " + journal + " ignored: no file cut back\n");
    EXPECT_EQ(testkit::ReadTree(dir.path()), kFolder);
    EXPECT_EQ(testkit::ReadFile(folder + "/" + target), "another journal's bytes");
    if (target.ends_with(".old")) {
      EXPECT_EQ(testkit::ReadFile(twin), "its new contents");
    }
    std::remove((folder + "/" + target).c_str());
    std::remove(twin.c_str());
  }
}

}  // namespace

namespace {

// Run as another user (setpriv) whose state folder holds, at the journal's
// name, a file of root's: not the user's, so never opened for writing, never
// read; the run goes on with its journal in memory and says so.
TEST(JournalHostileTest, AnotherUsersFileAtTheJournalsName) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's file needs a second user: run as root";
  testkit::TempDir root;
  ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
  const std::string dir = root / "data";
  const std::string state = root / "state";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((state + "/telvo-tools").c_str(), 0700), 0);
  for (const auto& [name, bytes] : kFolder) {
    testkit::WriteFile(dir + "/" + name, bytes);
    ASSERT_EQ(chown((dir + "/" + name).c_str(), 65534, 65534), 0);
  }
  for (const std::string& folder : {dir, state, state + "/telvo-tools"}) {
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  }
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  char name[64];
  std::snprintf(name, sizeof name, "journal-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  const std::string journal = state + "/telvo-tools/" + name;
  testkit::WriteFile(journal, "root's own\n");
  ASSERT_EQ(chmod(journal.c_str(), 0644), 0);
  testkit::RunResult run = testkit::Run(
      "/usr/bin/setpriv",
      {"--reuid=65534", "--regid=65534", "--clear-groups", JOURNAL_PROBE, "run", dir, "4", "0", "A", "B"},
      {.environment = {{"XDG_STATE_HOME", state}, {"TELVO_FAULT", std::nullopt}}});
  EXPECT_EQ(run.exit_code, 0) << run.stderr_bytes;
  EXPECT_EQ(run.stderr_bytes, Me() + "undo journal " + journal +
                                  " is not a plain file of this user's: this run keeps its journal in memory\n");
  EXPECT_EQ(testkit::ReadFile(journal), "root's own\n");
  EXPECT_EQ(testkit::ReadTree(dir), AfterARun());
}

}  // namespace

namespace {

// The journal of a killed run is the user's alone: 0600 in a folder of 0700,
// so that the saved tail of a 0600 file is no one else's to read.
TEST(JournalHostileTest, TheJournalIsPrivate) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "A", "secret line\r\n");
  ASSERT_EQ(chmod((dir / "A").c_str(), 0600), 0);
  ASSERT_EQ(testkit::Run(JOURNAL_PROBE, {"run", dir.path(), "4", "0", "A"}, {.environment = {{"TELVO_FAULT", "write:3:kill"}}})
                .signal,
            SIGKILL);
  const std::string journal = testkit::JournalOf(dir.path());
  struct stat file;
  struct stat folder;
  ASSERT_EQ(stat(journal.c_str(), &file), 0);
  ASSERT_EQ(stat(journal.substr(0, journal.rfind('/')).c_str(), &folder), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(Probe({"recover", dir.path()}).exit_code, 0);
}

}  // namespace

namespace {

// A name with control bytes (from a crafted record, or a file so named) is
// shown in the roll back's line with `?` for each, never sent as it is.
TEST(JournalHostileTest, NamesInMessagesWithoutControlBytes) {
  testkit::TempDir dir;
  const std::string name = "BOOK\x1B[2J\a.DB";
  testkit::WriteFile(dir / name, "the user's\r\n");
  journal::Entry entry = EntryFor(dir, name, journal::Kind::kAppended);
  entry.tail = "nothing\r\n";  // not what the file holds: left as it is
  entry.slot.to = entry.start_size + 40;
  const std::string journal = JournalOf(dir);
  testkit::WriteFile(journal, journal::EncodeHeader() + journal::EncodeEntry(entry));
  chmod(journal.c_str(), 0600);
  testkit::RunResult run = Probe({"recover", dir.path()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(testkit::Printable(run.stderr_bytes),
            testkit::Printable(Me() + Real(dir.path()) + "/BOOK?[2J?.DB changed after an interrupted run: left as it is\n"));
  EXPECT_EQ(testkit::ReadFile(dir / name), "the user's\r\n");
}

}  // namespace
