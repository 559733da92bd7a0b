// Running out of memory while the lists grow is a result, never a crash.
// This test binary replaces operator new so that an allocation can be made
// to fail on purpose.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "accounting/host_table.h"
#include "accounting/log_parser.h"
#include "testkit/testkit.h"

namespace {
long allocations_until_failure = -1;  // -1: never fail
}  // namespace

void* operator new(std::size_t size) {
  if (allocations_until_failure >= 0 && allocations_until_failure-- == 0) throw std::bad_alloc();
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

// Fails the allocation after the next `count`; -1 for none.
void FailAfter(long count) { allocations_until_failure = count; }

TEST(OutOfMemory, ParsingEndsWithAResult) {
  testkit::TempDir dir;
  std::string log = "$ Telvo (1) 03-Feb-92 09:15:00\r\n";
  for (int i = 0; i < 200; ++i) {
    log += "%FORUM_NUMBER_" + std::to_string(i) + " 00:00:01\r\n";
    log += "$ Host (" + std::to_string(i + 1) + ") 03-Feb-92 09:15:00\r\n! 00:00:02\r\n";
  }
  const std::string path = dir / "FEB-92.LOG";
  testkit::WriteFile(path, log);
  bool failed_somewhere = false;
  for (long count = 0;; count += 7) {
    std::unique_ptr<DosTextReader> reader;
    ASSERT_TRUE(DosTextReader::Open(path, &reader).ok());
    RunState state;
    state.rates = DefaultRates();
    FailAfter(count);
    ParseResult result = ParseLog(reader.get(), dos::Date{1992, 2, 1}, &state);
    FailAfter(-1);
    if (result.outcome == ParseOutcome::kDone) {
      EXPECT_EQ(state.forum_usage.size(), 200u);
      EXPECT_EQ(state.host_usage.size(), 200u);
      break;
    }
    ASSERT_EQ(result.outcome, ParseOutcome::kOutOfMemory);
    failed_somewhere = true;
    // What was added is whole: every record has its index entry.
    for (const ForumUsage& forum : state.forum_usage.records()) EXPECT_EQ(forum.seconds, 1);
  }
  EXPECT_TRUE(failed_somewhere);
}

TEST(OutOfMemory, TheHostTableDoesNotLoad) {
  testkit::TempDir dir;
  const std::string path = dir / "HOSTS.DB";
  testkit::WriteFile(path, std::string(511 * 3, '\x03'));
  HostTable table;
  for (long count : {0, 1, 2, 3}) {
    FailAfter(count);
    bool loaded = LoadHostTable(&table, path);
    FailAfter(-1);
    EXPECT_FALSE(loaded) << count;
  }
  EXPECT_TRUE(LoadHostTable(&table, path));
  EXPECT_EQ(table.entries.size(), 3u);
}

}  // namespace
