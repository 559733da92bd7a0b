// End-to-end runs of the built outxlat.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/dos_text_file.h"
#include "outbox/conversion_for_tests.h"
#include "outbox/message_rules.h"
#include "outbox/reply_header.h"
#include "testkit/small_file_system.h"
#include "testkit/testkit.h"

namespace {

// Starts the built converter as a child process in temporary folders and compares its output, exit
// code and the files it leaves with expected bytes. The expected texts come from a few small
// builders, so the framing of messages and the wording of progress and error lines are each set in
// one place. Tables of cases go to testkit::RunCase, or to RunLargeCase when the outputs run to
// megabytes. Failures are provoked through file-size and memory limits, a small mounted disk, or
// faults named in the TELVO_FAULT environment variable. The tests share only constants, so they
// can run in any order.
const std::string kProgram = OUTXLAT_BIN;
// Done and Error both start with this text, because the banner is expected even when a run fails
// before it opens a file. The second CR LF is the blank line below it.
const std::string kBanner = "OUTXLAT - Convert KORVA outbox messages to Telvo format\r\n\r\n";
// The line on standard error for a reply file that fills the disk (or
// reaches the file-size limit, which counts as a full disk).
const std::string kNoSpace = "outxlat: out.REP: No space left on device\n";
// The literal is split after \xCC because a hex escape takes every hex digit that follows, and the
// E of EOM is one. The two CR LF end the marker's own line and add one blank line.
const std::string kMarker = "\xCC" "EOM" "\xB9\r\n\r\n";

// A reply message from its header fields (";kind;flags;text1;text2;number")
// and its body.
std::string Reply(const std::string& header_fields, const std::string& body = "") {
  // The marker follows the body directly, so a body must bring the CR LF of its last line. With an
  // empty body the marker comes right after the header line.
  return header_fields + "\r\n" + body + kMarker;
}

// The counter is redrawn on one screen line: a CR goes before each number and no LF follows, so
// Progress(2) is "\rMsg 1\rMsg 2". For zero messages the text is empty.
std::string Progress(int messages) {
  std::string text;
  for (int i = 1; i <= messages; ++i) text += "\rMsg " + std::to_string(i);
  return text;
}

// The closing line starts with a CR so that it overwrites the last counter. The wording stays
// "messages" for a count of 1, and Done(0) is the banner followed at once by the closing line.
std::string Done(int messages) {
  return kBanner + Progress(messages) + "\rDone: converted " + std::to_string(messages) + " messages\r\n";
}

// messages_before is how many messages were counted before the failure. The CR LF ahead of ERROR
// leaves the counter's line, so Error("x", 1) ends in "\rMsg 1\r\nERROR: x\r\n". Without any
// counted message that CR LF is still there.
std::string Error(const std::string& message, int messages_before = 0) {
  return kBanner + Progress(messages_before) + "\r\nERROR: " + message + "\r\n";
}

// An outbox message: head line, body lines and options line, CR LF each.
std::string Outbox(const std::vector<std::string>& lines) {
  // An empty string in the list becomes a bare CR LF. The tests use this for an empty options
  // line, which has to be present because the line after /ex is taken as options whatever it
  // holds.
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// These 128 bytes hold no CR, LF, Ctrl-Z or semicolon, so they can stand in a head line or a body
// without ending a line, a field or the text.
std::string HighBytes() {
  std::string bytes;
  for (int c = 128; c < 256; ++c) bytes += static_cast<char>(c);
  return bytes;
}

// A message body of about 2 KB: 20 lines of 100 characters, each with CR LF,
// and the same as outbox lines.
const std::string kLongText = [] {
  // Each line repeats its own letter, a to t, so a lost or moved line shows in a comparison. The
  // size is 20 times 102 bytes, 2040 in all.
  std::string text;
  for (int i = 0; i < 20; ++i) text += std::string(100, static_cast<char>('a' + i)) + "\r\n";
  return text;
}();

// One message with the given options line, converted with nothing else.
testkit::Case Options(const std::string& options, const std::string& header_fields) {
  // The head line and body are the same in each case built here, so a difference in the reply
  // header can come only from the options line. The options text is also part of the case name, to
  // tell failures apart.
  return {.name = "options '" + options + "'",
          .files = {{"OUT.SND", Outbox({"L;Ann Lee;Lunch", "See you.", "/ex", options})}},
          .arguments = {"out"},
          .expected_stdout = Done(1),
          .expected_files = {{"OUT.REP", Reply(header_fields, "See you.\r\n")}}};
}

// The letters count in either case and in any order, except that M wins over S. Flags are joined
// in the order given and cut at 10 characters, so "uuu" gives "UNF UNF UN". The first digit starts
// the number field, which takes up to three characters as they stand: "2S" gives the number 2S and
// no COMP, "S 4 M" gives COMP and "4 M", and "12345" gives 123. Without a digit the number is 1,
// and unknown characters are passed over.
TEST(OutxlatTest, OptionsLine) {
  const testkit::Case cases[] = {
      Options("", ";;;Ann Lee;Lunch;1"),
      Options("M", ";MAIL;;Ann Lee;Lunch;1"),
      Options("SU2", ";COMP;UNF;Ann Lee;Lunch;2"),
      Options("2S", ";;;Ann Lee;Lunch;2S"),
      Options("up", ";;UNF PRI;Ann Lee;Lunch;1"),
      Options("pu", ";;PRI UNF;Ann Lee;Lunch;1"),
      Options("uuu", ";;UNF UNF UN;Ann Lee;Lunch;1"),
      Options("uuuup", ";;UNF UNF UN;Ann Lee;Lunch;1"),
      Options("MS", ";MAIL;;Ann Lee;Lunch;1"),
      Options("SM", ";MAIL;;Ann Lee;Lunch;1"),
      Options("s", ";COMP;;Ann Lee;Lunch;1"),
      Options("\x96", ";;UNF;Ann Lee;Lunch;1"),  // u with a circumflex is a U
      Options("x?z P", ";;PRI;Ann Lee;Lunch;1"),
      Options("12345", ";;;Ann Lee;Lunch;123"),
      Options("S 4 M", ";COMP;;Ann Lee;Lunch;4 M"),
      Options("   ", ";;;Ann Lee;Lunch;1"),
      {.name = "reply keeps its kind for S and becomes MAIL with M",
       .files = {{"OUT.SND", Outbox({"REP 123", "L;Ann;Re: lunch", "Yes.", "/ex", "S", "REP 124 ", "L;Bob;Re: x",
                                     "No.", "/ex", "m"})}},
       .arguments = {"out"},
       .expected_stdout = Done(2),
       .expected_files = {{"OUT.REP", Reply(";REP 123;;Ann;Re: lunch;1", "Yes.\r\n") +
                                          Reply(";MAIL;;Bob;Re: x;1", "No.\r\n")}}},
      {.name = "text ending right after /ex, with and without a line end",
       .files = {{"A.SND", "L;a;b\r\nx\r\n/ex\r\n"}, {"B.SND", "L;a;b\r\nx\r\n/ex"}},
       .arguments = {"a"},
       .expected_stdout = Done(1),
       .expected_files = {{"A.REP", Reply(";;;a;b;1", "x\r\n")}}},
      {.name = "text ending right after /ex without a line end",
       .files = {{"B.SND", "L;a;b\r\nx\r\n/ex"}},
       .arguments = {"b"},
       .expected_stdout = Done(1),
       .expected_files = {{"B.REP", Reply(";;;a;b;1", "x\r\n")}}},
  };
  for (const testkit::Case& test_case : cases) testkit::RunCase(kProgram, test_case);
}

// A head line needs a capital L and a semicolon. Text without a second semicolon becomes the
// second field, so "L;abc" gives an empty first field and "abc". The first field keeps its blanks
// and is cut at 60 characters; the second loses its outer blanks, keeps further semicolons and is
// cut at 40. Only a line that is exactly /ex ends the body, so "/EX", "/ex " and "/exit" are text.
TEST(OutxlatTest, HeadLinesAndBodies) {
  std::string long_body;
  std::vector<std::string> long_lines = {"L;Long;Essay"};
  // Builds the outbox lines and the expected body side by side. A line takes 58 bytes plus the
  // digits of its number, so the 1000 lines come to 60890 bytes, well past the 16384 that the case
  // is about.
  for (int i = 0; i < 1000; ++i) {
    std::string line = "line " + std::to_string(i) + " " + std::string(50, 'x');
    long_lines.push_back(line);
    long_body += line + "\r\n";
  }
  // The end line and the options line go only into the outbox. They steer the conversion and must
  // not turn up in long_body, which is compared with the reply file.
  long_lines.push_back("/ex");
  long_lines.push_back("M");
  const testkit::Case cases[] = {
      {.name = "the example message",
       .files = {{"OUT.SND", Outbox({"L;Ann Lee;Lunch", "See you.", "/ex", "M"})}},
       .arguments = {"out"},
       .expected_stdout = Done(1),
       .expected_files = {{"OUT.REP", Reply(";MAIL;;Ann Lee;Lunch;1", "See you.\r\n")}}},
      {.name = "head lines with and without a semicolon",
       .files = {{"OUT.SND", Outbox({"L;abc", "/ex", "", "L; Bob ;  Hi;x  ", "/ex", "", "L;", "/ex", "",
                                     "L;" + std::string(65, 'n') + ";" + std::string(45, 's'), "/ex", ""})}},
       .arguments = {"out"},
       .expected_stdout = Done(4),
       .expected_files = {{"OUT.REP", Reply(";;;;abc;1") + Reply(";;; Bob ;Hi;x;1") + Reply(";;;;;1") +
                                          Reply(";;;" + std::string(60, 'n') + ";" + std::string(40, 's') + ";1")}}},
      {.name = "lines that only look special are body text",
       .files = {{"OUT.SND", Outbox({"L;a;b", "L;x", "REP 5", "/EX", "/ex ", " /ex", "/exit", "", "   indented",
                                     "tab\there", "lone\nlf", "/ex", ""})}},
       .arguments = {"out"},
       .expected_stdout = Done(1),
       .expected_files = {{"OUT.REP", Reply(";;;a;b;1", "L;x\r\nREP 5\r\n/EX\r\n/ex \r\n /ex\r\n/exit\r\n\r\n"
                                                        "   indented\r\ntab\there\r\nlone\nlf\r\n")}}},
      {.name = "an empty body",
       .files = {{"OUT.SND", Outbox({"L;a;b", "/ex", "S"})}},
       .arguments = {"out"},
       .expected_stdout = Done(1),
       .expected_files = {{"OUT.REP", ";COMP;;a;b;1\r\n" + kMarker}}},
      {.name = "bytes 128 to 255 pass unchanged",
       .files = {{"OUT.SND", Outbox({"L;" + HighBytes() + ";x", HighBytes(), "/ex", ""})}},
       .arguments = {"out"},
       .expected_stdout = Done(1),
       .expected_files = {{"OUT.REP", Reply(";;;" + HighBytes().substr(0, 60) + ";x;1", HighBytes() + "\r\n")}}},
      {.name = "a line of 300 characters keeps 255",
       .files = {{"OUT.SND", Outbox({"L;a;b", std::string(300, 'w'), "/ex", ""})}},
       .arguments = {"out"},
       .expected_stdout = Done(1),
       .expected_files = {{"OUT.REP", Reply(";;;a;b;1", std::string(255, 'w') + "\r\n")}}},
      {.name = "a body longer than 16384 bytes is kept whole",
       .files = {{"OUT.SND", Outbox(long_lines)}},
       .arguments = {"out"},
       .expected_stdout = Done(1),
       .expected_files = {{"OUT.REP", Reply(";MAIL;;Long;Essay;1", long_body)}}},
      {.name = "lines outside messages are skipped",
       .files = {{"OUT.SND", Outbox({"From KORVA", "l;lower case", "/ex", "L;a;b", "one", "/ex", "2", "stray",
                                     "", "L;c;d", "two", "/ex", "3", "after"})}},
       .arguments = {"out"},
       .expected_stdout = Done(2),
       .expected_files = {{"OUT.REP", Reply(";;;a;b;2", "one\r\n") + Reply(";;;c;d;3", "two\r\n")}}},
      {.name = "a message without its end line is not written",
       .files = {{"OUT.SND", Outbox({"L;a;b", "one", "/ex", "", "L;c;d", "never ended"})}},
       .arguments = {"out"},
       .expected_stdout = Done(1),
       .expected_files = {{"OUT.REP", Reply(";;;a;b;1", "one\r\n")}}},
      {.name = "a Ctrl-Z ends the text",
       .files = {{"OUT.SND", Outbox({"L;a;b", "one", "/ex", ""}) + "\x1A" + Outbox({"L;c;d", "/ex", ""})}},
       .arguments = {"out"},
       .expected_stdout = Done(1),
       .expected_files = {{"OUT.REP", Reply(";;;a;b;1", "one\r\n")}}},
      {.name = "no complete message creates an empty reply file",
       .files = {{"OUT.SND", Outbox({"nothing", "L;open", "to be continued"})}},
       .arguments = {"out"},
       .expected_stdout = Done(0),
       .expected_files = {{"OUT.REP", ""}}},
      {.name = "an empty outbox leaves an existing reply file unchanged",
       .files = {{"OUT.SND", ""}, {"OUT.REP", "old\r\n"}},
       .arguments = {"out"},
       .expected_stdout = Done(0),
       .expected_files = {{"OUT.REP", "old\r\n"}}},
  };
  for (const testkit::Case& test_case : cases) testkit::RunCase(kProgram, test_case);
}

// Backslashes work as folder separators, and a path without an extension gets .SND for input. A
// newly created reply file has its last name part in capitals while its folders keep their
// spelling: "d.x\mail" leads to "d.x/MAIL.REP". Standard output shows paths in capitals; standard
// error shows them as typed, with the added extension. An explicit output path is used without an
// added extension.
TEST(OutxlatTest, PathsAndOpening) {
  const std::string message = Outbox({"L;a;b", "hi", "/ex", "M"});
  const std::string reply = Reply(";MAIL;;a;b;1", "hi\r\n");
  // With the folders below, the input path is 151 + 1 + 77 + 4 = 233 characters long. Each part
  // stays under the 255 bytes that Linux file systems commonly allow for one name, so the length
  // of the whole path is what gets tested.
  const std::string long_name(77, 'q');
  const std::string long_dir = std::string(90, 'd') + "/" + std::string(60, 'e');
  const testkit::Case cases[] = {
      {.name = "without arguments: the syntax help",
       .expected_stdout = kBanner + "Syntax: OUTXLAT [input path[.SND]] {output path}\r\n\r\n"
                                    "If no output path is specified, OUTXLAT uses the input path with an extension\r\n"
                                    "of .REP.  If the output path already exists, OUTXLAT will append to it.\r\n"
                                    "If an error occurs, OUTXLAT halts with ERRORLEVEL 1, else ERRORLEVEL 0.\r\n",
       .expected_stderr = "",
       .expected_exit_code = 1,
       .exact_tree = true},
      {.name = "names are matched without regard to case; an existing reply file is appended to",
       .files = {{"outbox.snd", message}, {"outbox.rep", "old\r\n\x1A"}},
       .arguments = {"outbox"},
       .expected_stdout = Done(1),
       .expected_files = {{"outbox.rep", "old\r\n\x1A" + reply}},
       .exact_tree = true},
      {.name = "an explicit output path gets no extension; further arguments are ignored",
       .files = {{"k/out.txt", message}, {"t/other", ""}},
       .arguments = {"k\\out.txt", "t\\reply", "extra"},
       .expected_stdout = Done(1),
       .expected_files = {{"t/REPLY", reply}},
       .exact_tree = true},
      {.name = "dots in the directory part are no extension",
       .files = {{"d.x/mail.snd", message}},
       .arguments = {"d.x\\mail"},
       .expected_stdout = Done(1),
       .expected_files = {{"d.x/MAIL.REP", reply}},
       .exact_tree = true},
      {.name = "a parent directory in the input path",
       .files = {{"mail.snd", message}, {"sub/x", ""}},
       .arguments = {"sub\\..\\mail"},
       .expected_stdout = Done(1),
       .expected_files = {{"MAIL.REP", reply}},
       .exact_tree = true},
      {.name = "an input path ending in a dot has an empty extension",
       .files = {{"OUTBOX.", message}},
       .arguments = {"outbox."},
       .expected_stdout = Done(1),
       .expected_files = {{"OUTBOX.REP", reply}},
       .exact_tree = true},
      {.name = "a missing input file",
       .files = {{"OTHER.SND", message}},
       .arguments = {"nope"},
       .expected_stdout = Error("Source file NOPE.SND not found"),
       .expected_stderr = "outxlat: nope.SND: No such file or directory\n",
       .expected_exit_code = 1,
       .exact_tree = true},
      {.name = "a directory is not an input file",
       .files = {{"box.snd/x", ""}},
       .arguments = {"box"},
       .expected_stdout = Error("Source file BOX.SND not found"),
       .expected_stderr = "outxlat: box.SND: Is a directory\n",
       .expected_exit_code = 1,
       .exact_tree = true},
      {.name = "a long path is used whole, in and out",
       .files = {{long_dir + "/" + long_name + ".snd", message}, {long_dir + "/x", ""}},
       .arguments = {long_dir + "/" + long_name, long_dir + "/" + long_name + ".reply"},
       .expected_stdout = Done(1),
       .expected_files = {{long_dir + "/" + std::string(77, 'Q') + ".REPLY", reply}},
       .exact_tree = true},
      {.name = "a long missing path is shown whole",
       .arguments = {long_name + "xyz"},
       .expected_stdout = Error("Source file " + std::string(77, 'Q') + "XYZ.SND not found"),
       .expected_stderr = "outxlat: " + long_name + "xyz.SND: No such file or directory\n",
       .expected_exit_code = 1},
      {.name = "only ASCII letters are upper-cased in what is shown",
       .arguments = {"m\xC3\xA4rz/b\xC3\xB6x"},
       .expected_stdout = Error("Source file M\xC3\xA4RZ/B\xC3\xB6X.SND not found"),
       .expected_stderr = "outxlat: m\xC3\xA4rz/b\xC3\xB6x.SND: No such file or directory\n",
       .expected_exit_code = 1},
      {.name = "UTF-8 names are found and the reply is created beside them",
       .files = {{"m\xC3\xA4rz.snd", message}},
       .arguments = {"m\xC3\xA4rz"},
       .expected_stdout = Done(1),
       .expected_files = {{"M\xC3\xA4RZ.REP", reply}},
       .exact_tree = true},
      {.name = "a name existing as typed wins over another spelling",
       .files = {{"outbox.snd", message}, {"reply.rep", "typed\r\n"}, {"REPLY.REP", "other\r\n"}},
       .arguments = {"outbox", "reply.rep"},
       .expected_stdout = Done(1),
       .expected_files = {{"reply.rep", "typed\r\n" + reply}, {"REPLY.REP", "other\r\n"}},
       .exact_tree = true},
      {.name = "a name ending in a dot reaches a file without extension",
       .files = {{"plainbox", message}},
       .arguments = {"plainbox."},
       .expected_stdout = Done(1),
       .expected_files = {{"PLAINBOX.REP", reply}},
       .exact_tree = true},
      {.name = "a missing output directory",
       .files = {{"OUT.SND", message}},
       .arguments = {"out", "nodir\\reply.rep"},
       .expected_stdout = Error("Invalid path specified for output file"),
       .expected_stderr = "outxlat: nodir\\reply.rep: No such file or directory\n",
       .expected_exit_code = 1,
       .exact_tree = true},
      {.name = "a directory as the output file",
       .files = {{"OUT.SND", message}, {"REPLY/x", ""}},
       .arguments = {"out", "reply"},
       .expected_stdout = Error("Error 5 opening output file"),
       .expected_stderr = "outxlat: reply: Is a directory\n",
       .expected_exit_code = 1,
       .exact_tree = true},
  };
  for (const testkit::Case& test_case : cases) testkit::RunCase(kProgram, test_case);
}

// The same file under another name, through a symbolic or a hard link, or
// spelled otherwise, is refused before anything is written.
TEST(OutxlatTest, OutputNamingTheInputIsRefused) {
  // The outbox is a valid one with a complete message, so the refusal can come only from the two
  // paths meeting in one file and not from an outbox with nothing to convert.
  const std::string outbox = Outbox({"L;a;b", "hi", "/ex", "M"});
  struct Row {
    std::string name;
    std::vector<std::string> arguments;
    std::string link;  // a link to OUTBOX.SND made before the run: "sym:NAME" or "hard:NAME"
  } rows[] = {
      {"as typed", {"OUTBOX", "OUTBOX.SND"}, ""},
      {"another spelling", {"outbox", "Outbox.Snd"}, ""},
      {"a path through its folder", {"outbox", "./sub/../OUTBOX.SND"}, ""},
      {"a symbolic link", {"outbox", "reply.rep"}, "sym:reply.rep"},
      {"a hard link", {"outbox", "reply.rep"}, "hard:reply.rep"},
  };
  // A fresh folder for each row keeps the link of one row from being found by the next, where
  // reply.rep has to be a link of another kind.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir dir;
    testkit::WriteFile(dir / "OUTBOX.SND", outbox);
    // The row that goes through ./sub/../ needs this folder: the system resolves a path step by
    // step, and a missing sub would make the open fail for another reason than the one tested.
    std::filesystem::create_directory(dir / "sub");
    // A symbolic link's target is read from the folder the link lies in, so the bare name is
    // enough here. The hard link below needs a path that the test process itself can reach. The
    // substr offsets 4 and 5 are the lengths of "sym:" and "hard:".
    if (row.link.starts_with("sym:")) std::filesystem::create_symlink("OUTBOX.SND", dir / row.link.substr(4));
    if (row.link.starts_with("hard:")) std::filesystem::create_hard_link(dir / "OUTBOX.SND", dir / row.link.substr(5));
    // Taken after the link is made, so the comparison at the end sees only what the run itself
    // changed: a new reply file, or bytes added to the outbox through the other name.
    std::map<std::string, std::string> before = testkit::ReadTree(dir.path());
    testkit::RunResult result = testkit::Run(kProgram, row.arguments, {.working_directory = dir.path()});
    EXPECT_EQ(testkit::Printable(result.stdout_bytes), testkit::Printable(Error("Error 5 opening output file")));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(testkit::ReadTree(dir.path()), before);
    // Standard output has the same "Error 5" for a folder, a read-only file and the source file
    // given as output. Only the line on standard error tells these apart, and it names the second
    // argument as typed.
    EXPECT_EQ(result.stderr_bytes, "outxlat: " + row.arguments[1] + ": is the source file\n");
  }
}

// A file whose lines end in LF alone converts like its CR LF twin.
TEST(OutxlatTest, UnixLineEnds) {
  // One list covers a stray line, a reply line, an empty body line, high bytes, a line to be cut
  // and a /EX that is text. The options SU after REP 42 keep the reply's kind and add UNF, while
  // m3 gives MAIL and the number 3.
  const std::vector<std::string> lines = {"From KORVA", "REP 42", "L;Ann Lee;Re: lunch", "See you.", "",
                                          "  two blanks\tand a tab", HighBytes(), std::string(300, 'w'),
                                          "/ex", "SU", "stray", "L;Bob;x", "/EX", "/ex", "m3"};
  std::string dos_text;
  std::string unix_text;
  for (const std::string& line : lines) {
    dos_text += line + "\r\n";
    unix_text += line + "\n";
  }
  // One expected text serves both forms, since the reply file is written with CR LF whatever the
  // outbox uses. The line of 300 characters is cut to 255 in both.
  const std::string expected = Reply(";REP 42;UNF;Ann Lee;Re: lunch;1",
                                     "See you.\r\n\r\n  two blanks\tand a tab\r\n" + HighBytes() + "\r\n" +
                                         std::string(255, 'w') + "\r\n") +
                               Reply(";MAIL;;Bob;x;3", "/EX\r\n");
  for (const std::string& text : {dos_text, unix_text}) {
    testkit::RunCase(kProgram, {.name = text == dos_text ? "CR LF" : "LF",
                                .files = {{"OUT.SND", text}},
                                .arguments = {"out"},
                                .expected_stdout = Done(2),
                                .expected_files = {{"OUT.REP", expected}},
                                .exact_tree = true});
  }
}

// A lone LF in the head line of a CR LF outbox does not make it a file of LF
// line ends: the LF is a character of the line, and a later message whose
// lines end in CR alone is converted. In its LF twin the same CRs are
// characters, and that message never ends.
TEST(OutxlatTest, OneCrLfMakesADosOutbox) {
  // Here only CRs end the lines. In a CR LF outbox this reads as a head line, the body line m2,
  // the end line and an empty options line. In an LF outbox it is one single line that opens a
  // message and never ends it.
  const std::string later = "L;Bob;x\rm2\r/ex\r\r";
  testkit::RunCase(kProgram, {.name = "CR LF outbox",
                              .files = {{"OUT.SND", "L;Ann\nLee;lunch\r\nSee you.\r\n/ex\r\n\r\n" + later}},
                              .arguments = {"out"},
                              .expected_stdout = Done(2),
                              .expected_files = {{"OUT.REP", Reply(";;;Ann\nLee;lunch;1", "See you.\r\n") +
                                                                 Reply(";;;Bob;x;1", "m2\r\n")}},
                              .exact_tree = true});
  // The first LF now ends the head line as "L;Ann". With no second semicolon left, Ann becomes the
  // second field, and "Lee;lunch" moves into the body as its first line. The text in `later` opens
  // a message without an end, so only one message is counted.
  testkit::RunCase(kProgram, {.name = "LF outbox",
                              .files = {{"OUT.SND", "L;Ann\nLee;lunch\nSee you.\n/ex\n\n" + later}},
                              .arguments = {"out"},
                              .expected_stdout = Done(1),
                              .expected_files = {{"OUT.REP", Reply(";;;;Ann;1", "Lee;lunch\r\nSee you.\r\n")}},
                              .exact_tree = true});
}

// A refused open shows as code 5 on standard output, with the system's reason on standard error.
// The old bytes are read back as well, because the reply file must not be emptied or changed
// before the open is refused.
TEST(OutxlatTest, ReadOnlyReplyFileIsAccessDenied) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "OUT.SND", Outbox({"L;a;b", "/ex", ""}));
  testkit::WriteFile(dir / "OUT.REP", "old\r\n");
  testkit::MakeReadOnly(dir / "OUT.REP");
  testkit::RunResult result = testkit::Run(kProgram, {"out"}, {.working_directory = dir.path()});
  EXPECT_EQ(testkit::Printable(result.stdout_bytes), testkit::Printable(Error("Error 5 opening output file")));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(testkit::ReadFile(dir / "OUT.REP"), "old\r\n");
  EXPECT_EQ(result.stderr_bytes, "outxlat: out.REP: Permission denied\n");
}

