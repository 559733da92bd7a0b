// outxlat on an outbox: it ends with 0 or 1 whatever the outbox holds, and a
// run that succeeds writes what the rules make of the outbox read line by
// line (the fast conversion of whole lines agrees with them).

#include <cstdlib>
#include <string>

#include "fuzz/support/harnesses.h"
#include "fuzz/support/scratch_run.h"
#include "outbox/conversion_for_tests.h"
#include "outbox/outxlat.h"

namespace fuzz {

void RunOutxlat(const std::uint8_t* data, std::size_t size) {
  ScratchRun run;
  run.WriteFile("OUTBOX.SND", std::string_view(reinterpret_cast<const char*>(data), size));
  int code = RunMain(::RunOutxlat, {"outxlat", "OUTBOX"});
  if (code != 0 && code != 1) std::abort();
  if (code != 0) return;
  std::string reply, expected;
  int messages = 0;
  if (!run.ReadFile("OUTBOX.REP", &reply) || !ConvertByTheRules("OUTBOX.SND", &expected, &messages) ||
      reply != expected) {
    std::abort();
  }
}

}  // namespace fuzz
