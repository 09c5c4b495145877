#pragma once
// The tests' name for the default patch on the product kernel, one thread
// (tools/common/DefaultPatchSession.h, which the render tool and the
// benchmarks use too).
#include "tools/common/DefaultPatchSession.h"

namespace vk::test {

using HeadlessSynth = tools::DefaultPatchSession;

} // namespace vk::test
