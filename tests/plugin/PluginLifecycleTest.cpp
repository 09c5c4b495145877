// Loading, creating, opening and closing the built plug-in as a host does.
#include "tools/testhost/EditorWindow.h"
#include "tools/testhost/VstHost.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <dlfcn.h>

#include <vector>

using namespace vk::host;

namespace {

bool libraryIsLoaded(const char* path)
{
    void* h = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr)
        return false;
    ::dlclose(h);
    return true;
}

} // namespace

TEST(PluginLifecycle, HostAnsweringVersionZeroGetsNoPlugin)
{
    std::string error;
    auto library = Library::open(VK_PLUGIN_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    HostOptions options;
    options.versionAnswer = 0;
    auto plugin = Plugin::create(library, options);
    ASSERT_NE(plugin, nullptr);
    EXPECT_FALSE(plugin->valid());
    // The version request is the only call the entry made: no processor (and
    // no wrapper) asked the host anything.
    EXPECT_EQ(plugin->hostCalls(), std::vector<int32_t>{vst::host::kVersion});

    // The same library still makes a plug-in for a real host afterwards.
    auto good = Plugin::create(library, {});
    ASSERT_NE(good, nullptr);
    EXPECT_TRUE(good->valid());
}

TEST(PluginLifecycle, OpenCloseUnloadRepeatedly)
{
    for (int round = 0; round < 20; ++round) {
        std::string error;
        auto plugin = Plugin::load(VK_PLUGIN_PATH, {}, &error);
        ASSERT_NE(plugin, nullptr) << error;
        plugin->start(44100.0, 64);
        std::vector<float> l(64), r(64);
        plugin->process(l.data(), r.data(), 64);
        plugin.reset(); // close, then the last reference unloads the library
        ASSERT_FALSE(libraryIsLoaded(VK_PLUGIN_PATH)) << "round " << round;
    }
}

VK_THREAD_TEST(PluginLifecycle, TwoInstancesInOneProcess)
{
    std::string error;
    auto library = Library::open(VK_PLUGIN_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    auto a = Plugin::create(library, {});
    auto b = Plugin::create(library, {});
    ASSERT_TRUE(a->valid() && b->valid());
    EXPECT_NE(&a->effect(), &b->effect());
    a->start(48000.0, 128);
    b->start(44100.0, 100);
    std::vector<float> l(128), r(128);
    for (int i = 0; i < 20; ++i) {
        a->process(l.data(), r.data(), 128);
        b->process(l.data(), r.data(), 100);
    }
    a.reset(); // closing one leaves the other working
    b->process(l.data(), r.data(), 100);
    EXPECT_EQ(b->getString(vst::op::kGetEffectName), "Vektari-QX2");
}

TEST(PluginLifecycle, ChunksRoundTripThroughTheHost)
{
    auto plugin = Plugin::load(VK_PLUGIN_PATH);
    ASSERT_NE(plugin, nullptr);
    plugin->start(48000.0, 256);
    const std::vector<uint8_t> bank = plugin->getChunk(false);
    EXPECT_EQ(plugin->setChunk(bank, false), plugin->setChunk(bank, false));
    // Junk from a host must not hurt.
    plugin->setChunk(std::vector<uint8_t>(1000, 0xAB), false);
    plugin->setChunk(std::vector<uint8_t>(3, 0x00), true);
    std::vector<float> l(256), r(256);
    plugin->process(l.data(), r.data(), 256);
}

TEST(PluginLifecycle, ExportsOnlyTheEntryPoints)
{
    auto library = Library::open(VK_PLUGIN_PATH);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(::dlsym(library->handle(), "VSTPluginMain"), nullptr);
    EXPECT_NE(::dlsym(library->handle(), "main"), nullptr);
    // Symbols the library defines itself (dlsym would also search its dependencies).
    for (const char* hidden : {"_Z18createPluginFilterv", "_ZN4juce6StringC1EPKc"})
        EXPECT_EQ(::dlsym(library->handle(), hidden), nullptr) << hidden;
}

// Needs an X display (CI starts Xvfb); skipped without one unless the test
// script asks for it (VK_REQUIRE_DISPLAY).
VK_THREAD_TEST(PluginLifecycle, EditorOpensInAHostWindowAndCloses)
{
    if (!prepareX11()) {
        ASSERT_EQ(std::getenv("VK_REQUIRE_DISPLAY"), nullptr) << "no X display although one is required";
        GTEST_SKIP() << "no X display";
    }
    auto plugin = Plugin::load(VK_PLUGIN_PATH);
    ASSERT_NE(plugin, nullptr);
    plugin->start(48000.0, 256);
    for (int round = 0; round < 2; ++round) {
        auto editor = EditorWindow::open(*plugin);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->width(), 1014);
        EXPECT_EQ(editor->height(), 488);
        std::vector<float> l(256), r(256);
        for (int i = 0; i < 10; ++i) {
            plugin->process(l.data(), r.data(), 256);
            editor->idle();
        }
    }
    plugin.reset();
}
