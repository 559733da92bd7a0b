#include "outbox/plain_conversion.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "common/dos_text_file.h"

namespace {

// What the conversion must find, one line at a time: the first line of
// `text` without its CR LF when it stands as the reply file takes it.
std::size_t ModelLineLength(std::string_view text) {
  std::size_t end = text.find('\r');
  if (end == std::string_view::npos || end > kMaxTextLine || end + 1 >= text.size() || text[end + 1] != '\n') {
    return std::string_view::npos;
  }
  if (text.substr(0, end).find(kCtrlZ) != std::string_view::npos) return std::string_view::npos;
  return end;
}

// The body lines from `at` on that stand as the reply file takes them,
// before the end line: where they end.
std::size_t ModelBodyLines(std::string_view text, std::size_t at = 0) {
  while (true) {
    std::size_t length = ModelLineLength(text.substr(at));
    if (length == std::string_view::npos || text.substr(at, length) == "/ex") return at;
    at += length + 2;
  }
}

// The same by the line engine's batches and BodyRunEnd, from the start of
// the `skip`th whole line on (or where the whole lines end, when there are
// fewer): the run may start anywhere in a batch.
std::size_t EngineBodyLines(std::string_view text, std::size_t skip, std::size_t* from) {
  LineBatch batch(LineBatch::Form::kEnds);
  std::size_t at = 0;
  NextWholeLines(text, at, false, &batch);
  for (; skip > 0 && at < batch.end; --skip) at = batch.LineEndAfter(at) + 2;
  *from = at;
  while (true) {
    if (at == batch.end) {
      if (!batch.full) return at;
      NextWholeLines(text, at, false, &batch);
    }
    at = BodyRunEnd(text, batch, at);
    if (at < batch.end) return at;
  }
}

std::size_t EngineBodyLines(std::string_view text) {
  std::size_t from = 0;
  return EngineBodyLines(text, 0, &from);
}

// The length of the first line by the engine: npos when it is not whole.
std::size_t EngineLineLength(std::string_view text) {
  LineBatch batch(LineBatch::Form::kEnds);
  NextWholeLines(text, 0, false, &batch);
  return batch.end == 0 ? std::string_view::npos : batch.LineEndAfter(0);
}

// `text` followed by bytes that would mislead a scan reading past its end.
struct Padded {
  explicit Padded(std::string_view text, std::size_t lead) : bytes(lead, 'p') {
    bytes += text;
    bytes += "\n/ex\r\n\x1A" + std::string(64, '\r');
    view = std::string_view(bytes).substr(lead, text.size());
  }
  std::string bytes;
  std::string_view view;
};

TEST(BodyRunTest, TakesWholeLinesBeforeTheEndLine) {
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
      {"the end line after a long run", std::string(70, 'r') + "\r\nab\r\n/ex\r\n", 76},
  };
  for (const Row& row : rows) {
    // The same text at each place within the 64 bytes the scan takes at once.
    for (std::size_t lead = 0; lead < 64; lead += 7) {
      Padded padded(row.text, lead);
      EXPECT_EQ(EngineBodyLines(padded.view), row.body_lines) << row.name << ", lead " << lead;
      EXPECT_EQ(ModelBodyLines(padded.view), row.body_lines) << row.name << ", lead " << lead;
      EXPECT_EQ(EngineLineLength(padded.view), ModelLineLength(padded.view)) << row.name << ", lead " << lead;
    }
  }
}

// Texts of the bytes that matter, and long lines, at sizes around the 64-byte
// steps of the scan and past a batch, with runs starting at any line, against
// the line-by-line model.
TEST(BodyRunTest, AgreesWithTheModelOnRandomTexts) {
  std::mt19937 random(14);
  const std::string pieces[] = {"\r\n", "\r", "\n", "/ex\r\n", "/ex", "/", "e", "x", "\x1A", "a", "bc",
                                std::string(40, 'q'), std::string(250, 'l'), std::string(256, 'L')};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const bool long_run = round % 50 == 0;
    const std::size_t target = random() % (long_run ? 40000 : 700);
    while (text.size() < target) {
      // Mostly plain lines, so that the scan gets far.
      if (random() % (long_run ? 400 : 3) != 0) {
        text += std::string(random() % 70, 't') + "\r\n";
      } else {
        text += pieces[random() % std::size(pieces)];
      }
    }
    Padded padded(text, random() % 64);
    std::size_t from = 0;
    const std::size_t skip = random() % 4 == 0 ? 0 : random() % 12;
    const std::size_t run_end = EngineBodyLines(padded.view, skip, &from);
    ASSERT_EQ(run_end, ModelBodyLines(padded.view, from)) << "from " << from << ": " << testing::PrintToString(text);
    ASSERT_EQ(EngineLineLength(padded.view), ModelLineLength(padded.view)) << testing::PrintToString(text);
  }
}

}  // namespace
