// The libFuzzer entry of one target: VK_FUZZ_BODY names its function in
// FuzzBodies.h or FuzzJuceBodies.h. A fault the sanitizers cannot see (a
// non-finite sample, an impossible result) aborts, which libFuzzer reports as
// a crash.
#include "tests/fuzz/FuzzBodies.h"
#include "tests/fuzz/FuzzJuceBodies.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string fault = vk::fuzz::VK_FUZZ_BODY(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz target fault: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