TEST(OutxlatTest, RunningTwiceAppendsTheMessagesTwice) {
  testkit::TempDir dir;
  const std::string outbox = Outbox({"REP 7", "L;a;b", "one", "/ex", "", "L;c;d", "/ex", "P"});
  // A REP line counts only for the next message: the first reply has the kind "REP 7", and the
  // second has an empty one although no other line resets it.
  const std::string once = Reply(";REP 7;;a;b;1", "one\r\n") + Reply(";;PRI;c;d;1");
  testkit::WriteFile(dir / "OUT.SND", outbox);
  // The second run neither skips messages converted before nor goes on counting from the first:
  // both runs report two messages. The outbox is compared afterwards because a run must leave it
  // as it was.
  for (int run = 0; run < 2; ++run) {
    testkit::RunResult result = testkit::Run(kProgram, {"OUT.SND"}, {.working_directory = dir.path()});
    EXPECT_EQ(testkit::Printable(result.stdout_bytes), testkit::Printable(Done(2)));
    EXPECT_EQ(result.exit_code, 0);
  }
  EXPECT_EQ(testkit::ReadFile(dir / "OUT.SND"), outbox);
  EXPECT_EQ(testkit::Printable(testkit::ReadFile(dir / "OUT.REP").value_or("")), testkit::Printable(once + once));
}

