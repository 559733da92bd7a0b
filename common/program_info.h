#pragma once

// The two options every Linux program takes, answered the same way by all
// six: `--help` writes the program's syntax help, `--version` its banner line
// (where it has one) and the version of the tool set. Both end with exit
// code 0. Only a first argument spelled exactly so counts; every other
// argument keeps its DOS meaning (`?`, `/?` and the switches included).

#include <optional>
#include <span>
#include <string_view>

enum class Program { kTelacct, kGifview, kOutxlat, kBookord, kBookimp, kLibcut };

// The version of the tool set, as the build names it.
std::string_view ToolsVersion();

// When `arguments` (without the program name) start with --help or
// --version, writes the answer to standard output and returns the exit
// code; otherwise returns nothing and writes nothing.
std::optional<int> AnswerInfoOption(std::span<char* const> arguments, Program program);
