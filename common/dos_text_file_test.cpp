#include "common/dos_text_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "testkit/testkit.h"

namespace {

std::vector<std::string> ReadAll(const std::string& bytes, std::size_t buffer_size) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "t.txt", bytes);
  dos::File file;
  EXPECT_TRUE(dos::File::Open(dir / "t.txt", dos::Access::kRead, &file).ok());
  DosTextReader reader(std::move(file), buffer_size);
  std::vector<std::string> lines;
  std::string line;
  bool end = false;
  while (reader.ReadLine(&line, &end).ok() && !end) lines.push_back(line);
  return lines;
}

// The same through the copy-free ReadLine, alternating with the copying one
// when `mixed`.
std::vector<std::string> ReadAllViews(const std::string& bytes, std::size_t buffer_size, bool mixed) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "t.txt", bytes);
  dos::File file;
  EXPECT_TRUE(dos::File::Open(dir / "t.txt", dos::Access::kRead, &file).ok());
  DosTextReader reader(std::move(file), buffer_size);
  std::vector<std::string> lines;
  std::string_view view;
  std::string copy;
  bool end = false;
  for (std::size_t i = 0;; ++i) {
    if (mixed && i % 2 == 1) {
      if (!reader.ReadLine(&copy, &end).ok() || end) break;
      lines.push_back(copy);
    } else {
      if (!reader.ReadLine(&view, &end).ok() || end) break;
      lines.emplace_back(view);
    }
  }
  return lines;
}

}  // namespace

TEST(DosTextReaderTest, LineRules) {
  using Lines = std::vector<std::string>;
  struct Row { std::string bytes; Lines lines; } rows[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"last line\r\nno end", {"last line", "no end"}},
      {"cr\rcr\r\r\n", {"cr", "cr", ""}},
      {"lone\nlf\r\n", {"lone\nlf"}},
      {"\r\n\r\n", {"", ""}},
      {"a\r\n\x1A" "hidden\r\n", {"a"}},
      {"ab\x1A" "cd", {"ab"}},
      {"one\r\ntwo\r\nth\x1A" "ree\r\nfour\r\n", {"one", "two", "th"}},
      {"\x1A", {}},
      {"\r\n\n", {"", "\n"}},
      {std::string(300, 'x') + "\r\nnext", {std::string(255, 'x'), "next"}},
  };
  for (const Row& row : rows) {
    // Small buffers move every line end across a buffer boundary.
    for (std::size_t buffer : {1u, 2u, 3u, 7u, 4096u}) {
      EXPECT_EQ(ReadAll(row.bytes, buffer), row.lines) << testkit::Printable(row.bytes) << " buffer " << buffer;
      for (bool mixed : {false, true}) {
        EXPECT_EQ(ReadAllViews(row.bytes, buffer, mixed), row.lines)
            << testkit::Printable(row.bytes) << " buffer " << buffer << " views" << (mixed ? ", mixed" : "");
      }
    }
  }
}

// A Ctrl-Z far into a file, after many buffer loads, ends the text for both
// ways of reading: line by line, and many lines at a time through Peek.
TEST(DosTextReaderTest, CtrlZFarIntoTheFile) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += (i == 60000 ? "\x1A" : "") + std::to_string(i) + " line\r\n";
  testkit::TempDir dir;
  testkit::WriteFile(dir / "big.txt", text);
  for (bool peeking : {false, true}) {
    std::unique_ptr<DosTextReader> reader;
    ASSERT_TRUE(DosTextReader::Open(dir / "big.txt", &reader).ok());
    int lines = 0;
    std::string last;
    while (true) {
      std::string_view peeked;
      ASSERT_TRUE(reader->Peek(&peeked).ok());
      std::size_t whole = peeked.rfind("\r\n");
      if (peeking && whole != std::string_view::npos && whole + 2 < peeked.size()) {
        std::string_view taken = peeked.substr(0, whole + 2);
        for (char c : taken) lines += c == '\r';
        std::size_t before = taken.size() >= 3 ? taken.rfind("\r\n", taken.size() - 3) : std::string_view::npos;
        last = std::string(before == std::string_view::npos ? taken : taken.substr(before + 2));
        reader->Consume(taken.size());
        continue;
      }
      std::string_view line;
      bool end = false;
      ASSERT_TRUE(reader->ReadLine(&line, &end).ok());
      if (end) break;
      ++lines;
      last = std::string(line) + "\r\n";
    }
    EXPECT_EQ(lines, 60000) << "peeking " << peeking;
    EXPECT_EQ(last, "59999 line\r\n") << "peeking " << peeking;
  }
}

TEST(DosTextWriterTest, WritesCrLfAndAppendsAfterCuttingAtCtrlZ) {
  testkit::TempDir dir;
  std::string old = std::string(200, 'o') + "\x1A" + std::string(20, 'x') + "\x1A";
  testkit::WriteFile(dir / "a.txt", old);
  dos::File file;
  ASSERT_TRUE(dos::File::Open(dir / "a.txt", dos::Access::kReadWrite, &file).ok());
  ASSERT_TRUE(PrepareAppend(&file).ok());
  DosTextWriter writer(&file);
  ASSERT_TRUE(writer.WriteLine("new").ok());
  ASSERT_TRUE(writer.Flush().ok());
  EXPECT_EQ(testkit::ReadFile(dir / "a.txt"), std::string(200, 'o') + "new\r\n");

  // A Ctrl-Z further back than 128 bytes stays.
  std::string far = "\x1A" + std::string(200, 'o');
  testkit::WriteFile(dir / "b.txt", far);
  ASSERT_TRUE(dos::File::Open(dir / "b.txt", dos::Access::kReadWrite, &file).ok());
  ASSERT_TRUE(PrepareAppend(&file).ok());
  ASSERT_TRUE(file.WriteAll("!").ok());
  EXPECT_EQ(testkit::ReadFile(dir / "b.txt"), far + "!");
}
