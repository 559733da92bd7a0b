/*
 * Table tests for the text-building functions of the diagnostics: name escaping, the assembled
 * line and the wording of reasons. They compare returned strings, so nothing is written to
 * standard error.
 */
#include "common/diagnostic.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/dos/dos_error.h"

namespace {

TEST(SafeName, ShowsControlsAndBrokenUtf8AsEscapes) {
  struct Case {
    std::string name;
    std::string shown;
  };
  // Expected escapes are spelled with a doubled backslash, being four visible characters per byte.
  // In "cut", E2h 82h lacks its third byte, so each byte is escaped on its own. The NUL case gives
  // its length, 5, because a plain C string would end at the NUL.
  const Case cases[] = {
      {"FEB-92.LOG", "FEB-92.LOG"},
      {"..\\LOGS\\caf\xC3\xA9.log", "..\\LOGS\\caf\xC3\xA9.log"},  // UTF-8 and backslashes stay
      {"a\x1B[2Jb", "a\\x1B[2Jb"},
      {"line\r\nend\t", "line\\x0D\\x0Aend\\x09"},
      {"del\x7F", "del\\x7F"},
      {"csi\xC2\x9B" "1m", "csi\\xC2\\x9B1m"},                // a C1 control, though well-formed
      {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},                        // the first character past the C1 block
      {"Rev\xE2\x80\xAEtxt", "Rev\\xE2\\x80\\xAEtxt"},                // a right-to-left override
      {"iso\xE2\x81\xA6x\xE2\x81\xA9", "iso\\xE2\\x81\\xA6x\\xE2\\x81\\xA9"},  // an isolate and its end
      {"cp437 \x82t\xE9", "cp437 \\x82t\\xE9"},                // stray bytes
      {"cut \xE2\x82", "cut \\xE2\\x82"},                       // a character cut short
      {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
      {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
      {"high \xF4\x90\x80\x80", "high \\xF4\\x90\\x80\\x80"},
      {"emoji \xF0\x9F\x98\x80", "emoji \xF0\x9F\x98\x80"},
      {std::string("nul\0x", 5), "nul\\x00x"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeName(c.name), c.shown) << c.shown;
}

// The LF inside the name must come out as \x0A, leaving the closing LF as the only line break.
TEST(DiagnosticLine, NamesProgramFileAndReason) {
  EXPECT_EQ(DiagnosticLine("telacct", "Feb\n92.LOG", "Permission denied"),
            "telacct: Feb\\x0A92.LOG: Permission denied\n");
}

TEST(ReasonText, SystemErrorFirstElseTheUsualCauseOfTheCode) {
  struct Case {
    dos::Status status;
    const char* reason;
  };
  // The second member is the system's errno, 0 when there is none. kShortWrite alone reads as a
  // full device, but with EFBIG as "File too large". The texts are those of the C library's
  // strerror.
  const Case cases[] = {
      {{dos::kAccessDenied, EISDIR}, "Is a directory"},
      {{dos::kAccessDenied, 0}, "Permission denied"},
      {{dos::kPathNotFound, ENOTDIR}, "Not a directory"},
      {{dos::kFileNotFound, 0}, "No such file or directory"},
      {{dos::kShortWrite, 0}, "No space left on device"},
      {{dos::kShortWrite, EFBIG}, "File too large"},
      {{dos::kNotEnoughMemory, 0}, "Cannot allocate memory"},
      {{dos::kDiskReadError, 0}, "Input/output error"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReasonText(c.status), c.reason) << c.status.code;
}

}  // namespace
