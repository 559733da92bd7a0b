// bookord on an address book: it ends with 0 or 1, and the book is still
// there afterwards, sorted or as it was.

#include <cstdlib>
#include <string>

#include "addrbook/bookord.h"
#include "fuzz/support/harnesses.h"
#include "fuzz/support/scratch_run.h"

namespace fuzz {

void RunBookord(const std::uint8_t* data, std::size_t size) {
  ScratchRun run;
  run.WriteFile("ADDRBOOK.DB", std::string_view(reinterpret_cast<const char*>(data), size));
  int code = RunMain(::RunBookord, {"bookord", "ADDRBOOK.DB"});
  if (code != 0 && code != 1) std::abort();
  std::string sorted;
  if (!run.ReadFile("ADDRBOOK.DB", &sorted)) std::abort();  // the book is never lost
}

}  // namespace fuzz
