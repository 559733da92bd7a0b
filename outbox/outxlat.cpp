// outxlat: converts the messages of a KORVA outbox into messages added to
// the end of a Telvo reply file.

#include "outbox/outxlat.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/diagnostic.h"
#include "common/dos_text_file.h"
#include "common/file_names.h"
#include "outbox/message_buffer.h"
#include "outbox/message_rules.h"
#include "outbox/message_writer.h"
#include "outbox/plain_conversion.h"
#include "outbox/reply_file.h"
#include "platform/dos/append_journal.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/ending_signals.h"

namespace {

// Reads of this size keep the outbox's bytes in the processor's cache while
// they are scanned and copied.
constexpr std::size_t kReadSize = 65536;
// A body taken where it lies in the read buffer fits the message buffer whole.
static_assert(kReadSize + 2 * kLongestHeaderLine + kEndMarker.size() <= MessageBuffer::kSize);

constexpr int kExitOk = 0;
constexpr int kExitError = 1;

constexpr std::string_view kBanner = "OUTXLAT - Convert KORVA outbox messages to Telvo format";
constexpr std::string_view kNoMemory = "No memory for message buffer";
constexpr std::string_view kInvalidOutputPath = "Invalid path specified for output file";
constexpr std::string_view kOpeningSource = " opening source file";
constexpr std::string_view kOpeningOutput = " opening output file";
constexpr std::string_view kReadingSource = " reading source file";
constexpr std::string_view kWritingOutput = " writing to output file";

// Everything one conversion holds, for the whole run.
struct Run {
  Console console;
  std::string input_path;   // as typed, with the extension added
  std::string output_path;  // as typed, or made from the input path
  MessageBuffer messages;
  std::unique_ptr<DosTextReader> input;
  dos::AppendJournal journal;
  std::optional<ReplyFile> output;
  std::int64_t messages_shown = 0;
};

std::string Decimal(std::int64_t value) {
  char digits[24];
  auto [end, ignored] = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end);
}

// "Error " + code + what failed, as every file error reads.
std::string ErrorText(dos::Status status, std::string_view what) {
  return "Error " + Decimal(status.code) + std::string(what);
}

