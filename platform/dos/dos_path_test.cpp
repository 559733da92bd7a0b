/*
 * Checks path mapping against real entries in temporary directories, because the lookups read the
 * host's own directories. Tables pair a typed path with the host path it must give. The fixtures
 * hold names that differ only in case, so they need a file system that keeps such names apart.
 */
#include "platform/dos/dos_path.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testkit/testkit.h"

TEST(DosPathTest, MatchesEachComponentWithoutRegardToCase) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "Logs/Feb-92.LOG", "x");
  testkit::WriteFile(dir / "exact.db", "x");
  testkit::WriteFile(dir / "EXACT.DB", "x");
  const std::string& root = dir.path();
  // A missing file leaves the flag true, while a missing directory clears it and the rest of the
  // path comes back as typed.
  struct Row { std::string typed; std::string host; bool directory_found; } rows[] = {
      {root + "\\LOGS\\FEB-92.LOG", root + "/Logs/Feb-92.LOG", true},
      {root + "/logs/feb-92.log", root + "/Logs/Feb-92.LOG", true},
      {root + "/Logs/new.txt", root + "/Logs/new.txt", true},
      {root + "/nodir/new.txt", root + "/nodir/new.txt", false},
      {root + "/exact.db", root + "/exact.db", true},   // the exact spelling wins
      {root + "/Exact.Db", root + "/EXACT.DB", true},   // else the first in byte order
      {root + "/Logs/../exact.db", root + "/Logs/../exact.db", true},
  };
  for (const Row& row : rows) {
    dos::MappedPath mapped = dos::MapPath(row.typed);
    EXPECT_EQ(mapped.host_path, row.host) << row.typed;
    EXPECT_EQ(mapped.directory_found, row.directory_found) << row.typed;
  }
  // A relative path gets no leading slash; just the separator changes.
  EXPECT_EQ(dos::MapPath("a\\b").host_path, "a/b");
}

TEST(DosPathTest, UpperCasePathChangesOnlyAsciiLetters) {
  EXPECT_EQ(dos::UpperCasePath("m\xC3\xA4rz-92.log"), "M\xC3\xA4RZ-92.LOG");
  // A lone byte above 127 is not valid UTF-8 and still has to pass unchanged. The escape ends
  // before `z`, which is no hexadecimal digit.
  EXPECT_EQ(dos::UpperCasePath("sub\\feb-92.\x84z"), "SUB\\FEB-92.\x84Z");
}

TEST(DosPathTest, NameWithFinalDotReachesAFileWithoutExtension) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "noext", "x");
  // `Both` would match if the dot were dropped first, so this pair fixes the order: the name with
  // its dot is tried before the bare one.
  testkit::WriteFile(dir / "Both", "x");
  testkit::WriteFile(dir / "both.", "x");
  const std::string& root = dir.path();
  struct Row { std::string typed; std::string host; } rows[] = {
      {root + "/noext.", root + "/noext"},
      {root + "/NOEXT.", root + "/noext"},
      {root + "/both.", root + "/both."},    // `NAME.` itself exists
      {root + "/absent.", root + "/absent."},
      {root + "/noext..", root + "/noext.."},
  };
  for (const Row& row : rows) EXPECT_EQ(dos::MapPath(row.typed).host_path, row.host) << row.typed;
}

TEST(DosPathTest, SameFileSeesLinksAndSpellings) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "OUTBOX.SND", "x");
  testkit::WriteFile(dir / "OTHER.SND", "x");
  // The target is relative to the directory holding the link, so it resolves wherever the
  // temporary directory lies.
  ASSERT_EQ(symlink("OUTBOX.SND", (dir / "link.snd").c_str()), 0);
  ASSERT_EQ(link((dir / "OUTBOX.SND").c_str(), (dir / "hard.snd").c_str()), 0);
  EXPECT_TRUE(dos::SameFile(dir / "outbox.snd", dir / "OUTBOX.SND"));
  EXPECT_TRUE(dos::SameFile(dir / "LINK.SND", dir / "outbox.snd"));
  EXPECT_TRUE(dos::SameFile(dir / "hard.snd", dir / "outbox.snd"));
  EXPECT_FALSE(dos::SameFile(dir / "OTHER.SND", dir / "outbox.snd"));
  // Without an existing file there is no device and inode to compare, so even equal paths give
  // false.
  EXPECT_FALSE(dos::SameFile(dir / "missing", dir / "missing"));
}
