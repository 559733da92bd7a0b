// The libFuzzer entry of one target; TELVO_FUZZ_HARNESS names its harness.

#include <cstddef>
#include <cstdint>

#include "fuzz/support/harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TELVO_FUZZ_HARNESS(data, size);
  return 0;
}
