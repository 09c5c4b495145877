#include "WideLanes.h"

namespace vk::dsp {

#if VK_WIDE_LANES
const bool kWideLanesAvailable = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0
           && __builtin_cpu_supports("avx512vbmi2") != 0;
}();
#else
const bool kWideLanesAvailable = false;
#endif
bool useWideLanes = kWideLanesAvailable;

} // namespace vk::dsp