// Where two byte strings first differ, for outputs too large to show.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
  // The scan stops at the end of the shorter string. If one output is the beginning of the other,
  // the reported position is therefore the shorter size, which points to a cut or an extra tail
  // and not to a changed byte.
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
         ", first difference at byte " + std::to_string(at);
}

// RunCase for outputs of megabytes: compares them whole, but reports only
// where they part. `links` are symbolic links made before the run.
void RunLargeCase(const testkit::Case& test_case, const std::map<std::string, std::string>& links = {}) {
  // The trace puts the case's name on each failure below. It is needed because several callers run
  // a whole table of cases through this one function.
  SCOPED_TRACE("case: " + test_case.name);
  testkit::TempDir dir;
  for (const auto& [name, bytes] : test_case.files) testkit::WriteFile(dir / name, bytes);
  for (const auto& [name, target] : links) std::filesystem::create_symlink(target, dir / name);
  // Only these fields of the case reach the run. An environment or exact_tree set in a case has no
  // effect here, so cases that rely on them have to go through testkit::RunCase.
  testkit::RunResult result = testkit::Run(
      kProgram, test_case.arguments,
      {.working_directory = dir.path(), .stdin_bytes = test_case.stdin_bytes,
       .file_size_limit = test_case.file_size_limit});
  EXPECT_EQ(result.exit_code, test_case.expected_exit_code) << result.stderr_bytes;
  EXPECT_TRUE(result.stdout_bytes == test_case.expected_stdout)
      << "stdout: " << FirstDifference(result.stdout_bytes, test_case.expected_stdout);
  // Standard error is compared only if the case gives a text for it. An expected empty string is a
  // real check; leaving the field out is none.
  if (test_case.expected_stderr) {
    EXPECT_EQ(result.stderr_bytes, *test_case.expected_stderr);
  }
  for (const auto& [name, bytes] : test_case.expected_files) {
    std::string actual = testkit::ReadFile(dir / name).value_or("(missing)");
    EXPECT_TRUE(actual == bytes) << name << ": " << FirstDifference(actual, bytes);
  }
}

