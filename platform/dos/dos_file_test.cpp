/*
 * Checks the file layer against real files: which DOS code a failed open or create yields, how a
 * name typed in another case reaches an existing file, when a replacement becomes visible, and
 * what a gathered write leaves on disk. Tests that touch files build their own temporary
 * directory, so none depends on what another left. The fault rules are process-wide instead, so
 * the gathered-write test sets them just before the call it is after and clears them before
 * reading the result back.
 */
#include "platform/dos/dos_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/fault_injection.h"
#include "testkit/testkit.h"

TEST(DosFileTest, OpenReportsDosCodes) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "READ.ONLY", "r");
  testkit::MakeReadOnly(dir / "READ.ONLY");
  mkdir((dir / "sub").c_str(), 0755);
  dos::File file;
  EXPECT_EQ(dos::File::Open(dir / "missing", dos::Access::kRead, &file).code, dos::kFileNotFound);
  // The host gives ENOENT for a missing file and for a missing directory on the way alike, so
  // telling these two codes apart takes more than errno.
  EXPECT_EQ(dos::File::Open(dir / "nodir/x", dos::Access::kRead, &file).code, dos::kPathNotFound);
  // The file was made as `READ.ONLY`: only a match without regard to case gets as far as the
  // refusal, here and in the Create below.
  EXPECT_EQ(dos::File::Open(dir / "read.only", dos::Access::kReadWrite, &file).code, dos::kAccessDenied);
  EXPECT_EQ(dos::File::Create(dir / "read.only", &file).code, dos::kAccessDenied);
  // The host itself would let a directory be opened for reading, so this refusal has to be made on
  // purpose.
  EXPECT_EQ(dos::File::Open(dir / "sub", dos::Access::kRead, &file).code, dos::kAccessDenied);
  EXPECT_EQ(dos::File::Create(dir / "nodir/x", &file).code, dos::kPathNotFound);
  EXPECT_TRUE(dos::File::Open(dir / "read.only", dos::Access::kRead, &file).ok());
  std::uint8_t attributes = 0;
  ASSERT_TRUE(dos::GetAttributes(dir / "READ.ONLY", &attributes).ok());
  EXPECT_TRUE(attributes & dos::kAttributeReadOnly);
  ASSERT_TRUE(dos::GetAttributes(dir / "SUB", &attributes).ok());
  EXPECT_TRUE(attributes & dos::kAttributeDirectory);
}

TEST(DosFileTest, CreateReusesAnExistingNameInAnyCase) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "AddrBook.db", "old");
  dos::File file;
  ASSERT_TRUE(dos::File::Create(dir / "ADDRBOOK.DB", &file).ok());
  ASSERT_TRUE(file.WriteAll("new").ok());
  file.Close();
  EXPECT_EQ(testkit::ReadFile(dir / "AddrBook.db"), "new");
  // On a file system that tells case apart, a plain create would have put a second file here under
  // the typed spelling.
  EXPECT_FALSE(testkit::ReadFile(dir / "ADDRBOOK.DB").has_value());
}

TEST(DosFileTest, ReplacementFileTouchesTheTargetOnlyOnCommit) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "BOOK.DB", "old");
  {
    // The inner scope destroys this replacement without a Commit, which is how a program gives one
    // up.
    dos::ReplacementFile replacement;
    ASSERT_TRUE(dos::ReplacementFile::Begin(dir / "book.db", &replacement).ok());
    ASSERT_TRUE(replacement.file().WriteAll("abandoned").ok());
  }
  // The whole tree is compared, so a temporary file left behind would fail the test as surely as a
  // changed target.
  EXPECT_EQ(testkit::ReadTree(dir.path()), (std::map<std::string, std::string>{{"BOOK.DB", "old"}}));
  dos::ReplacementFile replacement;
  ASSERT_TRUE(dos::ReplacementFile::Begin(dir / "book.db", &replacement).ok());
  ASSERT_TRUE(replacement.file().WriteAll("new").ok());
  ASSERT_TRUE(replacement.Commit().ok());
  EXPECT_EQ(testkit::ReadTree(dir.path()), (std::map<std::string, std::string>{{"BOOK.DB", "new"}}));
  testkit::MakeReadOnly(dir / "BOOK.DB");
  // A read-only target is refused already at Begin, before the program has written any content.
  EXPECT_EQ(dos::ReplacementFile::Begin(dir / "BOOK.DB", &replacement).code, dos::kAccessDenied);
}

TEST(DosFileTest, ErrnoTable) {
  EXPECT_EQ(dos::ErrorFromErrno(ENOENT), 2);
  EXPECT_EQ(dos::ErrorFromErrno(ENOTDIR), 3);
  EXPECT_EQ(dos::ErrorFromErrno(EMFILE), 4);
  EXPECT_EQ(dos::ErrorFromErrno(EACCES), 5);
  EXPECT_EQ(dos::ErrorFromErrno(ENOSPC, true), 160);
  // One errno can stand for two codes: the second argument alone decides between 101 and 100 for
  // EIO.
  EXPECT_EQ(dos::ErrorFromErrno(EIO, true), 101);
  EXPECT_EQ(dos::ErrorFromErrno(EIO, false), 100);
}

// A write of many pieces lands as their text one after another, however many
// (more than one call takes) and with empty ones among them; a full disk
// part way (the seam's short write, of a write in one call) leaves the first
// half and says 160.
TEST(DosFileTest, WritesOfManyPiecesGathered) {
  std::vector<std::string> pieces;
  // Each text carries its index and the lengths vary, so a lost, repeated or misplaced piece
  // shows: 3 gives an empty piece, 4 gives `4....,` and 5 gives `5,`.
  for (int i = 0; i < 2500; ++i) pieces.push_back(i % 7 == 3 ? "" : std::to_string(i) + std::string(i % 5, '.') + ",");
  std::vector<struct iovec> parts;
  // The parts point into the strings, and a short string may keep its text inside the object
  // itself, so `pieces` must not grow or change from here on.
  for (std::string& piece : pieces) parts.push_back({piece.data(), piece.size()});
  struct Case {
    const char* faults;
    std::size_t pieces;
    bool full_disk;
  };
  for (const Case& row : {Case{"", pieces.size(), false}, Case{"write:1:short", 100, true}}) {
    SCOPED_TRACE(row.faults);
    std::string text;
    for (std::size_t i = 0; i < row.pieces; ++i) text += pieces[i];
    testkit::TempDir dir;
    dos::File file;
    ASSERT_TRUE(dos::File::Create(dir / "OUT", &file).ok());
    ASSERT_TRUE(file.WriteAll("head:").ok());
    // Set only after `head:` is written: new rules start the counts at 0, which makes the gathered
    // write the first one counted.
    ASSERT_TRUE(dos::fault::Configure(row.faults));
    EXPECT_EQ(file.WriteAll(parts.data(), row.pieces).code, row.full_disk ? dos::kShortWrite : 0);
    dos::fault::Configure("");
    file.Close();
    // The division rounds down just as the seam does when it halves a write, so an odd length
    // agrees too.
    EXPECT_EQ(testkit::ReadFile(dir / "OUT"), "head:" + text.substr(0, row.full_disk ? text.size() / 2 : text.size()));
  }
}
