#pragma once
// The built plug-in loaded through the test host and started (open, rate,
// block size, mains on); null when it does not load.
#include "tools/testhost/VstHost.h"

#include <memory>

namespace vk::test {

inline std::unique_ptr<host::Plugin> startedPlugin(double sampleRate, int blockSize)
{
    auto p = host::Plugin::load(VK_PLUGIN_PATH);
    if (p == nullptr || !p->valid())
        return nullptr;
    p->start(sampleRate, blockSize);
    return p;
}

} // namespace vk::test
