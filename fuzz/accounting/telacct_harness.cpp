// telacct on HOSTS.DB, TELVO.RAT and a log: it ends with 0 or 1 whatever the
// three files hold.

#include <cstdlib>
#include <string>
#include <vector>

#include "accounting/telacct.h"
#include "fuzz/support/harnesses.h"
#include "fuzz/support/scratch_run.h"

namespace fuzz {

void RunTelacct(const std::uint8_t* data, std::size_t size) {
  ScratchRun run;
  std::vector<std::string_view> files = SplitFiles(std::string_view(reinterpret_cast<const char*>(data), size), 3);
  const char* names[] = {"HOSTS.DB", "TELVO.RAT", "MAR-92.LOG"};
  for (std::size_t i = 0; i < files.size(); ++i) run.WriteFile(names[i], files[i]);
  int code = RunMain(::RunTelacct, {"telacct", "MAR-92.LOG"});
  if (code != 0 && code != 1) std::abort();
}

}  // namespace fuzz
