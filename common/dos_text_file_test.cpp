#include "common/dos_text_file.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "testkit/testkit.h"

namespace {

using Lines = std::vector<std::string>;

// The line rules written as plainly as they read, over a whole text: every
// line with the file offset just after its line end.
struct ModelLine {
  std::string text;
  std::uint64_t next_offset;
};

std::vector<ModelLine> ModelRead(const std::string& bytes) {
  const std::size_t text_end = std::min(bytes.find('\x1A'), bytes.size());
  // LF line ends when the first 64 KiB of the text hold a LF and no CR LF.
  const std::string block = bytes.substr(0, std::min<std::size_t>(text_end, 65536));
  const bool unix_ends = block.find('\n') != std::string::npos && block.find("\r\n") == std::string::npos;
  std::vector<ModelLine> lines;
  std::size_t at = 0;
  while (at < text_end) {
    std::size_t line_end = bytes.find(unix_ends ? '\n' : '\r', at);
    if (line_end > text_end) line_end = text_end;
    std::size_t next = line_end;
    std::size_t length = line_end - at;
    if (line_end < text_end) {
      ++next;
      if (unix_ends && length > 0 && bytes[line_end - 1] == '\r') --length;
      if (!unix_ends && next < text_end && bytes[next] == '\n') ++next;
    }
    lines.push_back({bytes.substr(at, std::min(length, kMaxTextLine)), next});
    at = next;
  }
  return lines;
}

Lines TextsOf(const std::vector<ModelLine>& lines) {
  Lines texts;
  for (const ModelLine& line : lines) texts.push_back(line.text);
  return texts;
}

// How a test drives the reader.
enum class Way { kCopies, kViews, kMixed, kRuns, kTaken };

const char* NameOf(Way way) {
  switch (way) {
    case Way::kCopies: return "copies";
    case Way::kViews: return "views";
    case Way::kMixed: return "mixed";
    case Way::kRuns: return "runs";
    case Way::kTaken: return "taken";
  }
  return "";
}

// Lines and offsets grow together, one entry each per line, whichever call delivered it, so that
// both can be compared with the model by index.
struct ReadOutcome {
  Lines lines;
  std::vector<std::uint64_t> offsets;  // Offset() after each line
  bool unix_line_ends = false;
  std::size_t taken = 0;  // lines taken through TakeLines
};

// Reads the whole text of a file holding `bytes`. kRuns takes runs that
// stop before lines starting with `stop_letter` and reads those lines one
// by one; it also checks what each run shows. kTaken does the same through
// TakeLines, taking what the contract allows (whole lines of at most 255
// characters, ended by the file's line end, without Ctrl-Z) up to such a line.
ReadOutcome ReadAll(const std::string& bytes, std::size_t buffer_size, Way way, char stop_letter = 'x') {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "t.txt", bytes);
  dos::File file;
  EXPECT_TRUE(dos::File::Open(dir / "t.txt", dos::Access::kRead, &file).ok());
  DosTextReader reader(std::move(file), buffer_size);
  ReadOutcome outcome;
  std::string copy;
  std::string_view view;
  bool end = false;
  // Each round ends with one ReadLine, also after a run or a take. It reads the line those
  // refused, so the loop moves on even when they took nothing, and it alone notices the end of the
  // text.
  for (std::size_t i = 0;; ++i) {
    if (way == Way::kRuns) {
      std::string_view run;
      auto stop = [&](std::string_view line) { return !line.empty() && line[0] == stop_letter; };
      EXPECT_TRUE(reader.ReadRun(stop, &run).ok());
      // ReadRun has already moved past the run, so its start is the present offset less its size.
      const std::uint64_t run_start = reader.Offset() - run.size();
      for (std::size_t at = 0; at < run.size();) {
        // Searches for the pair and not for a bare CR: a lone CR wrongly let into a run stays in
        // the line's text and makes the comparison with the expected lines fail.
        std::size_t cr = run.find("\r\n", at);
        if (cr == std::string_view::npos) {
          ADD_FAILURE() << "a run ends inside a line: " << testkit::Printable(std::string(run));
          break;
        }
        std::string_view line = run.substr(at, cr - at);
        EXPECT_LE(line.size(), kMaxTextLine);
        EXPECT_FALSE(stop(line));
        EXPECT_EQ(line.find('\x1A'), std::string_view::npos);
        outcome.lines.emplace_back(line);
        at = cr + 2;
        outcome.offsets.push_back(run_start + at);
      }
    }
    if (way == Way::kTaken) {
      // Taken before the call, as take sees only the text and not its place in the file. A refill
      // inside TakeLines does not change it, since Offset counts unread bytes out.
      const std::uint64_t start = reader.Offset();
      auto take = [&](std::string_view text, bool lf_line_ends) {
        std::size_t at = 0;
        while (true) {
          // In a file with LF line ends a CR is passed over here and looked at only when it stands
          // right before the LF.
          const std::size_t end = text.find_first_of(lf_line_ends ? "\n\x1A" : "\r\x1A", at);
          if (end == std::string_view::npos || text[end] == '\x1A') break;
          std::size_t length = end - at, next = end + 1;
          if (lf_line_ends) {
            length -= length > 0 && text[end - 1] == '\r';
          } else if (end + 1 >= text.size() || text[end + 1] != '\n') {
            break;
          } else {
            ++next;
          }
          // Tested after the CR of a CR LF has been dropped, so 255 characters with that line end
          // still pass in a file with LF line ends.
          if (length > kMaxTextLine || (length > 0 && text[at] == stop_letter)) break;
          outcome.lines.emplace_back(text.substr(at, length));
          ++outcome.taken;
          at = next;
          outcome.offsets.push_back(start + at);
        }
        // The reader skips exactly this many bytes, so it must match the lines recorded above; 0
        // leaves the reader where it was.
        return at;
      };
      EXPECT_TRUE(reader.TakeLines(take).ok());
    }
    // In the mixed way even rounds read views and odd rounds copies, so both overloads work on
    // from the state the other left.
    if (way == Way::kCopies || (way == Way::kMixed && i % 2 == 1)) {
      // A failed read stops the loop just as the end does; it then shows up as missing lines.
      if (!reader.ReadLine(&copy, &end).ok() || end) break;
      outcome.lines.push_back(copy);
    } else {
      if (!reader.ReadLine(&view, &end).ok() || end) break;
      outcome.lines.emplace_back(view);
    }
    outcome.offsets.push_back(reader.Offset());
  }
  outcome.unix_line_ends = reader.unix_line_ends();
  return outcome;
}

