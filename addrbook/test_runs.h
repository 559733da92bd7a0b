#pragma once

// For the address book tests that interrupt a run from outside: how long one
// run takes.

#include <chrono>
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

}  // namespace addrbook_test
