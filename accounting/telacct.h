#pragma once

// telacct: totals a month's connection log by host and forum, prices the
// connect time with the rates of TELVO.RAT and prints the accounting report.
// `telacct /R` edits the rates in a full-screen form instead.

// The whole program on its command line (argv[0] is the program's name);
// returns its exit code.
int RunTelacct(int argc, char** argv);
