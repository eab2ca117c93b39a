// libFuzzer entry point; VELM_FUZZ_TARGET names the target function.
#include "targets/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A broken invariant is a crash to libFuzzer, which keeps the input.
  if (velm_fuzz::VELM_FUZZ_TARGET(data, size) != 0) __builtin_trap();
  return 0;
}