// The replies are kept one by one and not joined, so that a test with a size limit can add them up
// and stop exactly between two messages.
struct Many {
  std::string outbox;
  std::vector<std::string> replies;
};

// The message number stands in both the subject and the body, so a swapped, lost or doubled
// message changes the bytes. The options line is empty, which gives the number 1 in each reply
// header.
Many ManyMessages(int count) {
  Many many;
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    many.outbox += Outbox({"L;to;subject " + n, "text of message " + n, "/ex", ""});
    many.replies.push_back(Reply(";;;to;subject " + n + ";1", "text of message " + n + "\r\n"));
  }
  return many;
}

// 32767 is the largest signed 16-bit number; a counter of that width would show message 40000 as
// -25536. Since the expected output holds each counter value, a wrap at any point is noticed, not
// just a wrong total.
TEST(OutxlatTest, CountsPast32767Messages) {
  const Many many = ManyMessages(40000);
  std::string replies;
  for (const std::string& reply : many.replies) replies += reply;
  RunLargeCase({.name = "40000 messages",
                .files = {{"OUT.SND", many.outbox}},
                .arguments = {"out"},
                .expected_stdout = Done(40000),
                .expected_files = {{"OUT.REP", replies}}});
  // An outbox that is a pipe, not a file, read a buffer load at a time.
  RunLargeCase({.name = "40000 messages from a pipe",
                .arguments = {"pipe"},
                .stdin_bytes = many.outbox,
                .expected_stdout = Done(40000),
                .expected_files = {{"PIPE.REP", replies}}},
               {{"PIPE.SND", "/dev/stdin"}});
}

