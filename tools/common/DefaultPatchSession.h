#pragma once
// The render tool's and the benchmarks' name for the headless synth of the
// tests' support code: the default patch on the product kernel, one thread.
#include "tests/support/HeadlessSynth.h"

namespace vk::tools {

using DefaultPatchSession = test::HeadlessSynth;

} // namespace vk::tools
