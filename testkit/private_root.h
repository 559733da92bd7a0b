#pragma once

// Runs a program with a root folder of the test's own: in a private mount
// namespace, a fresh file system holds `root_files` at its top and every
// folder of the real root (mounted there as it is), and the program runs
// chrooted to it. So a test can put files at `/NAME` without touching the
// machine's root. Needs the right to make mount namespaces (root, as in CI).

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace testkit {

// The run, or nullopt (with the reason in `*why`) when this process may not
// make a private root.
std::optional<RunResult> RunWithPrivateRoot(const std::string& program, const std::vector<std::string>& arguments,
                                            const RunOptions& options,
                                            const std::map<std::string, std::string>& root_files, std::string* why);

}  // namespace testkit