// What the rules alone make of `outbox`, read line by line: the reply file's
// bytes, and the number of messages.
std::string ConvertedByTheRules(const std::string& outbox, int* messages) {
  // The outbox goes through a file because ConvertByTheRules takes a path. If it reports failure,
  // the EXPECT marks the calling test as failed but the helper still returns, so the comparison
  // that follows may fail as well.
  testkit::TempDir dir;
  testkit::WriteFile(dir / "IN.SND", outbox);
  std::string replies;
  EXPECT_TRUE(ConvertByTheRules(dir / "IN.SND", &replies, messages));
  return replies;
}

// Outboxes of every kind of line, with messages short and long, across the
// converter's buffers (the lines read in place, the messages gathered, the
// bodies copied from the outbox): the reply file is what the rules make of
// them line by line.
TEST(OutxlatTest, RandomOutboxesAsTheRulesConvertThem) {
  // The seed is fixed so that a failing round comes back when the same build runs again. The draws
  // form one sequence: an added or removed call to random() changes all the outboxes after it.
  std::mt19937 random(3);
  // None of these is exactly /ex, so none ends a message early. "L;not a head" and "REP 77" look
  // like lines with a meaning but stand inside a body, where they are plain text.
  const std::string odd_lines[] = {"/EX", "/ex ", " /ex", "L;not a head", "REP 77", std::string(300, 'x'),
                                   "lone\rcr", "lone\nlf", "", "\x80\xff high", "tab\tline"};
  const std::string options[] = {"", "S", "M", "SU2", "2S", "up", "pu", "MS", "uuu", "12345"};
  for (int round = 0; round < 8; ++round) {
    std::string outbox;
    // The target lies between 200000 and 599999 bytes. The loop tests it only between messages, so
    // the last message is always complete and the outbox ends somewhat above the target.
    const std::size_t size = 200000 + random() % 400000;
    while (outbox.size() < size) {
      // About one message in three gets a line before it, half of them REP lines that set the kind
      // of the next reply and half stray lines that must leave no trace.
      if (random() % 3 == 0) outbox += random() % 2 ? "REP " + std::to_string(random() % 1000) + "\r\n" : "stray\r\n";
      outbox += "L;to " + std::to_string(random() % 100) + ";subject\r\n";
      // Now and then a body larger than the converter's buffer.
      const std::size_t lines = random() % 40 == 0 ? 9000 : random() % 60;
      // About one line in 15 is an odd one. The others repeat one letter 0 to 79 times, so empty
      // lines occur too, and the changing lengths let the buffer limits fall at different places
      // within a line.
      for (std::size_t i = 0; i < lines; ++i) {
        outbox += random() % 15 == 0 ? odd_lines[random() % std::size(odd_lines)]
                                     : std::string(random() % 80, static_cast<char>('a' + random() % 26));
        outbox += "\r\n";
      }
      outbox += "/ex\r\n" + options[random() % std::size(options)] + "\r\n";
    }
    // Rounds 3 and 7 end in a message without its end line, then a Ctrl-Z and more text; neither
    // may reach the reply file or the count. The literal is split after \x1A because the a of
    // "after" would be read as part of the hex escape.
    if (round % 4 == 3) outbox += "L;cut;off\r\nby the end\r\n\x1A" "after\r\n";
    int messages = 0;
    const std::string expected = ConvertedByTheRules(outbox, &messages);
    RunLargeCase({.name = "round " + std::to_string(round),
                  .files = {{"OUT.SND", outbox}},
                  .arguments = {"out"},
                  .expected_stdout = Done(messages),
                  .expected_files = {{"OUT.REP", expected}}});
  }
}

// Bodies larger than the converter's buffer, in every form the outbox gives
// them: copied from the outbox, or gathered elsewhere when their lines do not
// stand in the outbox as the reply file takes them.
TEST(OutxlatTest, LongBodies) {
  // Holds one body in both forms: the lines as the outbox has them, without line ends, and the
  // bytes the reply file must hold.
  struct Body {
    std::vector<std::string> lines;
    std::string reply;
  };
  // An odd_at of -1 matches no line and gives a plain body. The lengths run through 0 to 69
  // letters so that line starts do not fall into a fixed pattern. The cut at 255 in the expected
  // text changes only the odd line of 300 characters.
  auto body = [](int lines, const std::string& odd_line, int odd_at) {
    Body made;
    for (int i = 0; i < lines; ++i) {
      std::string line = i == odd_at ? odd_line : std::to_string(i) + " " + std::string(i % 70, 'b');
      made.lines.push_back(line);
      made.reply += line.substr(0, 255) + "\r\n";
    }
    return made;
  };
  // Small messages before and after the big one show that the order is kept when a long body takes
  // another way than the messages around it. The outbox stops right after the last /ex, so the
  // third message has no options line and gets the number 1.
  auto outbox = [](const Body& made, const std::string& line_end) {
    std::string text = "L;a;small" + line_end + "one" + line_end + "/ex" + line_end + line_end + "L;big;body" + line_end;
    for (const std::string& line : made.lines) text += line + line_end;
    return text + "/ex" + line_end + "M" + line_end + "L;c;after" + line_end + "two" + line_end + "/ex" + line_end;
  };
  auto replies = [](const Body& made) {
    return Reply(";;;a;small;1", "one\r\n") + Reply(";MAIL;;big;body;1", made.reply) + Reply(";;;c;after;1", "two\r\n");
  };
  // These 60000 lines make about 2.5 MB. The late odd line, number 59000, thus comes long after
  // the first megabyte, when part of the body has already been dealt with, while the early one
  // comes within the first few lines.
  const Body plain = body(60000, "", -1);
  const Body long_line_late = body(60000, std::string(300, 'L'), 59000);
  const Body long_line_early = body(60000, std::string(300, 'L'), 3);
  const testkit::Case cases[] = {
      {.name = "plain lines",
       .files = {{"OUT.SND", outbox(plain, "\r\n")}},
       .arguments = {"out"},
       .expected_stdout = Done(3),
       .expected_files = {{"OUT.REP", replies(plain)}}},
      {.name = "LF line ends",
       .files = {{"OUT.SND", outbox(plain, "\n")}},
       .arguments = {"out"},
       .expected_stdout = Done(3),
       .expected_files = {{"OUT.REP", replies(plain)}}},
      {.name = "a cut line after the first megabyte",
       .files = {{"OUT.SND", outbox(long_line_late, "\r\n")}},
       .arguments = {"out"},
       .expected_stdout = Done(3),
       .expected_files = {{"OUT.REP", replies(long_line_late)}}},
      {.name = "a cut line in the first megabyte",
       .files = {{"OUT.SND", outbox(long_line_early, "\r\n")}},
       .arguments = {"out"},
       .expected_stdout = Done(3),
       .expected_files = {{"OUT.REP", replies(long_line_early)}}},
      {.name = "from a pipe",
       .arguments = {"pipe"},
       .stdin_bytes = outbox(plain, "\r\n"),
       .expected_stdout = Done(3),
       .expected_files = {{"PIPE.REP", replies(plain)}}},
  };
  // The link is made for each case, but only the one with the argument "pipe" reads through it;
  // the others find their own OUT.SND.
  for (const testkit::Case& test_case : cases) RunLargeCase(test_case, {{"PIPE.SND", "/dev/stdin"}});
}

