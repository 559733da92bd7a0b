#pragma once

// DOS error numbers as the programs print them, and the one table that turns
// the host system's errno values into them.

namespace dos {

constexpr int kOk = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kNotEnoughMemory = 8;
constexpr int kInvalidAccess = 12;
constexpr int kInvalidDrive = 15;
constexpr int kNotSameDevice = 17;
constexpr int kFileExists = 80;
constexpr int kDiskReadError = 100;
constexpr int kDiskWriteError = 101;
constexpr int kShortWrite = 160;  // fewer bytes written than asked (disk full)

// Maps an errno value to its DOS number; anything without a closer match
// becomes a general read or write fault depending on `writing`.
int ErrorFromErrno(int error_number, bool writing = false);

}  // namespace dos
