#pragma once

// For the address book tests that interrupt a run from outside: how long one
// run takes, and the journal a killed run leaves.

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace addrbook_test {

// How long one run of `program` takes on `files` in a fresh directory.
inline std::chrono::microseconds RunTime(const std::string& program, const std::vector<std::string>& arguments,
                                         const std::map<std::string, std::string>& files) {
  testkit::TempDir dir;
  for (const auto& [name, bytes] : files) testkit::WriteFile(dir / name, bytes);
  auto start = std::chrono::steady_clock::now();
  testkit::Run(program, arguments, {.working_directory = dir.path()});
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

// Removes the journal a killed run left for `folder` (which must still be
// there), for a test that runs nothing more in it: the journal is kept by
// the folder's identity, and a later test's folder given the same identity
// would take it for its own and roll it back.
inline void DropJournalOf(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::remove(testkit::JournalOf(folder), ignored);
}

}  // namespace addrbook_test
