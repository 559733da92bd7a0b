// bookimp interrupted at any point: the next run (of bookimp or bookord)
// finds the book as it was before the interrupted run.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <chrono>
#include <map>
#include <string>

#include "addrbook/test_runs.h"
#include "testkit/started_program.h"
#include "testkit/testkit.h"

namespace {

constexpr char kOldBook[] = "Zed Older;2,2;;;\r\nOld Entry;1,1;;;\r\n";  // not in order

// A few MB of TAPCIS entries: a run takes many writes.
std::string TapcisBook(int entries) {
  std::string book;
  for (int i = 0; i < entries; ++i) {
    book += "Person Number" + std::to_string(i) + " " + std::to_string(70000 + i) + "," + std::to_string(i % 977) +
            " | met at the show in the year " + std::to_string(1980 + i % 40) + "\r\n";
  }
  return book;
}

struct Fixture {
  std::string tapcis = TapcisBook(30000);  // 2.3 MB
  std::string converted;  // what one complete run adds
  Fixture() {
    testkit::TempDir dir;
    testkit::WriteFile(dir / "USERID.CIS", tapcis);
    testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir.path()});
    converted = testkit::ReadFile(dir / "ADDRBOOK.DB").value_or("");
  }
};

const Fixture& Inputs() {
  static const Fixture fixture;
  return fixture;
}

// Kills through the fault seam just before the Nth call of an operation;
// the next run then adds its entries to the book as it was before.
TEST(BookimpInterruptTest, AKilledRunIsRolledBackByTheNextOne) {
  const Fixture& inputs = Inputs();
  for (const std::string& old_book : {std::string(kOldBook), std::string()}) {
    for (const char* point : {"create:1:kill", "write:1:kill", "fsync:1:kill", "write:2:kill", "write:3:kill",
                              "write:20:kill", "write:60:kill", "fsync:2:kill"}) {
      SCOPED_TRACE(std::string(point) + (old_book.empty() ? ", new book" : ", old book"));
      testkit::TempDir dir;
      testkit::WriteFile(dir / "USERID.CIS", inputs.tapcis);
      if (!old_book.empty()) testkit::WriteFile(dir / "ADDRBOOK.DB", old_book);
      testkit::RunResult killed =
          testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir.path(), .environment = {{"TELVO_FAULT", point}}});
      testkit::RunResult next = testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir.path()});
      EXPECT_EQ(next.stdout_bytes, "Done.\r\n");
      EXPECT_EQ(next.stderr_bytes, "");
      std::string expected = old_book + inputs.converted;
      if (killed.signal != SIGKILL) expected += inputs.converted;  // it ended before the point
      EXPECT_TRUE(testkit::ReadFile(dir / "ADDRBOOK.DB") == expected) << "the book is not the old one plus one run";
      EXPECT_EQ(testkit::ReadTree(dir.path()).size(), 2u);  // no journal left
    }
  }
}

// Ctrl-C or SIGTERM at any moment: the book is as before the run, and the
// run ends as the signal does.
TEST(BookimpInterruptTest, ASignalLeavesTheBookAsItWas) {
  const Fixture& inputs = Inputs();
  const auto run_time =
      addrbook_test::RunTime(BOOKIMP_BIN, {}, {{"USERID.CIS", inputs.tapcis}, {"ADDRBOOK.DB", kOldBook}});
  constexpr int kTries = 5;
  for (int k = 0; k < kTries; ++k) {
    for (int signal_number : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::to_string(k) + " " + strsignal(signal_number));
      testkit::TempDir dir;
      testkit::WriteFile(dir / "USERID.CIS", inputs.tapcis);
      testkit::WriteFile(dir / "ADDRBOOK.DB", kOldBook);
      testkit::StartedProgram child(BOOKIMP_BIN, {}, {.working_directory = dir.path()});
      usleep(static_cast<useconds_t>(run_time.count() * k / kTries));
      child.Signal(signal_number);
      int status = child.Wait();
      std::string book = testkit::ReadFile(dir / "ADDRBOOK.DB").value_or("");
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), signal_number);
        // Cut back, or (the signal came after the run had committed) whole.
        EXPECT_TRUE(book == kOldBook || book == kOldBook + inputs.converted) << "a part of the run stayed";
      } else {
        EXPECT_EQ(WEXITSTATUS(status), 0);  // it had ended
        EXPECT_TRUE(book == kOldBook + inputs.converted);
      }
      auto files = testkit::ReadTree(dir.path());
      if (std::filesystem::exists(testkit::JournalOf(dir.path())) && book == kOldBook) {
        // A signal in the instant while the journal was being made, before
        // its handler was in place: nothing was written, and the next run
        // clears it away.
        EXPECT_EQ(book, kOldBook);
        testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir.path()});
        EXPECT_TRUE(testkit::ReadFile(dir / "ADDRBOOK.DB") == kOldBook + inputs.converted);
        files = testkit::ReadTree(dir.path());
      }
      EXPECT_EQ(files.size(), 2u);
    }
  }
}

