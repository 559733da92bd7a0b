/*
 * Builds host files in memory with HostRecord, writes them to a temporary directory and loads them
 * through LoadHostTable, then looks hosts up by number. Since the same code base writes and reads
 * the records, the last test checks that the two directions agree on speed, name and the bytes
 * left over.
 */
#include "accounting/host_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testkit/testkit.h"

namespace {

// The filler is not zero, so a field read from the wrong offset does not pass for an empty one.
std::string Record(int speed, const std::string& name, char filler = '\x5A') {
  return HostRecord(HostEntry{static_cast<std::uint16_t>(speed), name}, filler);
}

class HostTableTest : public ::testing::Test {
 protected:
  // The file is written as hosts.db and opened as HOSTS.DB, so the open has to find it whatever
  // the case.
  bool Load(const std::string& bytes) {
    testkit::WriteFile(dir_ / "hosts.db", bytes);
    return LoadHostTable(&table_, dir_ / "HOSTS.DB");
  }
  testkit::TempDir dir_;
  HostTable table_;
};

TEST_F(HostTableTest, ResolvesHostNumbersToRecords) {
  ASSERT_TRUE(Load(Record(2400, "First") + Record(1200, "Second") + Record(0xFFFF, std::string(255, 'L'))));
  EXPECT_EQ(table_.record_count, 3u);
  EXPECT_EQ(HostName(table_, 1), "First");
  EXPECT_EQ(HostName(table_, 2), "Second");
  EXPECT_EQ(HostName(table_, 3), std::string(255, 'L'));
  EXPECT_EQ(FindHost(table_, 1)->speed, 2400);
  EXPECT_EQ(FindHost(table_, 3)->speed, 0xFFFF);
  for (int number : {0, -1, 4, 32767}) {
    EXPECT_EQ(FindHost(table_, number), nullptr) << number;
    EXPECT_EQ(HostName(table_, number), "<Unknown>") << number;
  }
}

TEST_F(HostTableTest, EmptyFileLoadsAnEmptyTable) {
  // An entry from before the load must be gone afterwards, even though the file has no record to
  // replace it.
  table_.entries.push_back({300, "stale"});
  ASSERT_TRUE(Load(""));
  EXPECT_TRUE(table_.entries.empty());
  EXPECT_EQ(HostName(table_, 1), "<Unknown>");
}

TEST_F(HostTableTest, AShortLastRecordOrNoFileFails) {
  // This has to come before the first Load, which creates the file.
  EXPECT_FALSE(LoadHostTable(&table_, dir_ / "HOSTS.DB"));
  EXPECT_FALSE(Load(Record(300, "a") + std::string(510, '\0')));
  EXPECT_FALSE(Load(std::string(1, '\0')));
  // Records in many reads: the cut falls inside a buffer load.
  std::string many;
  // At 128 records a read, 300 records take more than two full buffers. Names count from 0 and
  // hosts from 1, so host 300 is "299".
  for (int i = 0; i < 300; ++i) many += Record(300, std::to_string(i));
  ASSERT_TRUE(Load(many));
  EXPECT_EQ(HostName(table_, 300), "299");
  EXPECT_FALSE(Load(many + "x"));
}

}  // namespace

namespace {

// The writer and the reader of a record agree; a name longer than the length
// byte allows is cut to 255 characters.
TEST(HostRecordTest, ReadsBackWhatItWrites) {
  struct Row {
    HostEntry written;
    HostEntry read;
  } rows[] = {
      {{2400, "Telvo Information Service"}, {2400, "Telvo Information Service"}},
      {{0xFFFF, ""}, {0xFFFF, ""}},
      {{300, std::string(300, 'n')}, {300, std::string(255, 'n')}},
  };
  for (const Row& row : rows) {
    const std::string bytes = HostRecord(row.written, '\x77');
    ASSERT_EQ(bytes.size(), kHostRecordSize);
    // HostEntryFromRecord takes a reference to an array of exactly 511 bytes, which a string's
    // data cannot provide, hence the copy.
    std::uint8_t record[kHostRecordSize];
    std::memcpy(record, bytes.data(), kHostRecordSize);
    HostEntry entry = HostEntryFromRecord(record);
    EXPECT_EQ(entry.speed, row.read.speed);
    EXPECT_EQ(entry.name, row.read.name);
    // The longest name ends at byte 262, so the last byte, 510, must still hold the filler.
    EXPECT_EQ(bytes[kHostRecordSize - 1], '\x77');
  }
}

}  // namespace
