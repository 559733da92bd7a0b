#include "outbox/plain_conversion.h"

#include <cstring>

namespace {

constexpr char kEndLine[] = "/ex";
constexpr std::size_t kEndLineSize = sizeof kEndLine - 1;
// A line of the end line's length ends this far after the line end before it.
constexpr unsigned kEndLineStep = kEndLineSize + 2;

}  // namespace

std::size_t BodyRunEnd(std::string_view text, const LineBatch& batch, std::size_t at) {
  // Only lines of three characters can be the end line: those whose line end
  // lies five bytes after the one before, found 64 line ends at a time. The
  // line at `at` counts as if a line end lay two bytes before it.
  const std::size_t from = at - batch.begin;
  std::size_t word = from / 64;
  std::uint64_t before = word > 0 ? batch.ends[word - 1] >> (64 - kEndLineStep) : from == 0 ? 1u << kEndLineSize : 0;
  std::uint64_t wanted = ~std::uint64_t{0} << (from % 64);
  for (; word < batch.count; ++word) {
    const std::uint64_t ends = batch.ends[word];
    for (std::uint64_t candidates = ends & (ends << kEndLineStep | before) & wanted; candidates != 0;
         candidates &= candidates - 1) {
      const std::size_t line =
          batch.begin + 64 * word + static_cast<unsigned>(__builtin_ctzll(candidates)) - kEndLineSize;
      if (std::memcmp(text.data() + line, kEndLine, kEndLineSize) == 0) return line;
    }
    before = ends >> (64 - kEndLineStep);
    wanted = ~std::uint64_t{0};
  }
  return batch.end;
}

std::size_t ConvertPlainLines(std::string_view text, std::uint64_t offset, MessageRules* rules,
                              MessageWriter* writer, dos::Status* status) {
  LineBatch batch(LineBatch::Form::kEnds);
  std::size_t at = 0;
  do {
    NextWholeLines(text, at, false, &batch);
    while (at < batch.end) {
      if (rules->in_body()) {
        // The line at the run's end goes through the rules: the end line.
        const std::size_t run_end = BodyRunEnd(text, batch, at);
        if (run_end > at) {
          *status = writer->AddLinesInPlace(text.substr(at, run_end - at), offset + run_end);
          at = run_end;
          if (!status->ok()) return at;
          if (at == batch.end) break;
        }
      }
      const std::size_t line_end = batch.LineEndAfter(at);
      const std::string_view line = text.substr(at, line_end - at);
      const std::size_t line_start = at;
      at = line_end + 2;
      switch (rules->TakeLine(line)) {
        case MessageRules::Outcome::kNothing: break;
        case MessageRules::Outcome::kOpened: writer->StartBody(offset + at); break;
        case MessageRules::Outcome::kBodyLine:
          *status = writer->AddLinesInPlace(text.substr(line_start, at - line_start), offset + at);
          break;
        case MessageRules::Outcome::kMessage: *status = writer->FinishMessage(rules->header()); break;
      }
      if (!status->ok()) return at;
    }
  } while (batch.full);
  return at;
}
