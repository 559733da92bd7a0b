#include "common/dos_line_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_text_file.h"

namespace {

// The whole lines at the start of `text`, one at a time, as the rules say
// them: "length:size" for each, up to the first line that is not whole.
std::vector<std::string> ModelLines(std::string_view text, bool lf_line_ends) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = text.find(lf_line_ends ? '\n' : '\r', at);
    if (end == std::string_view::npos) return lines;
    std::size_t length = end - at;
    std::size_t next = end + 1;
    if (lf_line_ends) {
      if (length > 0 && text[end - 1] == '\r') --length;
    } else {
      if (next >= text.size() || text[next] != '\n') return lines;
      ++next;
    }
    if (length > kMaxTextLine || text.substr(at, end - at).find(kCtrlZ) != std::string_view::npos) return lines;
    lines.push_back(std::to_string(length) + ":" + std::to_string(next - at));
    at = next;
  }
}

// The same by the engine, batch after batch, in either form; every batch but
// the last full, and each line where the one before it ended.
std::vector<std::string> EngineLines(std::string_view text, bool lf_line_ends, LineBatch::Form form) {
  std::vector<std::string> lines;
  LineBatch batch(form);
  std::size_t at = 0;
  auto add = [&](std::size_t start, std::size_t length, std::size_t size) {
    EXPECT_EQ(start, at);
    lines.push_back(std::to_string(length) + ":" + std::to_string(size));
    at = start + size;
  };
  do {
    NextWholeLines(text, at, lf_line_ends, &batch);
    EXPECT_EQ(batch.begin, at);
    if (form == LineBatch::Form::kLines) {
      EXPECT_LE(batch.count, LineBatch::kLines + 64);
      if (batch.full) {
        EXPECT_GE(batch.count, LineBatch::kLines);
      }
      for (std::size_t i = 0; i < batch.count; ++i) {
        const BatchLine& line = batch.lines[i];
        add(line.start, line.length, line.size);
      }
    } else {
      EXPECT_LE(batch.count, LineBatch::kChunks);
      if (batch.full) {
        EXPECT_EQ(batch.count, LineBatch::kChunks);
      }
      for (std::size_t word = 0; word < batch.count; ++word) {
        for (std::uint64_t ends = batch.ends[word]; ends != 0; ends &= ends - 1) {
          const std::size_t end = batch.begin + 64 * word + static_cast<std::size_t>(__builtin_ctzll(ends));
          EXPECT_EQ(batch.LineEndAfter(at), end);
          std::size_t length = end - at;
          if (lf_line_ends && length > 0 && text[end - 1] == '\r') --length;
          add(at, length, end + (lf_line_ends ? 1 : 2) - at);
        }
      }
    }
    EXPECT_EQ(batch.end, at);
  } while (batch.full);
  return lines;
}

std::vector<std::string> EngineLines(std::string_view text, bool lf_line_ends) {
  std::vector<std::string> lines = EngineLines(text, lf_line_ends, LineBatch::Form::kLines);
  EXPECT_EQ(EngineLines(text, lf_line_ends, LineBatch::Form::kEnds), lines) << "the two forms disagree";
  return lines;
}

// `text` followed by bytes that would mislead a scan reading past its end.
struct Padded {
  explicit Padded(std::string_view text, std::size_t lead) : bytes(lead, 'p') {
    bytes += text;
    bytes += "\n\r\n\x1A" + std::string(64, '\r');
    view = std::string_view(bytes).substr(lead, text.size());
  }
  std::string bytes;
  std::string_view view;
};

TEST(LineEngineTest, HandsOutTheWholeLines) {
  const std::string line255(255, 'w');
  struct Row {
    std::string name, text;
    bool lf_line_ends;
    std::vector<std::string> lines;
  } rows[] = {
      {"nothing", "", false, {}},
      {"CR LF lines", "abc\r\n\r\nx\r\n", false, {"3:5", "0:2", "1:3"}},
      {"a line not ended", "abc\r\ndef", false, {"3:5"}},
      {"a CR whose LF is past the end", "abc\r\ndef\r", false, {"3:5"}},
      {"a lone LF is text", "a\nb\r\nc\r\n", false, {"3:5", "1:3"}},
      {"a lone CR stops at its line", "ab\r\ncd\ref\r\n", false, {"2:4"}},
      {"a CR CR LF", "ab\r\ncd\r\r\n", false, {"2:4"}},
      {"a Ctrl-Z stops at its line", "ab\r\nc\x1A" "d\r\n", false, {"2:4"}},
      {"255 characters", line255 + "\r\nx\r\n", false, {"255:257", "1:3"}},
      {"256 characters stop", "x\r\n" + line255 + "w\r\ny\r\n", false, {"1:3"}},
      {"LF lines", "a\n\nbc\n", true, {"1:2", "0:1", "2:3"}},
      {"LF: a CR before the LF belongs to the line end", "a\r\nb\rc\n", true, {"1:3", "3:4"}},
      {"LF: 255 characters and CR", line255 + "\r\nx\n", true, {"255:257", "1:2"}},
      {"LF: a Ctrl-Z stops", "a\n\x1A\n", true, {"1:2"}},
      {"LF: a line not ended", "a\nb", true, {"1:2"}},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(ModelLines(row.text, row.lf_line_ends), row.lines) << row.name << ": the model disagrees";
    // The same text at each place within the 64 bytes the scan takes at once.
    for (std::size_t lead = 0; lead < 64; lead += 7) {
      Padded padded(row.text, lead);
      EXPECT_EQ(EngineLines(padded.view, row.lf_line_ends), row.lines) << row.name << ", lead " << lead;
    }
  }
}

// Texts of the bytes that matter, long lines and many short ones (several
// batches), against the line-by-line model.
TEST(LineEngineTest, AgreesWithTheModelOnRandomTexts) {
  std::mt19937 random(14);
  const std::string pieces[] = {"\r\n", "\r", "\n", "\x1A", "a", "bc", std::string(40, 'q'),
                                std::string(250, 'l'), std::string(256, 'L')};
  for (int round = 0; round < 3000; ++round) {
    const bool lf_line_ends = round % 3 == 2;
    std::string text;
    // Now and then longer than a batch of line ends, with few odd pieces so
    // that batches fill.
    const bool long_text = round % 50 == 0;
    const std::size_t target = random() % (long_text ? 40000 : round % 10 == 0 ? 9000 : 700);
    while (text.size() < target) {
      // Mostly plain lines, so that the scan gets far.
      if (random() % (long_text ? 400 : 8) != 0) {
        text += std::string(random() % 70, 't') + (lf_line_ends ? "\n" : "\r\n");
      } else {
        text += pieces[random() % std::size(pieces)];
      }
    }
    Padded padded(text, random() % 64);
    ASSERT_EQ(EngineLines(padded.view, lf_line_ends), ModelLines(padded.view, lf_line_ends))
        << testing::PrintToString(text);
  }
}

}  // namespace