// Reports an error on a line of its own after any progress text, and the
// file and the reason on standard error; closes both files and gives the
// exit code.
int Fail(Run& run, std::string_view message, std::string_view name, std::string_view reason) {
  run.console.Line();
  run.console.Line("ERROR: " + std::string(message));
  Diagnose(run.console, name, reason);
  if (run.output && run.output->cut_back_failed()) {
    run.console.Line(dos::UpperCasePath(run.output_path) +
                     " could not be cut back: it now ends inside a message");
  }
  run.input.reset();
  run.output.reset();
  // The reply file is as this run leaves it: nothing to roll back.
  run.journal.Close();
  return kExitError;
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

// The messages written whole before a failed write still count.
int FailWriting(Run& run, dos::Status status) {
  ShowProgress(run);
  return Fail(run, ErrorText(status, kWritingOutput), run.output_path, ReasonText(status));
}

// Paths are kept whole and as typed, so that a name existing exactly as
// typed is the one opened; messages show them upper-cased.
void ChoosePaths(Run& run, int argc, char** argv) {
  run.input_path = AddMissingExtension(argv[1], "SND");
  run.output_path = argc >= 3 ? std::string(argv[2]) : ReplaceExtension(run.input_path, "REP");
}

struct OutputError {
  std::string message;
  std::string reason;
};

// Starts the journal beside the reply file, then opens the reply file for
// appending, or creates it under its upper-cased name. Returns an error
// message, or nothing on success.
std::optional<OutputError> OpenOutput(Run& run) {
  // Writing into the outbox being read would corrupt it.
  if (dos::SameFile(run.input_path, run.output_path)) {
    return OutputError{ErrorText({dos::kAccessDenied}, kOpeningOutput), "is the source file"};
  }
  dos::Status status = dos::AppendJournal::Begin(FolderPart(run.output_path), &run.journal);
  if (status.code == dos::kPathNotFound) return OutputError{std::string(kInvalidOutputPath), ReasonText(status)};
  if (!status.ok()) return OutputError{ErrorText(status, kOpeningOutput), ReasonText(status)};
  dos::File file;
  bool created = false;
  status = dos::File::OpenLocked(run.output_path, dos::Access::kAppend, &file);
  if (status.ok()) {
    status = run.journal.Track(&file, false);
  } else if (status.code == dos::kFileNotFound) {
    // Named in the journal before it is created, so that a kill in between
    // leaves no empty reply file behind.
    status = run.journal.OpenTracked(dos::UpperCasePath(run.output_path), &file, &created);
  }
  if (status.code == dos::kPathNotFound) return OutputError{std::string(kInvalidOutputPath), ReasonText(status)};
  std::uint64_t end = 0;
  if (status.ok()) status = file.Size(&end);
  if (!status.ok()) return OutputError{ErrorText(status, kOpeningOutput), ReasonText(status)};
  run.output.emplace(std::move(file), end);
  return std::nullopt;
}

// Streams the outbox through the message rules into the reply file.
int Convert(Run& run) {
  DosTextReader& input = *run.input;
  MessageRules rules;
  MessageWriter writer(&run.messages, &*run.output, &input.file(), input.file().IsRegular());
  std::string_view line;
  bool end = false;
  while (!end) {
    // Lines that stand as the reply file takes them are converted where
    // they lie; the messages they finish are written before the reader's
    // buffer moves on.
    dos::Status written;
    std::size_t taken = 0;
    dos::Status status = input.TakeLines([&](std::string_view text, bool lf_line_ends) -> std::size_t {
      if (lf_line_ends) return 0;
      taken = ConvertPlainLines(text, input.Offset(), &rules, &writer, &written);
      return taken;
    });
    if (taken > 0) {
      if (written.ok()) written = writer.Settle();
      if (!written.ok()) return FailWriting(run, written);
      ShowProgress(run);
    }
    std::uint64_t line_start = input.Offset();
    if (status.ok()) status = input.ReadLine(&line, &end);
    if (!status.ok()) {
      // The messages read before the failure belong in the reply file.
      dos::Status flushed = writer.Flush();
      if (!flushed.ok()) return FailWriting(run, flushed);
      ShowProgress(run);
      return Fail(run, ErrorText(status, kReadingSource), run.input_path, ReasonText(status));
    }
    MessageRules::Outcome outcome = end ? rules.TakeEnd() : rules.TakeLine(line);
    switch (outcome) {
      case MessageRules::Outcome::kNothing: break;
      case MessageRules::Outcome::kOpened: writer.StartBody(input.Offset()); break;
      case MessageRules::Outcome::kBodyLine:
        // A line stands as the reply file takes it when CR LF ended it.
        status = writer.AddLine(line, input.Offset() - line_start == line.size() + 2, input.Offset());
        break;
      case MessageRules::Outcome::kMessage:
        status = writer.FinishMessage(rules.header());
        ShowProgress(run);
        break;
    }
    if (!status.ok()) return FailWriting(run, status);
  }
  dos::Status status = writer.Flush();
  if (!status.ok()) return FailWriting(run, status);
  ShowProgress(run);
  return kExitOk;
}

int RunSteps(Run& run, int argc, char** argv) {
  run.console.Line(kBanner);
  run.console.Line();
  if (argc < 2) {
    ShowSyntax(run.console);
    return kExitError;
  }
  run.console.WritesFiles();
  ChoosePaths(run, argc, argv);
  if (!FileExists(run.input_path)) {
    return Fail(run, "Source file " + dos::UpperCasePath(run.input_path) + " not found", run.input_path,
                WhyNoFile(run.input_path));
  }
  if (!run.messages.Allocate()) return Fail(run, kNoMemory, run.input_path, ReasonText({dos::kNotEnoughMemory}));

  dos::File input;
  dos::Status status = dos::File::Open(run.input_path, dos::Access::kRead, &input);
  if (!status.ok()) return Fail(run, ErrorText(status, kOpeningSource), run.input_path, ReasonText(status));
  run.input = std::make_unique<DosTextReader>(std::move(input), kReadSize);
  if (std::optional<OutputError> error = OpenOutput(run)) {
    return Fail(run, error->message, run.output_path, error->reason);
  }

  int exit_code = Convert(run);
  if (exit_code != kExitOk) return exit_code;
  run.input.reset();
  // "Done" only once the messages are on the disk.
  status = run.journal.Commit();
  if (!status.ok()) return FailWriting(run, status);
  run.output.reset();
  run.console.Line("\rDone: converted " + Decimal(run.messages_shown) + " messages");
  return kExitOk;
}

}  // namespace

int RunOutxlat(int argc, char** argv) {
  dos::TreatFileSizeLimitAsDiskFull();
  dos::IgnoreBrokenPipe();
  Run run;
  int exit_code = RunSteps(run, argc, argv);
  return run.console.Finish(exit_code);
}
