// A target that crashes on purpose, for the test that shows a replay fails
// when an input crashes: an input that starts with "crash" traps, any other
// passes.
#include <cstring>

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 5 && std::memcmp(data, "crash", 5) == 0)
        __builtin_trap();
    return 0;
}