constexpr Way kWays[] = {Way::kCopies, Way::kViews, Way::kMixed, Way::kRuns, Way::kTaken};
// Small buffers move every line end across a buffer boundary; 64 and 65 put
// them at the edges of the scan's chunks.
constexpr std::size_t kBufferSizes[] = {1, 2, 3, 7, 63, 64, 65, 4096};

}  // namespace

TEST(DosTextReaderTest, LineRules) {
  const std::string long_line = std::string(300, 'x');
  struct Row {
    std::string name;
    std::string bytes;
    Lines lines;
    bool unix_line_ends;
  } rows[] = {
      {"empty file", "", {}, false},
      {"CR LF lines", "a\r\nb\r\n", {"a", "b"}, false},
      {"last line without a line end", "last line\r\nno end", {"last line", "no end"}, false},
      {"a CR alone ends a line", "cr\rcr\r\r\n", {"cr", "cr", ""}, false},
      {"a LF inside a CR LF file is a character", "first\r\nlone\nlf\r\n", {"first", "lone\nlf"}, false},
      {"empty lines", "\r\n\r\n", {"", ""}, false},
      {"Ctrl-Z after a line end", "a\r\n\x1A" "hidden\r\n", {"a"}, false},
      {"Ctrl-Z inside a line", "ab\x1A" "cd", {"ab"}, false},
      {"Ctrl-Z after lines", "one\r\ntwo\r\nth\x1A" "ree\r\nfour\r\n", {"one", "two", "th"}, false},
      {"Ctrl-Z alone", "\x1A", {}, false},
      {"Ctrl-Z before the first line end", "a\x1A\nb\n", {"a"}, false},
      {"a LF after an empty CR LF line", "\r\n\n", {"", "\n"}, false},
      {"long line cut to 255", long_line + "\r\nnext", {std::string(255, 'x'), "next"}, false},
      {"line of 255", std::string(255, 'y') + "\r\nz\r\n", {std::string(255, 'y'), "z"}, false},
      {"line of 256", std::string(256, 'y') + "\r\nz\r\n", {std::string(255, 'y'), "z"}, false},
      {"LF line ends", "a\nb\n", {"a", "b"}, true},
      {"LF line ends, last line open", "a\nb", {"a", "b"}, true},
      {"LF file: lone CR is a character", "a\nb\rc\n\r\r", {"a", "b\rc", "\r\r"}, true},
      {"LF file: empty lines", "\n\n\r\r", {"", "", "\r\r"}, true},
      {"LF file: Ctrl-Z", "a\nb\x1A" "c\r\n", {"a", "b"}, true},
      {"LF file: long line", long_line + "\nnext\n", {std::string(255, 'x'), "next"}, true},
      {"LF file: a CR at the end of the file", "a\nb\r", {"a", "b\r"}, true},
      // One CR LF in the first block makes a DOS file, whatever comes first.
      {"a LF in the first line of a CR LF file", "Ann Zed;2\nBob Abel;1\r\nCid Moe;3\r\n",
       {"Ann Zed;2\nBob Abel;1", "Cid Moe;3"}, false},
      {"a CR LF after lone LFs", "a\nb\nc\r\nd\n", {"a\nb\nc", "d\n"}, false},
      {"first line long, then LF", long_line + "\na\r\n", {std::string(255, 'x')}, false},
      {"a CR LF after a Ctrl-Z does not count", "a\nb\x1A\r\n", {"a", "b"}, true},
      {"255 characters and CR LF", std::string(255, 'y') + "\r\n", {std::string(255, 'y')}, false},
  };
  // Past the first block a CR LF no longer decides: there the CR belongs
  // to the line end of a Unix text file.
  const std::string lf_block(65536, '\n');
  const Lines block_lines(65536, "");
  auto with_block = [&](Lines rest) {
    Lines lines = block_lines;
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
  };
  const Row far_rows[] = {
      {"LF file: CR before LF past the first block", lf_block + "b\r\nc\n", with_block({"b", "c"}), true},
      {"LF file: 255 characters, CR, LF", lf_block + std::string(255, 'y') + "\r\n",
       with_block({std::string(255, 'y')}), true},
      {"LF file: 256 characters ending in CR", lf_block + std::string(255, 'y') + "\r\r\n",
       with_block({std::string(255, 'y')}), true},
      {"a CR LF across the first block's end", lf_block.substr(1) + "\r\n", Lines(65536, ""), true},
      {"a CR LF at the first block's end", lf_block.substr(2) + "\r\n", {std::string(65534, '\n').substr(0, 255)},
       false},
  };
  for (const Row& row : far_rows) {
    ASSERT_EQ(TextsOf(ModelRead(row.bytes)), row.lines) << row.name << ": the model disagrees";
    for (std::size_t buffer : {std::size_t{7}, std::size_t{4096}, std::size_t{1} << 16}) {
      for (Way way : kWays) {
        ReadOutcome outcome = ReadAll(row.bytes, buffer, way);
        EXPECT_EQ(outcome.lines, row.lines) << row.name << ", buffer " << buffer << ", " << NameOf(way);
        EXPECT_EQ(outcome.unix_line_ends, row.unix_line_ends)
            << row.name << ", buffer " << buffer << ", " << NameOf(way);
      }
    }
  }
  for (const Row& row : rows) {
    ASSERT_EQ(TextsOf(ModelRead(row.bytes)), row.lines) << row.name << ": the model disagrees";
    for (std::size_t buffer : kBufferSizes) {
      for (Way way : kWays) {
        ReadOutcome outcome = ReadAll(row.bytes, buffer, way);
        EXPECT_EQ(outcome.lines, row.lines) << row.name << ", buffer " << buffer << ", " << NameOf(way);
        EXPECT_EQ(outcome.unix_line_ends, row.unix_line_ends)
            << row.name << ", buffer " << buffer << ", " << NameOf(way);
        // Whole CR LF lines in the buffer are offered to the taker.
        if (way == Way::kTaken && buffer == 4096 && (row.name == "CR LF lines" || row.name == "LF line ends")) {
          EXPECT_EQ(outcome.taken, 2u);
        }
      }
    }
  }
}

