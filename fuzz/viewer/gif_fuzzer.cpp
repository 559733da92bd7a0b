// The libFuzzer entry of a viewer target: GIFVIEW_FUZZ_ADAPTER names the
// emulated adapter.

#include <cstddef>
#include <cstdint>

#include "fuzz/support/harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::RunGifview(GIFVIEW_FUZZ_ADAPTER, data, size);
  return 0;
}