// With a file-size limit the reply file fills up: it keeps what was there and
// every message written whole, and never ends inside a message.
// (The limits leave room for the run's small journal beside the reply file.)
TEST(OutxlatTest, WriteFailureLeavesOnlyWholeMessages) {
  // This reply is 10 bytes of header line, 2040 of body and 9 of marker: 2059. The second small
  // reply takes 24 more, so a limit of first.size() + 10 falls right after the second header line,
  // inside that message.
  const std::string first = Reply(";;;a;b;1", kLongText);
  const std::string previous = "previous run\r\n" + kLongText;
  std::string big_body;
  std::vector<std::string> big = {"L;big;body"};
  // The 30000 lines come to 1998890 bytes. A limit of 1000000 therefore cuts inside this body, and
  // one of 3000000 leaves room for it with all that comes before and after.
  for (int i = 0; i < 30000; ++i) {
    big.push_back(std::to_string(i) + std::string(60, '-'));
    big_body += big.back() + "\r\n";
  }
  big.push_back("/ex");
  big.push_back("");
  const std::string two_small = "L;a;b\r\n" + kLongText + Outbox({"/ex", "", "L;c;d", "two", "/ex", ""});
  // A skipped line that puts the big body at the same place within a page in
  // the outbox as in the reply file, where the kernel copies it.
  const std::string first_in_outbox = "L;a;b\r\n" + kLongText + Outbox({"/ex", ""});
  // Both offsets are worked out as if the skipped line had no x yet; the 2 is its CR LF. In the
  // outbox the big body would start at 2054 + 2 + 12 = 2068, in the reply file at 2059 + 15 =
  // 2074.
  const std::size_t outbox_body = first_in_outbox.size() + 2 + std::string("L;big;body\r\n").size();
  const std::size_t reply_body = first.size() + std::string(";;;big;body;1\r\n").size();
  // The difference of 6 puts six x into the skipped line, and both bodies then start at byte 2074.
  // If the outbox offset were the larger one, the unsigned subtraction would wrap, but the
  // remainder would still be right because 4096 is a power of two. A change to either head line
  // moves the offsets, which is why they are computed.
  const std::string aligned_big =
      first_in_outbox + std::string((reply_body - outbox_body) % 4096, 'x') + "\r\n" + Outbox(big);

  // kLongText already holds CR LF, so its lines are built again here with LF alone. The reply file
  // still needs CR LF, so this big body cannot be taken over from the outbox as it stands.
  std::string unix_outbox = "L;a;b\n";
  for (int i = 0; i < 20; ++i) unix_outbox += std::string(100, static_cast<char>('a' + i)) + "\n";
  unix_outbox += "/ex\n\n";
  for (const std::string& line : big) unix_outbox += line + "\n";

  const Many many = ManyMessages(40000);
  const long long many_limit = 2'000'000;
  std::string many_replies;
  int many_fitting = 0;
  // Counts the whole replies that fit, a reply ending exactly at the limit included. A reply takes
  // 45 bytes plus twice the digits of its number: the first 10000 need 527780 bytes, and 26767
  // more of 55 bytes each fit below 2000000, which makes 36767 messages.
  while (many_fitting < 40000 &&
         many_replies.size() + many.replies[many_fitting].size() <= static_cast<std::size_t>(many_limit)) {
    many_replies += many.replies[many_fitting++];
  }
  // Guards the last case: if all the messages fitted, the run would meet no limit and the expected
  // error would be wrong. Shorter message texts or a higher limit could bring that about.
  ASSERT_LT(many_fitting, 40000);

  const testkit::Case cases[] = {
      {.name = "the limit inside the second message",
       .files = {{"OUT.SND", two_small}},
       .arguments = {"out"},
       .expected_stdout = Error("Error 160 writing to output file", 1),
       .expected_stderr = kNoSpace,
       .expected_exit_code = 1,
       .expected_files = {{"OUT.REP", first}},
       .file_size_limit = static_cast<long long>(first.size() + 10)},
      {.name = "the limit right after the first message",
       .files = {{"OUT.SND", two_small}},
       .arguments = {"out"},
       .expected_stdout = Error("Error 160 writing to output file", 1),
       .expected_stderr = kNoSpace,
       .expected_exit_code = 1,
       .expected_files = {{"OUT.REP", first}},
       .file_size_limit = static_cast<long long>(first.size())},
      {.name = "an existing reply file keeps its bytes",
       .files = {{"OUT.SND", two_small}, {"OUT.REP", previous}},
       .arguments = {"out"},
       .expected_stdout = Error("Error 160 writing to output file"),
       .expected_stderr = kNoSpace,
       .expected_exit_code = 1,
       .expected_files = {{"OUT.REP", previous}},
       .file_size_limit = static_cast<long long>(previous.size() + 20)},
      {.name = "the limit inside a message of 2 MB",
       .files = {{"OUT.SND", "L;a;b\r\n" + kLongText + Outbox({"/ex", ""}) + Outbox(big)}},
       .arguments = {"out"},
       .expected_stdout = Error("Error 160 writing to output file", 1),
       .expected_stderr = kNoSpace,
       .expected_exit_code = 1,
       .expected_files = {{"OUT.REP", first}},
       .file_size_limit = 1'000'000},
      {.name = "the limit inside a message of 2 MB copied in the kernel",
       .files = {{"OUT.SND", aligned_big}},
       .arguments = {"out"},
       .expected_stdout = Error("Error 160 writing to output file", 1),
       .expected_stderr = kNoSpace,
       .expected_exit_code = 1,
       .expected_files = {{"OUT.REP", first}},
       .file_size_limit = 1'000'000},
      {.name = "a message of 2 MB copied in the kernel that fits",
       .files = {{"OUT.SND", aligned_big}},
       .arguments = {"out"},
       .expected_stdout = Done(2),
       .expected_files = {{"OUT.REP", first + Reply(";;;big;body;1", big_body)}},
       .file_size_limit = 3'000'000},
      {.name = "the limit inside a message of 2 MB with LF line ends",
       .files = {{"OUT.SND", unix_outbox}},
       .arguments = {"out"},
       .expected_stdout = Error("Error 160 writing to output file", 1),
       .expected_stderr = "outxlat: out.REP: File too large\n",  // the write that met the limit says so
       .expected_exit_code = 1,
       .expected_files = {{"OUT.REP", first}},
       .file_size_limit = 1'000'000},
      {.name = "a message of 2 MB that fits",
       .files = {{"OUT.SND", Outbox(big)}},
       .arguments = {"out"},
       .expected_stdout = Done(1),
       .expected_files = {{"OUT.REP", Reply(";;;big;body;1", big_body)}},
       .file_size_limit = 3'000'000},
      {.name = "the limit after many messages",
       .files = {{"OUT.SND", many.outbox}},
       .arguments = {"out"},
       .expected_stdout = Error("Error 160 writing to output file", many_fitting),
       .expected_stderr = kNoSpace,
       .expected_exit_code = 1,
       .expected_files = {{"OUT.REP", many_replies}},
       .file_size_limit = many_limit},
  };
  for (const testkit::Case& test_case : cases) RunLargeCase(test_case);
}

}  // namespace