// Random texts of the bytes that matter, read every way at random buffer
// sizes, agree with the plain model line by line and in their offsets.
TEST(DosTextReaderTest, AgreesWithTheModelOnRandomTexts) {
  std::mt19937 random(1992);
  const char alphabet[] = {'a', 'x', ' ', '\r', '\n', '\r', '\n', '\x1A'};
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    const int pieces = static_cast<int>(random() % 40);
    const bool rare_ctrl_z = random() % 4 != 0;
    for (int piece = 0; piece < pieces; ++piece) {
      if (random() % 16 == 0) {
        bytes.append(250 + random() % 12, 'a');  // around the line limit
        continue;
      }
      const int length = static_cast<int>(random() % 6);
      for (int i = 0; i < length; ++i) {
        char c = alphabet[random() % (sizeof alphabet - (rare_ctrl_z ? 1 : 0))];
        bytes += c;
      }
      bytes += random() % 2 ? "\r\n" : "\n";
    }
    // Every other text without a CR LF pair, so that it is read with LF line ends.
    for (std::size_t at = 0; round % 2 == 1 && (at = bytes.find("\r\n", at)) != std::string::npos;) {
      bytes.insert(at + 1, 1, 'a');
    }
    std::vector<ModelLine> expected = ModelRead(bytes);
    std::vector<std::uint64_t> offsets;
    for (const ModelLine& line : expected) offsets.push_back(line.next_offset);
    const std::size_t buffer = kBufferSizes[random() % std::size(kBufferSizes)];
    for (Way way : kWays) {
      ReadOutcome outcome = ReadAll(bytes, buffer, way, "ax \r"[random() % 4]);
      EXPECT_EQ(outcome.lines, TextsOf(expected)) << testkit::Printable(bytes) << " buffer " << buffer << ", "
                                                  << NameOf(way);
      EXPECT_EQ(outcome.offsets, offsets) << testkit::Printable(bytes) << " buffer " << buffer << ", "
                                          << NameOf(way);
    }
  }
}

