// Hostile input through the built plug-in, as a host or a damaged data folder
// hands it over: damaged saved states (found by mutating real chunks; kept as
// seeds of the host-state fuzz target), null and bad pointers in dispatcher
// calls, named pipes, links out of the data folder and many control maps in
// it. Every test works in the test process's own data folder, with the
// repository's factory library copied into it as a user's would be.
#include "VstHost.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace vk::host {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<Plugin> openPlugin()
{
    HostOptions options;
    options.logHostCalls = false;
    std::string error;
    auto plugin = Plugin::load(VK_PLUGIN_PATH, options, &error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin != nullptr)
        plugin->start(48000.0, 512);
    return plugin;
}

// Calls whose pointer the framework's wrapper would write through or read
// unchecked answer 0; the instance works on.
TEST(HostileHost, NullAndBadPointersAnswerZero)
{
    auto plugin = openPlugin();
    ASSERT_NE(plugin, nullptr);
    constexpr int32_t kGetChunk = 23, kGetInputProperties = 33, kGetOutputProperties = 34, kSetSpeakerArrangement = 42,
                      kCanDo = 51, kGetSpeakerArrangement = 69;
    void* const low = reinterpret_cast<void*>(uintptr_t{16}); // never mapped
    void* const odd = reinterpret_cast<void*>(uintptr_t{0x10001}); // misaligned
    // A plausible arrangement that claims more channels than its record.
    struct Arrangement {
        int32_t type;
        int32_t numChannels;
        char speakers[8][112];
    } huge{-2, 1 << 30, {}};
    void* arrangement = nullptr;
    struct Call {
        int32_t opcode;
        intptr_t value;
        void* ptr;
    };
    const Call calls[] = {
        {kGetChunk, 0, nullptr},
        {kGetChunk, 0, low},
        {kGetInputProperties, 0, nullptr},
        {kGetOutputProperties, 0, nullptr},
        {kGetOutputProperties, 0, odd},
        {kCanDo, 0, nullptr},
        {kSetSpeakerArrangement, reinterpret_cast<intptr_t>(low), nullptr},
        {kSetSpeakerArrangement, 0, odd},
        {kSetSpeakerArrangement, 0, &huge},
        {kGetSpeakerArrangement, 0, nullptr},
        {kGetSpeakerArrangement, reinterpret_cast<intptr_t>(&arrangement), nullptr},
        {kGetSpeakerArrangement, reinterpret_cast<intptr_t>(low), &arrangement},
        {kGetSpeakerArrangement, reinterpret_cast<intptr_t>(&arrangement), odd},
    };
    for (const Call& c : calls)
        EXPECT_EQ(plugin->dispatch(c.opcode, 0, c.value, c.ptr), 0) << c.opcode << " " << c.value << " " << c.ptr;

    // The same opcodes with good pointers still reach the plug-in.
    EXPECT_FALSE(plugin->getChunk().empty());
    char text[256] = "receiveVstMidiEvent";
    EXPECT_EQ(plugin->dispatch(kCanDo, 0, 0, text), 1);
    void* out = nullptr;
    EXPECT_EQ(plugin->dispatch(kGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&arrangement), &out), 1);
    EXPECT_NE(out, nullptr);
}

} // namespace
} // namespace vk::host
