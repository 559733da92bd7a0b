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

// The same by the engine, batch after batch; every batch but the last full,
// and each line where the one before it ended.
std::vector<std::string> EngineLines(std::string_view text, bool lf_line_ends) {
  std::vector<std::string> lines;
  LineBatch batch;
  std::size_t at = 0;
  do {
    NextWholeLines(text, at, lf_line_ends, &batch);
    EXPECT_LE(batch.count, LineBatch::kLines + 64);
    if (batch.full) {
      EXPECT_GE(batch.count, LineBatch::kLines);
    }
    for (std::size_t i = 0; i < batch.count; ++i) {
      const BatchLine& line = batch.lines[i];
      EXPECT_EQ(line.start, at);
      lines.push_back(std::to_string(line.length) + ":" + std::to_string(line.size));
      at = line.start + line.size;
    }
    EXPECT_EQ(batch.end, at);
  } while (batch.full);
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
    const std::size_t target = random() % (round % 10 == 0 ? 9000 : 700);
    while (text.size() < target) {
      // Mostly plain lines, so that the scan gets far.
      if (random() % 8 != 0) {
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

namespace {

// What the scans must find, one line at a time: the first line of `text`
// without its CR LF when it stands as the reply file takes it.
std::size_t ModelLineLength(std::string_view text) {
  std::size_t end = text.find('\r');
  if (end == std::string_view::npos || end > kMaxTextLine || end + 1 >= text.size() || text[end + 1] != '\n') {
    return std::string_view::npos;
  }
  if (text.substr(0, end).find(kCtrlZ) != std::string_view::npos) return std::string_view::npos;
  return end;
}

std::size_t ModelBodyLines(std::string_view text) {
  std::size_t at = 0;
  while (true) {
    std::size_t length = ModelLineLength(text.substr(at));
    if (length == std::string_view::npos || text.substr(at, length) == "/ex") return at;
    at += length + 2;
  }
}

// `text` followed by bytes that would mislead a scan reading past its end.
struct RunPadded {
  explicit RunPadded(std::string_view text, std::size_t lead) : bytes(lead, 'p') {
    bytes += text;
    bytes += "\n/ex\r\n\x1A" + std::string(64, '\r');
    view = std::string_view(bytes).substr(lead, text.size());
  }
  std::string bytes;
  std::string_view view;
};

TEST(RunScanTest, TakesWholeLinesBeforeTheStopLine) {
  const std::string line255(255, 'w');
  struct Row {
    std::string name, text;
    std::size_t body_lines;
  } rows[] = {
      {"nothing", "", 0},
      {"one line", "abc\r\n", 5},
      {"an empty line", "\r\n\r\nx\r\n", 7},
      {"a line not ended", "abc\r\ndef", 5},
      {"a CR whose LF is past the end", "abc\r\ndef\r", 5},
      {"the end line stops", "a\r\nb\r\n/ex\r\nM\r\n", 6},
      {"the end line first", "/ex\r\nM\r\n", 0},
      {"lines like the end line do not", "/EX\r\n/ex \r\n /ex\r\n/exit\r\nx/ex\r\n", 30},
      {"a lone LF is text, also before /ex", "a\n/ex\r\nb\r\n", 10},
      {"a lone CR stops at its line", "ab\r\ncd\ref\r\n", 4},
      {"a CR CR LF", "ab\r\r\n", 0},
      {"a Ctrl-Z stops at its line", "ab\r\nc\x1A" "d\r\n", 4},
      {"255 characters", line255 + "\r\nx\r\n", 260},
      {"256 characters stop", "x\r\n" + line255 + "w\r\ny\r\n", 3},
      {"a long line at the start", std::string(300, 'a') + "\r\n", 0},
      {"bytes 128 to 255", "\x80\xff\xcc\r\n", 5},
  };
  for (const Row& row : rows) {
    // The same text at each place within the 64 bytes the scan takes at once.
    for (std::size_t lead = 0; lead < 64; lead += 7) {
      RunPadded padded(row.text, lead);
      EXPECT_EQ(WholeLinesBefore(padded.view, "/ex"), row.body_lines) << row.name << ", lead " << lead;
      EXPECT_EQ(WholeLinesBefore(padded.view, "/ex"), ModelBodyLines(padded.view)) << row.name << ", lead " << lead;
      EXPECT_EQ(WholeLineLength(padded.view), ModelLineLength(padded.view)) << row.name << ", lead " << lead;
    }
  }
}

// Texts of the bytes that matter, and long lines, at sizes around the 64-byte
// steps of the scan, against the line-by-line model.
TEST(RunScanTest, AgreesWithTheModelOnRandomTexts) {
  std::mt19937 random(14);
  const std::string pieces[] = {"\r\n", "\r", "\n", "/ex\r\n", "/ex", "/", "e", "x", "\x1A", "a", "bc",
                                std::string(40, 'q'), std::string(250, 'l'), std::string(256, 'L')};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t target = random() % 700;
    while (text.size() < target) {
      // Mostly plain lines, so that the scan gets far.
      if (random() % 3 != 0) {
        text += std::string(random() % 70, 't') + "\r\n";
      } else {
        text += pieces[random() % std::size(pieces)];
      }
    }
    RunPadded padded(text, random() % 64);
    ASSERT_EQ(WholeLinesBefore(padded.view, "/ex"), ModelBodyLines(padded.view)) << testing::PrintToString(text);
    ASSERT_EQ(WholeLineLength(padded.view), ModelLineLength(padded.view)) << testing::PrintToString(text);
  }
}

}  // namespace
