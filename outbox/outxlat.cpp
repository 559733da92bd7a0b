// outxlat: converts the messages of a KORVA outbox into messages added to
// the end of a Telvo reply file.

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/dos_text_file.h"
#include "common/file_names.h"
#include "common/text.h"
#include "outbox/message_buffer.h"
#include "outbox/message_rules.h"
#include "outbox/reply_file.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"

namespace {

constexpr std::size_t kMaxPath = 79;
constexpr int kExitOk = 0;
constexpr int kExitError = 1;

// Everything one conversion holds, owned by main for the whole run.
struct Run {
  Console console;
  std::string input_path;
  std::string output_path;
  MessageBuffer messages;
  std::unique_ptr<DosTextReader> input;
  std::optional<ReplyFile> output;
  std::int64_t messages_shown = 0;
};

std::string Decimal(std::int64_t value) {
  char digits[24];
  auto [end, ignored] = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end);
}

// Reports an error on a line of its own after any progress text, closes
// both files and gives the exit code.
int Fail(Run& run, const std::string& message) {
  run.console.Line();
  run.console.Line("ERROR: " + message);
  run.input.reset();
  run.output.reset();
  return kExitError;
}

int FailWriting(Run& run, dos::Status status) {
  return Fail(run, "Error " + Decimal(status.code) + " writing to output file");
}

void ShowSyntax(Console& console) {
  console.Line("Syntax: OUTXLAT [input path[.SND]] {output path}");
  console.Line();
  console.Line("If no output path is specified, OUTXLAT uses the input path with an extension");
  console.Line("of .REP.  If the output path already exists, OUTXLAT will append to it.");
  console.Line("If an error occurs, OUTXLAT halts with ERRORLEVEL 1, else ERRORLEVEL 0.");
}

// The count of messages in the reply file, overwriting itself: one step per
// message, also for messages that reached the file together.
void ShowProgress(Run& run) {
  std::int64_t written = run.output->messages_written();
  if (run.messages_shown == written) return;
  std::string steps;
  char number[24];
  while (run.messages_shown < written) {
    ++run.messages_shown;
    auto [end, ignored] = std::to_chars(number, number + sizeof number, run.messages_shown);
    steps += "\rMsg ";
    steps.append(number, end);
  }
  run.console.Progress(steps);
}

void ChoosePaths(Run& run, int argc, char** argv) {
  std::string input = UpperCase(argv[1]).substr(0, kMaxPath);
  run.input_path = AddMissingExtension(input, "SND").substr(0, kMaxPath);
  if (argc >= 3) {
    run.output_path = UpperCase(argv[2]).substr(0, kMaxPath);
  } else {
    run.output_path = ReplaceExtension(run.input_path, "REP").substr(0, kMaxPath);
  }
}

// Opens the reply file at its end, or creates it. Returns an error message,
// or nothing on success.
std::optional<std::string> OpenOutput(Run& run) {
  dos::File file;
  dos::Status status = dos::File::Open(run.output_path, dos::Access::kReadWrite, &file);
  if (status.code == dos::kPathNotFound) return "Invalid path specified for output file";
  if (status.code == dos::kFileNotFound) status = dos::File::Create(run.output_path, &file);
  std::uint64_t end = 0;
  if (status.ok()) status = file.SeekToEnd(&end);
  if (!status.ok()) return "Error " + Decimal(status.code) + " opening output file";
  run.output.emplace(std::move(file), end);
  return std::nullopt;
}

// Streams the outbox through the message rules into the reply file.
int Convert(Run& run) {
  MessageRules rules(&run.messages);
  std::string_view line;
  bool end = false;
  while (!end) {
    dos::Status status;
    if (rules.in_body()) {
      // Body lines that stand as they are go over in one piece.
      std::string_view text;
      status = run.input->ReadRun([](std::string_view body_line) { return body_line == "/ex"; }, &text);
      if (status.ok() && !text.empty()) {
        if (rules.TakeBodyLines(text) == MessageRules::Outcome::kNoMemory) {
          return Fail(run, "No memory for message buffer");
        }
        continue;
      }
    }
    if (status.ok()) status = run.input->ReadLine(&line, &end);
    if (!status.ok()) {
      // The messages read before the failure belong in the reply file.
      dos::Status flushed = run.output->Write(&run.messages);
      ShowProgress(run);
      if (!flushed.ok()) return FailWriting(run, flushed);
      return Fail(run, "Error " + Decimal(status.code) + " reading source file");
    }
    MessageRules::Outcome outcome = end ? rules.TakeEnd() : rules.TakeLine(line);
    if (outcome == MessageRules::Outcome::kNoMemory) return Fail(run, "No memory for message buffer");
    if (outcome == MessageRules::Outcome::kMessage) {
      if (!run.messages.FinishMessage(rules.header())) return Fail(run, "No memory for message buffer");
      if (run.messages.finished_size() >= ReplyFile::kWriteSize) {
        status = run.output->Write(&run.messages);
        ShowProgress(run);
        if (!status.ok()) return FailWriting(run, status);
      }
    }
  }
  dos::Status status = run.output->Write(&run.messages);
  ShowProgress(run);
  if (!status.ok()) return FailWriting(run, status);
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  dos::TreatFileSizeLimitAsDiskFull();
  Run run;
  run.console.Line("OUTXLAT - Convert KORVA outbox messages to Telvo format");
  run.console.Line();
  if (argc < 2) {
    ShowSyntax(run.console);
    return kExitError;
  }
  ChoosePaths(run, argc, argv);
  if (!FileExists(run.input_path)) return Fail(run, "Source file " + run.input_path + " not found");
  if (!run.messages.Allocate()) return Fail(run, "No memory for message buffer");

  dos::Status status = DosTextReader::Open(run.input_path, &run.input);
  if (!status.ok()) return Fail(run, "Error " + Decimal(status.code) + " opening source file");
  if (std::optional<std::string> error = OpenOutput(run)) return Fail(run, *error);

  int exit_code = Convert(run);
  if (exit_code != kExitOk) return exit_code;
  run.input.reset();
  run.output.reset();
  run.console.Line("\rDone: converted " + Decimal(run.messages_shown) + " messages");
  return kExitOk;
}
