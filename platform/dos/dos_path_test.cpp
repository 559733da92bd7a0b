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
  EXPECT_EQ(dos::MapPath("a\\b").host_path, "a/b");
}