namespace {

// Errors that only a failing system shows: a read error, a cut-back that
// fails after a write error, standard output that takes nothing.
TEST(OutxlatTest, FailuresOfTheSystem) {
  // The second message is small on purpose: with the limit 10 bytes before the end of both
  // replies, the file loses the 9 bytes of the marker and the LF before it, and so ends inside the
  // second message.
  const std::string two = "L;a;b\r\n" + kLongText + Outbox({"/ex", "", "L;c;d", "two", "/ex", ""});
  const std::string replies = Reply(";;;a;b;1", kLongText) + Reply(";;;c;d;1", "two\r\n");
  // The run's last read is the outbox's: the one that finds its end.
  testkit::TempDir counting;
  // The counting run gets the same files as the read error case below, an existing reply file
  // included, since other files could change the number of reads and the fault would then hit
  // another one.
  testkit::WriteFile(counting / "OUT.SND", two);
  testkit::WriteFile(counting / "OUT.REP", "old\r\n");
  testkit::RunResult counted = testkit::Run(
      kProgram, {"out"}, {.working_directory = counting.path(), .environment = {{"TELVO_FAULT", "report"}}});
  // The leading space keeps the search from matching a longer name that ends in "read=". The
  // number starts 6 characters on, the length of " read=", and stoi stops at the first character
  // that is no digit.
  std::size_t at = counted.stderr_bytes.find(" read=");
  ASSERT_NE(at, std::string::npos) << counted.stderr_bytes;
  const std::string last_read = std::to_string(std::stoi(counted.stderr_bytes.substr(at + 6)));
  const testkit::Case cases[] = {
      {.name = "a read error: the messages read before it are written",
       .files = {{"OUT.SND", two}, {"OUT.REP", "old\r\n"}},
       .arguments = {"out"},
       .environment = {{"TELVO_FAULT", "read:" + last_read + ":eio"}},
       .expected_stdout = Error("Error 100 reading source file", 2),
       .expected_stderr = "outxlat: out.SND: Input/output error\n",
       .expected_exit_code = 1,
       .expected_files = {{"OUT.REP", "old\r\n" + replies}},
       .exact_tree = true},
      {.name = "a failed cut-back after a write error",
       .files = {{"OUT.SND", two}},
       .arguments = {"out"},
       .environment = {{"TELVO_FAULT", "ftruncate:1"}},
       .expected_stdout = Error("Error 160 writing to output file", 1) +
                          "OUT.REP could not be cut back: it now ends inside a message\r\n",
       .expected_stderr = kNoSpace,
       .expected_exit_code = 1,
       .expected_files = {{"OUT.REP", replies.substr(0, replies.size() - 10)}},
       .exact_tree = true,
       .file_size_limit = static_cast<long long>(replies.size() - 10)},
  };
  for (const testkit::Case& test_case : cases) testkit::RunCase(kProgram, test_case);
}

// A full disk while the reply file is opened or created is told by the code
// of a full disk, on a file system that is full (where one can be mounted)
// and through the seam; nothing is left behind and the reply file is as it
// was. (Opening an existing reply file makes nothing in its folder: the
// undo journal lives in the state folder.)
TEST(OutxlatTest, AFullDiskWhileOpeningTheReplyFile) {
  const std::string outbox = Outbox({"L;a;b", "one", "/ex", ""});
  const std::string full_disk = Error("Error 160 opening output file");
  // With nr_inodes=2, a tmpfs option, the root folder and OUT.SND use up both inodes, so there is
  // none left for OUT.REP even though the disk still has free bytes. The other rows need no mount
  // and get the error from the fault they name.
  struct Row {
    const char* name;
    std::string mount_options;  // a file system of its own, filled up; empty for none
    std::map<std::string, std::string> files;
    std::string fault;
  } rows[] = {
      {"a new reply file, no file left to make", "size=1m,nr_inodes=2", {{"OUT.SND", outbox}}, ""},
      {"opening the existing reply file", "", {{"OUT.SND", outbox}, {"OUT.REP", "old\r\n"}}, "open:2+:enospc"},
      {"creating the new reply file", "", {{"OUT.SND", outbox}}, "create:1+:enospc"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir scratch;
    const std::string dir = scratch / "disk";
    // Declared after scratch and so destroyed before it: the file system is given up while the
    // folder that holds its mount point still exists.
    std::optional<testkit::SmallFileSystem> disk;
    if (!row.mount_options.empty()) {
      disk.emplace(dir, row.mount_options);
      if (!disk->mounted()) {
        // Goes on with the next row instead of using GTEST_SKIP, which would leave the function
        // and drop the rows that need no mount.
        std::cout << "skipped (no small file system can be mounted here; needs root): " << row.name << "\n";
        continue;
      }
    }
    // Needed for the rows without a disk of their own. For a mounted one the folder is already
    // there, which create_directories does not treat as an error.
    std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : row.files) testkit::WriteFile(dir + "/" + name, bytes);
    std::map<std::string, std::string> before = testkit::ReadTree(dir);
    if (disk) {
      // Fills the rest of the disk.
      testkit::Run("/bin/sh", {"-c", "head -c 2000000 /dev/zero >fill; exit 0"}, {.working_directory = dir});
      // The snapshot is taken again because the fill file may now be part of the folder. With the
      // earlier one it would look like something the converter left behind.
      before = testkit::ReadTree(dir);
    }
    testkit::RunOptions options{.working_directory = dir};
    // Set only for this run, after the files are in place. The row without a fault must meet a
    // disk that is really full.
    if (!row.fault.empty()) options.environment["TELVO_FAULT"] = row.fault;
    testkit::RunResult result = testkit::Run(kProgram, {"out"}, options);
    EXPECT_EQ(testkit::Printable(result.stdout_bytes), testkit::Printable(full_disk));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(testkit::ReadTree(dir), before);
    std::size_t hidden = 0;
    // Each comparison adds 0 or 1, so this counts the names that start with a dot. The check
    // stands apart from the tree comparison to give a left-over hidden file its own message.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) hidden += entry.path().filename().string()[0] == '.';
    EXPECT_EQ(hidden, 0u) << "a hidden file is left";
  }
}

// A full device or a pipe whose reader has gone (`outxlat OUT | head`): the
// work is done, exit 1, one line on standard error.
TEST(OutxlatTest, UnwritableStandardOutputIsAFailure) {
  for (bool pipe : {false, true}) {
    // Each round needs a new folder: in a shared one the second run would append to the first
    // run's reply file, and the comparison with a single message would fail.
    testkit::TempDir dir;
    const std::string outbox = Outbox({"L;a;b", "one", "/ex", ""});
    testkit::WriteFile(dir / "OUT.SND", outbox);
    testkit::ExpectUnwritableStandardOutputFails("outxlat", kProgram, {"out"}, dir.path(), pipe);
    // The work itself was done.
    EXPECT_EQ(testkit::ReadFile(dir / "OUT.REP"), Reply(";;;a;b;1", "one\r\n"));
  }
}

// The message buffer is the one allocation that can fail: under a memory
// limit just too small for it, the run stops with the message.
TEST(OutxlatTest, NoMemoryForTheMessageBuffer) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit a memory limit";
#else
  testkit::TempDir dir;
  testkit::WriteFile(dir / "OUT.SND", Outbox({"L;a;b", "one", "/ex", ""}));
  // The limit is set in the shell, and exec then puts the converter in its place, so the limit
  // holds for the converter itself. The && keeps it from running unlimited if ulimit fails. The
  // program's path comes in as $0, the first argument after the script, so it needs no quoting
  // inside the script text.
  auto run_within = [&](int kilobytes) {
    return testkit::Run("/bin/sh", {"-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" out", kProgram},
                        {.working_directory = dir.path()});
  };
  // The smallest limit in whole megabytes that lets the program finish, then
  // the two megabytes below it in small steps: one must end with the message.
  int enough = 2048;
  while (enough < 256 * 1024 && run_within(enough).exit_code != 0) enough += 1024;
  // The search goes up in steps of 1 MB and gives up at 256 MB. Reaching that bound means the
  // program fails for some other reason than memory, and the fine search below would make no
  // sense.
  ASSERT_LT(enough, 256 * 1024);
  // The run that succeeded in the search has written a reply file. It has to go, because the loop
  // below takes a missing OUT.REP as proof that the failed run made none.
  std::filesystem::remove(dir / "OUT.REP");
  bool seen = false;
  // Tries at most 128 limits, 2048 KB in steps of 16 KB, and stops at the first one that ends with
  // exit code 1. Coarser steps could jump over the narrow range in which the program starts but
  // the buffer no longer fits.
  for (int kilobytes = enough - 2048; kilobytes < enough && !seen; kilobytes += 16) {
    testkit::RunResult result = run_within(kilobytes);
    if (result.exit_code != 1) continue;  // too little to start, or enough
    EXPECT_EQ(testkit::Printable(result.stdout_bytes), testkit::Printable(Error("No memory for message buffer")))
        << kilobytes << " KB";
    EXPECT_EQ(result.stderr_bytes, "outxlat: out.SND: Cannot allocate memory\n") << kilobytes << " KB";
    EXPECT_FALSE(std::filesystem::exists(dir / "OUT.REP"));
    seen = true;
  }
  // Without this check the test would pass even if no limit had ever led to the memory message.
  EXPECT_TRUE(seen);
#endif
}

}  // namespace