// A Ctrl-Z far into a file, after many buffer loads, ends the text for both
// ways of reading: line by line, and many lines at a time through runs.
TEST(DosTextReaderTest, CtrlZFarIntoTheFile) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += (i == 60000 ? "\x1A" : "") + std::to_string(i) + " line\r\n";
  testkit::TempDir dir;
  testkit::WriteFile(dir / "big.txt", text);
  for (bool runs : {false, true}) {
    std::unique_ptr<DosTextReader> reader;
    ASSERT_TRUE(DosTextReader::Open(dir / "big.txt", &reader).ok());
    int lines = 0;
    std::size_t run_bytes = 0;
    std::string last;
    while (true) {
      std::string_view run;
      if (runs) {
        ASSERT_TRUE(reader->ReadRun([](std::string_view) { return false; }, &run).ok());
        // A run holds one CR per line, so counting them counts its lines.
        for (char c : run) lines += c == '\r';
        run_bytes += run.size();
        if (!run.empty()) {
          // Finds where the run's last line starts. Searching back from size - 3 passes over the
          // final CR LF: in "a", CR LF, "b", CR LF the size is 6, the pair at 1 is found, and the
          // line starts at 3. The size test keeps the subtraction from wrapping when the run is
          // empty or a bare CR LF.
          std::size_t before = run.size() >= 3 ? run.rfind("\r\n", run.size() - 3) : std::string_view::npos;
          last = std::string(before == std::string_view::npos ? run : run.substr(before + 2));
        }
      }
      std::string_view line;
      bool end = false;
      ASSERT_TRUE(reader->ReadLine(&line, &end).ok());
      if (end) break;
      ++lines;
      // The line end is put back so that `last` has the same form as when it comes from a run.
      last = std::string(line) + "\r\n";
    }
    EXPECT_EQ(lines, 60000) << "runs " << runs;
    EXPECT_EQ(last, "59999 line\r\n") << "runs " << runs;
    // Runs take nearly everything; only lines across a buffer's end are read one by one.
    if (runs) {
      EXPECT_GT(run_bytes, text.find('\x1A') * 9 / 10);
    }
    // The Ctrl-Z itself is never consumed, so the offset stays on it.
    EXPECT_EQ(reader->Offset(), text.find('\x1A'));
  }
}

TEST(PrepareAppendTest, CutsAtACtrlZAmongTheLast128Bytes) {
  testkit::TempDir dir;
  // The file has 222 bytes, so the last 128 start at 94 and hold both Ctrl-Z, at 200 and 221. The
  // cut must come at the first, which also removes the 20 characters between them.
  std::string old = std::string(200, 'o') + "\x1A" + std::string(20, 'x') + "\x1A";
  testkit::WriteFile(dir / "a.txt", old);
  dos::File file;
  ASSERT_TRUE(dos::File::Open(dir / "a.txt", dos::Access::kReadWrite, &file).ok());
  ASSERT_TRUE(PrepareAppend(&file).ok());
  ASSERT_TRUE(file.WriteAll("new\r\n").ok());
  EXPECT_EQ(testkit::ReadFile(dir / "a.txt"), std::string(200, 'o') + "new\r\n");

  // A Ctrl-Z further back than 128 bytes stays.
  std::string far = "\x1A" + std::string(200, 'o');
  // Of these 201 bytes the last 128 start at 73, so the Ctrl-Z at 0 is not seen and nothing is
  // cut.
  testkit::WriteFile(dir / "b.txt", far);
  ASSERT_TRUE(dos::File::Open(dir / "b.txt", dos::Access::kReadWrite, &file).ok());
  ASSERT_TRUE(PrepareAppend(&file).ok());
  ASSERT_TRUE(file.WriteAll("!").ok());
  EXPECT_EQ(testkit::ReadFile(dir / "b.txt"), far + "!");
}
