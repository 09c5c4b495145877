/*
 * Decides once, while the library loads, whether the AVX-512 lanes may run, asking the environment
 * variable before the processor. useWideLanes copies that answer, so its definition has to stay
 * below kWideLanesAvailable.
 */
#include "engine/dsp/WideLanes.h"

#include <cstdlib>
#include <cstring>

namespace vk::dsp {

bool baselineLanesForced(const char* value)
{
    return value != nullptr && value[0] != 0 && std::strcmp(value, "0") != 0;
}

#if VK_WIDE_LANES
const bool kWideLanesAvailable = [] {
    if (baselineLanesForced(std::getenv(kNoWideLanesEnvironmentVariable)))
        return false;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0
           && __builtin_cpu_supports("avx512vbmi2") != 0;
}();
#else
const bool kWideLanesAvailable = false;
#endif
bool useWideLanes = kWideLanesAvailable;

} // namespace vk::dsp
