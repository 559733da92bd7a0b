// libcut on a catalog: it ends with 0 or 1, and writes only library files
// beside the catalog.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalog/libcut.h"
#include "fuzz/support/harnesses.h"
#include "fuzz/support/scratch_run.h"

namespace fuzz {

void RunLibcut(const std::uint8_t* data, std::size_t size) {
  ScratchRun run;
  run.WriteFile("FORUM.CAT", std::string_view(reinterpret_cast<const char*>(data), size));
  int code = RunMain(::RunLibcut, {"libcut", "FORUM"});
  if (code != 0 && code != 1) std::abort();
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    if (name != "FORUM.CAT" && name.rfind("FORUM.L", 0) != 0) std::abort();
    if (!entry.is_regular_file()) std::abort();
  }
}

}  // namespace fuzz