// A book that another program added to after the killed run is not cut:
// one line says so, and the next run adds its entries after it all.
TEST(BookimpInterruptTest, ABookChangedSinceTheKillIsLeftAsItIs) {
  const Fixture& inputs = Inputs();
  testkit::TempDir dir;
  testkit::WriteFile(dir / "USERID.CIS", inputs.tapcis);
  testkit::WriteFile(dir / "ADDRBOOK.DB", kOldBook);
  testkit::RunResult killed =
      testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir.path(), .environment = {{"TELVO_FAULT", "write:10:kill"}}});
  ASSERT_EQ(killed.signal, SIGKILL);
  std::string left = testkit::ReadFile(dir / "ADDRBOOK.DB").value_or("") + "Added Later;3,3;;;\r\n";
  testkit::WriteFile(dir / "ADDRBOOK.DB", left);
  testkit::RunResult next = testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir.path()});
  EXPECT_EQ(next.stdout_bytes, "Done.\r\n");
  EXPECT_EQ(std::count(next.stderr_bytes.begin(), next.stderr_bytes.end(), '\n'), 1) << next.stderr_bytes;
  EXPECT_TRUE(testkit::ReadFile(dir / "ADDRBOOK.DB") == left + inputs.converted);
}

TEST(BookimpInterruptTest, ADamagedJournalIsIgnored) {
  const Fixture& inputs = Inputs();
  testkit::TempDir dir;
  testkit::WriteFile(dir / "USERID.CIS", inputs.tapcis);
  testkit::WriteFile(dir / "ADDRBOOK.DB", kOldBook);
  testkit::WriteFile(testkit::JournalOf(dir.path()), "not a journal at all\n");
  testkit::RunResult next = testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir.path()});
  EXPECT_EQ(next.stdout_bytes, "Done.\r\n");
  EXPECT_EQ(std::count(next.stderr_bytes.begin(), next.stderr_bytes.end(), '\n'), 1) << next.stderr_bytes;
  EXPECT_TRUE(testkit::ReadFile(dir / "ADDRBOOK.DB") == kOldBook + inputs.converted);
  EXPECT_EQ(testkit::ReadTree(dir.path()).size(), 2u);
}

// bookord after a killed bookimp sorts the book as it was before that run.
TEST(BookimpInterruptTest, BookordSortsTheRolledBackBook) {
  const Fixture& inputs = Inputs();
  for (bool through_link : {false, true}) {
    for (const char* point : {"write:3:kill", "write:40:kill"}) {
      SCOPED_TRACE(std::string(point) + (through_link ? " through a link from another folder" : ""));
      testkit::TempDir dir;
      testkit::TempDir other;
      testkit::WriteFile(dir / "USERID.CIS", inputs.tapcis);
      testkit::WriteFile(dir / "ADDRBOOK.DB", kOldBook);
      testkit::RunResult killed =
          testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir.path(), .environment = {{"TELVO_FAULT", point}}});
      ASSERT_EQ(killed.signal, SIGKILL);
      // bookord on the book itself, or on a link to it in another folder:
      // the folder the book is in is rolled back first either way.
      std::string where = dir.path();
      if (through_link) {
        ASSERT_EQ(symlink((dir / "ADDRBOOK.DB").c_str(), (other / "ADDRBOOK.DB").c_str()), 0);
        where = other.path();
      }
      testkit::RunResult sorted = testkit::Run(BOOKORD_BIN, {"ADDRBOOK.DB"}, {.working_directory = where});
      EXPECT_EQ(sorted.stdout_bytes, "Done.\r\n");
      EXPECT_EQ(sorted.stderr_bytes, "");
      EXPECT_EQ(testkit::ReadFile(dir / "ADDRBOOK.DB"), "Old Entry;1,1;;;\r\nZed Older;2,2;;;\r\n");
      EXPECT_EQ(testkit::ReadTree(dir.path()).size(), 2u);
    }
  }
}

// A run killed while it makes a new book leaves, once rolled back, no book at
// all: not an empty one that the next programs would take for the user's.
TEST(BookimpInterruptTest, ANewBookOfAKilledRunIsGoneAfterTheRollBack) {
  const Fixture& inputs = Inputs();
  for (const char* point : {"create:1:kill", "write:1:kill", "write:2:kill", "write:3:kill"}) {
    SCOPED_TRACE(point);
    testkit::TempDir dir;
    testkit::WriteFile(dir / "USERID.CIS", inputs.tapcis);
    testkit::RunResult killed =
        testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir.path(), .environment = {{"TELVO_FAULT", point}}});
    ASSERT_EQ(killed.signal, SIGKILL);
    testkit::RunResult sorted = testkit::Run(BOOKORD_BIN, {"ADDRBOOK.DB"}, {.working_directory = dir.path()});
    EXPECT_EQ(sorted.stdout_bytes, "Error opening ADDRBOOK.DB\r\n");
    EXPECT_EQ(testkit::ReadTree(dir.path()), (std::map<std::string, std::string>{{"USERID.CIS", inputs.tapcis}}));
  }
}

}  // namespace
