/*
 * Checks ReplyFile against byte strings built message by message from the same samples. AddSamples
 * feeds them through a MessageBuffer and writes once enough bytes have gathered, so the write size
 * decides how many messages share a write. One test compares the file after success at several
 * write sizes; the other repeats the feeding under file-size limits in a child process and expects
 * the file to end after the last message that fits.
 */
#include "outbox/reply_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "testkit/testkit.h"

namespace {

struct Sample {
  ReplyHeader header;
  std::string body;
};

// Messages of different sizes, some larger than the smallest write sizes.
std::vector<Sample> Samples() {
  std::vector<Sample> samples;
  for (int i = 0; i < 12; ++i) {
    Sample sample;
    sample.header.kind = "MAIL";
    sample.header.text2 = "subject " + std::to_string(i);
    sample.header.number = "1";
    // Bodies grow from no line at all (i = 0) to 121 lines (i = 11), so an empty body is covered
    // too.
    for (int line = 0; line < i * i; ++line) sample.body += "line " + std::to_string(line) + "\r\n";
    samples.push_back(sample);
  }
  return samples;
}

std::string Bytes(const Sample& sample) {
  return FormatHeaderLine(sample.header) + sample.body + std::string(kEndMarker);
}

// Adds the samples to the reply file, writing whenever `write_size` bytes of
// messages have gathered, and once more at the end.
dos::Status AddSamples(ReplyFile* reply, std::size_t write_size) {
  MessageBuffer messages;
  EXPECT_TRUE(messages.Allocate());
  std::int64_t added = 0;
  const std::vector<Sample> samples = Samples();
  for (const Sample& sample : samples) {
    // Every other body is built in the buffer, the others lie elsewhere.
    if (added % 2 == 0) {
      messages.StartBody();
      EXPECT_TRUE(messages.AppendLines(sample.body));
      messages.FinishMessage(sample.header);
    } else {
      EXPECT_TRUE(messages.AddMessage(sample.header, sample.body));
    }
    ++added;
    // With a write size of 1 each message is written by itself; with 1 << 22 the samples stay
    // below it and the write at the end takes them all.
    if (messages.finished_size() >= write_size) {
      dos::Status status = reply->WriteFinished(&messages);
      if (!status.ok()) return status;
      EXPECT_EQ(reply->messages_written(), added);
    }
  }
  // A body still being built is not written.
  messages.StartBody();
  EXPECT_TRUE(messages.AppendLine("unfinished"));
  return reply->WriteFinished(&messages);
}

TEST(ReplyFileTest, AppendsWholeMessagesWhateverTheWriteSize) {
  std::vector<Sample> samples = Samples();
  std::string all = "old bytes\x1A";
  for (const Sample& sample : samples) all += Bytes(sample);
  for (std::size_t write_size : {1u, 64u, 300u, 4096u, 1u << 22}) {
    testkit::TempDir dir;
    testkit::WriteFile(dir / "R.REP", "old bytes\x1A");
    dos::File file;
    ASSERT_TRUE(dos::File::Open(dir / "R.REP", dos::Access::kReadWrite, &file).ok());
    std::uint64_t end = 0;
    ASSERT_TRUE(file.SeekToEnd(&end).ok());
    ReplyFile reply(std::move(file), end);
    ASSERT_TRUE(AddSamples(&reply, write_size).ok());
    EXPECT_EQ(reply.messages_written(), static_cast<std::int64_t>(samples.size()));
    EXPECT_EQ(testkit::Printable(testkit::ReadFile(dir / "R.REP").value()), testkit::Printable(all))
        << "write size " << write_size;
  }
}

// Runs in a child process, where a file-size limit cannot reach the tests.
// For every limit, the file must end after the last message that fits.
[[noreturn]] void CheckEveryLimit(const std::string& directory, std::size_t write_size) {
  std::vector<Sample> samples = Samples();
  const std::string old = "kept\r\n";
  // By default this signal ends the process at a write beyond the limit. Ignored, it lets the
  // write fail with an error, so that the cutting back runs.
  signal(SIGXFSZ, SIG_IGN);
  int failures = 0;
  std::size_t total = old.size();
  for (const Sample& sample : samples) total += Bytes(sample).size();
  for (std::size_t limit = old.size(); limit <= total + 1; limit += 7) {
    std::string path = directory + "/L" + std::to_string(limit);
    testkit::WriteFile(path, old);
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    // Only the soft limit is lowered. The hard one stays unlimited, so that the limit can be
    // lifted again before the next round writes its file.
    rlimit limited{static_cast<rlim_t>(limit), RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limited);
    dos::Status status;
    std::int64_t written = 0;
    {
      dos::File file;
      dos::File::Open(path, dos::Access::kReadWrite, &file);
      std::uint64_t end = 0;
      file.SeekToEnd(&end);
      ReplyFile reply(std::move(file), end);
      status = AddSamples(&reply, write_size);
      written = reply.messages_written();
    }
    setrlimit(RLIMIT_FSIZE, &unlimited);
    std::string expected = old;
    std::int64_t fitting = 0;
    for (const Sample& sample : samples) {
      // A message that ends exactly at the limit fits. The first limit is 6, the size of the old
      // bytes: no message fits and the file must stay as it was.
      if (expected.size() + Bytes(sample).size() > limit) break;
      expected += Bytes(sample);
      ++fitting;
    }
    // A limit may fall inside a message or right at the end of one, where the next write gets
    // nothing in; both must give the short write code.
    int expected_code = fitting == static_cast<std::int64_t>(samples.size()) ? 0 : dos::kShortWrite;
    if (testkit::ReadFile(path) != expected || written != fitting || status.code != expected_code) {
      std::fprintf(stderr, "limit %zu write size %zu: %lld messages, code %d\n", limit, write_size,
                   static_cast<long long>(written), status.code);
      ++failures;
    }
  }
  // The exit code carries the result to EXPECT_EXIT in the parent.
  std::exit(failures == 0 ? 0 : 1);
}

TEST(ReplyFileDeathTest, WriteFailureCutsBackToTheFailedMessage) {
  // This style starts the test program anew for the child instead of going on in a forked copy.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (std::size_t write_size : {1u, 100u, 1000u, 1u << 20}) {
    testkit::TempDir dir;
    EXPECT_EXIT(CheckEveryLimit(dir.path(), write_size), testing::ExitedWithCode(0), "")
        << "write size " << write_size;
  }
}

}  // namespace
