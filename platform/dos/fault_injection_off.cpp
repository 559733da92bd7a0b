#include "platform/dos/fault_injection.h"

// The installed programs' side of the seam: no rules, so every operation
// goes ahead; Check's inline test of the flag is all that remains of it.

namespace dos::fault::internal {

std::atomic<int> armed_state{1};

Verdict CheckSlow(Op) { return {}; }

}  // namespace dos::fault::internal
