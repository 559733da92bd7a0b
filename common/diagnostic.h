#pragma once

// Why a program failed, for the person or script that ran it: beside the DOS
// message on standard output, one line on standard error in the usual Linux
// form "program: NAME: reason", where NAME is the file concerned and reason
// the system's word for what went wrong ("Permission denied", "Is a
// directory", "No space left on device").

#include <string>
#include <string_view>

#include "common/console.h"
#include "platform/dos/dos_file.h"

// `name` as it can be shown anywhere: every byte of a control character
// (00h-1Fh, 7Fh), of a character that steers the terminal or the direction
// of the text (IsSteeringCharacter) and every byte that is not part of a
// UTF-8 character is written as \xHH (two upper-case hex digits);
// everything else stays.
std::string SafeName(std::string_view name);

// The system's text for the reason behind a failed file operation.
std::string ReasonText(dos::Status status);

// Why FileExists(dos_path) is false: the system's reason, or "Is a directory".
std::string WhyNoFile(std::string_view dos_path);

// "program: NAME: reason" with NAME made safe, and a LF.
std::string DiagnosticLine(std::string_view program, std::string_view name, std::string_view reason);

// Writes DiagnosticLine for this program (by the name it was started as) to
// standard error, once `console` has written out what it holds, so that on
// a terminal the line follows the DOS message (and a failure of that write
// stays the console's to report).
void Diagnose(Console& console, std::string_view name, std::string_view reason);
void Diagnose(Console& console, std::string_view name, dos::Status status);