namespace {

// Runs `command` as the user nobody (setpriv), for files another user owns.
bool AsNobody(const std::string& command) {
  // Taking another user id needs root, so a caller has to make sure of that first. 65534 is the
  // usual id of nobody, and clearing the groups takes away rights that would otherwise come from
  // root's supplementary groups.
  testkit::RunResult result = testkit::Run(
      "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c", command}, {});
  return result.exit_code == 0;
}

}  // namespace

// A link at the reply file: a dangling one is created through (the reply
// file appears where it points, as the shell's `>>` makes it), never a loop;
// one that another user put in a world-writable sticky folder (as /tmp) is
// not followed, with the open error.
TEST(OutxlatTest, LinksAtTheReplyFile) {
  const std::string outbox = Outbox({"L;a;b", "one", "/ex", ""});
  const std::string reply = Reply(";;;a;b;1", "one\r\n");
  {
    testkit::TempDir dir;
    testkit::WriteFile(dir / "OUT.SND", outbox);
    // The folder the link points into has to exist: opening a file through a dangling link can
    // create the file but not a missing folder on the way.
    ASSERT_EQ(mkdir((dir / "replies").c_str(), 0755), 0);
    ASSERT_EQ(symlink("replies/MINE.REP", (dir / "OUT.REP").c_str()), 0);
    // This link names itself, so following it never reaches a file. The system would report a
    // loop, which the converter has to show as an invalid path.
    ASSERT_EQ(symlink("LOOP", (dir / "LOOP").c_str()), 0);
    testkit::RunResult made = testkit::Run(kProgram, {"out"}, {.working_directory = dir.path()});
    EXPECT_EQ(made.stdout_bytes, Done(1));
    EXPECT_EQ(made.exit_code, 0);
    EXPECT_EQ(testkit::ReadFile(dir / "replies/MINE.REP"), reply);
    // The time limit turns endless following of the link into a failed expectation instead of a
    // test that hangs.
    testkit::RunResult looped = testkit::Run(kProgram, {"out", "LOOP"}, {.working_directory = dir.path(), .timeout_seconds = 20});
    EXPECT_FALSE(looped.timed_out);
    EXPECT_EQ(looped.stdout_bytes, kBanner + "\r\nERROR: Invalid path specified for output file\r\n");
    EXPECT_EQ(looped.exit_code, 1);
  }
  // The skip leaves the function here, after the checks that any user can run. What follows needs
  // both root's own files and a link made by someone else.
  if (geteuid() != 0) GTEST_SKIP() << "a link of another user's needs a second user: run as root";
  testkit::TempDir dir;
  testkit::WriteFile(dir / "OUT.SND", outbox);
  testkit::WriteFile(dir / "ROOTS.REP", "root's own\r\n");
  ASSERT_EQ(mkdir((dir / "shared").c_str(), 0777), 0);
  // The mode given to mkdir is reduced by the umask, so chmod sets it exactly: writable for all,
  // so that nobody can add a link, and with the sticky bit, which marks a shared folder like /tmp.
  ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);
  // The user nobody must be able to pass through the test's own folder to reach the shared one
  // inside it.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  // The link then belongs to nobody, while the shared folder and the converter's process belong to
  // root. A link made by the test itself would have root as owner and would not be another user's
  // link.
  ASSERT_TRUE(AsNobody("ln -s " + (dir / "ROOTS.REP") + " " + (dir / "shared/OUT.REP")));
  testkit::RunResult refused = testkit::Run(kProgram, {"out", "shared/OUT.REP"}, {.working_directory = dir.path()});
  EXPECT_EQ(refused.stdout_bytes, Error("Error 5 opening output file"));
  EXPECT_EQ(refused.exit_code, 1);
  // The link points to a file that root may write, so following it would have added the reply
  // here. The unchanged bytes show that the refusal came before any write.
  EXPECT_EQ(testkit::ReadFile(dir / "ROOTS.REP"), "root's own\r\n");
}

// A long body that cannot stay where it lies in the outbox (read from a
// pipe) goes to the scratch file; a failure there (the disk full as it is
// made, a failing device) is the write error with its DOS code, and the
// reply file stays as it was.
TEST(OutxlatTest, TheScratchFileOfALongBodyFails) {
  std::string body;
  // The body comes to 3348890 bytes: 79 a line plus the digits of its number. It has to be this
  // large because a short body would be gathered in memory and the scratch file never made.
  for (int i = 0; i < 40000; ++i) body += "a long body line " + std::to_string(i) + std::string(60, '.') + "\r\n";
  const std::string outbox = "L;a;b\r\n" + body + Outbox({"/ex", ""});
  // The journal's own file is the run's first create, the scratch file its second.
  for (const auto& [fault, message] : std::vector<std::pair<std::string, std::string>>{
           {"create:2", "Error 160 writing to output file"}, {"create:2:eio", "Error 101 writing to output file"}}) {
    SCOPED_TRACE(fault);
    testkit::TempDir dir;
    // Keeps the argument "out" and its reply name while the bytes come from standard input, which
    // cannot be read a second time as an outbox file can.
    std::filesystem::create_symlink("/dev/stdin", dir / "OUT.SND");
    testkit::WriteFile(dir / "OUT.REP", "old\r\n");
    testkit::RunResult run = testkit::Run(
        kProgram, {"out"},
        {.working_directory = dir.path(), .stdin_bytes = outbox, .environment = {{"TELVO_FAULT", fault}}});
    // No counter is expected before the error: the long message is the only one, and it fails
    // before it is counted.
    EXPECT_EQ(testkit::Printable(run.stdout_bytes), testkit::Printable(Error(message)));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(testkit::ReadFile(dir / "OUT.REP"), "old\r\n");
  }
}
