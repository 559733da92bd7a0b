/*
 * Checks the path helpers against tables of literal names, and the file lookup against real
 * entries in a temporary folder. Both separators appear throughout, since a dot or a cut is judged
 * by the last separator of either kind. The loops use EXPECT_EQ and print the input, so one
 * failing row is named and the rest still run.
 */
#include "common/file_names.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testkit/testkit.h"

TEST(FileNamesTest, ReplaceExtension) {
  struct Row { const char* name; const char* extension; const char* result; } rows[] = {
      {"FEB-92.TXT", "LOG", "FEB-92.LOG"},
      {"..\\LOGS\\FEB-92", "LOG", "..\\LOGS\\FEB-92.LOG"},
      {"../logs/feb-92", "LOG", "../logs/feb-92.LOG"},
      {"DIR.X\\NAME", "REP", "DIR.X\\NAME.REP"},
      {"NAME.", "REP", "NAME.REP"},
      {"A.B.C", "L12", "A.B.L12"},
      {"CAT", "LABCDEF", "CAT.LABC"},
      {"", "LOG", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(ReplaceExtension(row.name, row.extension), row.result) << row.name;
}

TEST(FileNamesTest, AddMissingExtension) {
  struct Row { const char* name; const char* result; } rows[] = {
      {"PIC", "PIC.GIF"}, {"PIC.", "PIC."}, {"PIC.X", "PIC.X"},
      {"DIR.X\\PIC", "DIR.X\\PIC.GIF"}, {"dir.x/pic", "dir.x/pic.GIF"}, {"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(AddMissingExtension(row.name, "GIF"), row.result) << row.name;
  EXPECT_EQ(AddMissingExtension("X", "ABCDEF"), "X.ABCD");
}

TEST(FileNamesTest, FolderPart) {
  EXPECT_EQ(FolderPart("REPLY.REP"), "");
  EXPECT_EQ(FolderPart("telvo\\reply"), "telvo\\");
  // The last separator of either kind wins: the backslash at 5 ends the folder, and the dot at 3
  // plays no part.
  EXPECT_EQ(FolderPart("a/b.x\\c"), "a/b.x\\");
  EXPECT_EQ(FolderPart("/BOOK"), "/");
  EXPECT_EQ(FolderPart(""), "");
}

TEST(FileNamesTest, FileExistsIsTrueForFilesOnlyInAnyLetterCase) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "Feb-92.LOG", "x");
  // A folder exists but must not count as a file, so this one tests the attribute check rather
  // than the lookup.
  mkdir((dir / "SubDir").c_str(), 0755);
  EXPECT_TRUE(FileExists(dir / "Feb-92.LOG"));
  EXPECT_TRUE(FileExists(dir / "FEB-92.LOG"));
  EXPECT_TRUE(FileExists(dir.path() + "\\feb-92.log"));
  EXPECT_FALSE(FileExists(dir / "SubDir"));
  EXPECT_FALSE(FileExists(dir / "SUBDIR"));
  EXPECT_FALSE(FileExists(dir / "missing"));
  EXPECT_FALSE(FileExists(""));
}

TEST(FileNamesTest, WordIsPath) {
  testkit::TempDir dir;
  // No own switches are passed, so "/R" and "/records" reach the file lookup and are switches
  // because no such file exists. The log under the temporary folder is never created: its
  // separators settle it without a lookup.
  struct Row { std::string word; bool path; } rows[] = {
      {"feb-92", true},
      {"/R", false},
      {"/?", false},
      {"/records", false},
      {"/x\\y", true},
      {dir.path() + "/feb-92.log", true},  // a second slash
      {"/", false},
  };
  for (const Row& row : rows) EXPECT_EQ(WordIsPath(row.word, "GIF"), row.path) << row.word;
  // The program's own letters are switches before any file is looked for;
  // separators still make a path.
  struct OwnRow { std::string word; bool path; } own_rows[] = {
      {"/R", false}, {"/rates", false}, {"/?", false}, {"/r/x", true}, {"/R\\x", true}, {"feb-92", true},
  };
  // "/rates" is a switch by its second letter alone, upper-cased to R, while "/r/x" stays a path
  // because separators are tested before switches.
  for (const OwnRow& row : own_rows) EXPECT_EQ(WordIsPath(row.word, "LOG", "R?"), row.path) << row.word;
}
