/*
 * Checks the rates file against a fixed byte image, so that a mistake made alike in encoding and
 * decoding still shows. The tests load, save and replace the file in a temporary directory, then
 * make saving fail through a read-only file, a missing directory and a file-size limit. After a
 * failed save they compare the old contents, and after the size limit they also count the files
 * left in the directory.
 */
#include "accounting/rates_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "testkit/testkit.h"

namespace {

// The file a new rates record is saved as.
std::string DefaultRatesBytes() {
  const std::string r600("\x83\x00\x00\x00\x00\x40", 6);
  const std::string r030("\x7F\x9A\x99\x99\x99\x19", 6);
  const std::string r1250("\x84\x00\x00\x00\x00\x48", 6);
  const std::string r2250("\x85\x00\x00\x00\x00\x34", 6);
  return r600 + r030 + r600 + r030 + r1250 + r030 + r1250 + r030 + r1250 + r030 + r1250 + r030 + r2250 +
         r030 + r2250 + r030 + std::string("\x80\x70\x00\x00\x30\x0B\x01\x00", 8);
}

// The framework builds a new fixture for each test, so no test sees another's files.
class RatesFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_ / "TELVO.RAT"; }
  testkit::TempDir dir_;
};

TEST_F(RatesFileTest, SavesTheDefaultRecordByteForByte) {
  ASSERT_TRUE(SaveRates(DefaultRates(), Path()).ok());
  EXPECT_EQ(testkit::Printable(testkit::ReadFile(Path()).value_or("")),
            testkit::Printable(DefaultRatesBytes()));
  EXPECT_EQ(testkit::ReadTree(dir_.path()).size(), 1u);  // no temporary file left behind
}

TEST_F(RatesFileTest, LoadsTheFirst104Bytes) {
  std::string bytes = DefaultRatesBytes();
  // Three tiers of 24 bytes come first, so byte 72 starts the 9600 tier. It is the real's
  // exponent: one step up from \x85 doubles 22.50.
  bytes[72] = '\x86';  // 9600 bps prime rate 45.00
  // Makes the file 200 bytes long; the filler must not affect the result.
  bytes.append(96, '\xEE');
  testkit::WriteFile(Path(), bytes);
  RatesRecord rates;
  ASSERT_TRUE(LoadRates(&rates, Path()));
  EXPECT_EQ(rates.bps300.prime_rate, 6.0);
  EXPECT_EQ(rates.bps1200.non_prime_rate, 12.5);
  EXPECT_EQ(rates.bps9600.prime_rate, 45.0);
  EXPECT_EQ(rates.bps9600.non_prime_rate, 22.5);
  // 0.3 has no exact binary form and comes back rounded to a 6-byte real, while 6, 12.5, 22.5 and
  // 45 are exact.
  EXPECT_NEAR(rates.bps2400.non_prime_surcharge, 0.3, 1e-12);
  EXPECT_EQ(rates.prime_starts, 28800);
  EXPECT_EQ(rates.prime_ends, 68400);
}

TEST_F(RatesFileTest, AShortOrMissingFileDoesNotLoadAndEditingStartsFromTheDefaults) {
  RatesRecord rates;
  EXPECT_FALSE(LoadRates(&rates, Path()));
  testkit::WriteFile(Path(), DefaultRatesBytes().substr(0, 50));
  EXPECT_FALSE(LoadRates(&rates, Path()));
  // One byte short of a record, the closest length that must still be refused.
  testkit::WriteFile(Path(), DefaultRatesBytes().substr(0, 103));
  EXPECT_FALSE(LoadRates(&rates, Path()));
  // The 103-byte file is still in place, so this takes the path to the defaults.
  RatesRecord editing = RatesForEditing(Path());
  std::uint8_t bytes[kRatesRecordSize];
  EncodeRates(editing, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), kRatesRecordSize), DefaultRatesBytes());
}

TEST_F(RatesFileTest, EditingStartsFromTheFileWhenItLoads) {
  RatesRecord rates = DefaultRates();
  rates.bps300.prime_rate = 1.25;
  rates.prime_starts = 0;
  // A negative value shows that the times are stored and read back as signed numbers, without
  // being brought into the range of a day.
  rates.prime_ends = -1;
  ASSERT_TRUE(SaveRates(rates, Path()).ok());
  RatesRecord editing = RatesForEditing(Path());
  EXPECT_EQ(editing.bps300.prime_rate, 1.25);
  EXPECT_EQ(editing.prime_starts, 0);
  EXPECT_EQ(editing.prime_ends, -1);
}

TEST_F(RatesFileTest, ReplacesAnExistingFileAndFindsItInAnyCase) {
  // Differs from the saved name in case and is longer than a record. The checks below expect the
  // existing spelling to stay and nothing of the old 200 bytes to remain.
  testkit::WriteFile(dir_ / "telvo.rat", std::string(200, '\0'));
  ASSERT_TRUE(SaveRates(DefaultRates(), Path()).ok());
  auto tree = testkit::ReadTree(dir_.path());
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree.begin()->first, "telvo.rat");
  EXPECT_EQ(tree.begin()->second, DefaultRatesBytes());
}

TEST_F(RatesFileTest, AFailedSaveReportsItsCodeAndKeepsTheOldFile) {
  testkit::WriteFile(Path(), "old");
  testkit::MakeReadOnly(Path());
  // DOS error 5 is access denied; the 3 below is path not found.
  EXPECT_EQ(SaveRates(DefaultRates(), Path()).code, 5);
  EXPECT_EQ(testkit::ReadFile(Path()), "old");
  EXPECT_EQ(SaveRates(DefaultRates(), dir_ / "NO-DIR/TELVO.RAT").code, 3);
}

TEST_F(RatesFileTest, AFullDiskLeavesTheOldFileWhole) {
  // A child process with a file-size limit of 50 bytes cannot write all 104.
  testkit::WriteFile(Path(), DefaultRatesBytes());
  RatesRecord rates = DefaultRates();
  rates.bps300.prime_rate = 99.99;
  // The size limit holds for a whole process, so it is set in a child and the test's own later
  // writes are not affected.
  pid_t child = fork();
  if (child == 0) {
    struct rlimit limit = {50, 50};
    // By default this signal would kill the child at the write that passes the limit. Ignored, it
    // lets the write fail with an error that SaveRates can return.
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    // Leaves at once, without the exit handlers copied from the parent. The save's code travels as
    // the exit status, which carries only 8 bits; 160 fits.
    _exit(SaveRates(rates, Path()).code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // False if a signal ended the child, in which case the exit status below would mean nothing.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 160);
  EXPECT_EQ(testkit::ReadFile(Path()), DefaultRatesBytes());
  // The partly written new version must be gone as well.
  EXPECT_EQ(testkit::ReadTree(dir_.path()).size(), 1u);
}

}  // namespace
