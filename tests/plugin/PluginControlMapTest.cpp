// Control maps through the built plug-in: the maps of the data folder's
// "control" folder drive parameters from MIDI controllers, two instances share
// one repository (read once, saved when the last closes), and every close
// writes "midi.prefs".
#include "tools/testhost/VstHost.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace vk::host;
namespace fs = std::filesystem;

namespace {

fs::path dataFolder()
{
    const char* dir = std::getenv("VEKTARI_DATA_DIR");
    return dir != nullptr ? fs::path(dir) : fs::path();
}

bool write(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

std::string read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void runBlocks(Plugin& p, int blocks, std::vector<MidiMessage> first = {})
{
    std::vector<float> l(32), r(32);
    for (int i = 0; i < blocks; ++i) {
        if (i == 0 && !first.empty())
            p.sendMidi(first);
        p.process(l.data(), r.data(), 32);
    }
}

} // namespace

VK_THREAD_TEST(PluginControlMaps, MapsDriveParametersAndAreSharedAndSaved)
{
    ASSERT_FALSE(dataFolder().empty());
    const fs::path control = dataFolder() / "Save" / "control";
    fs::create_directories(control);
    // Its name inside differs from its file's: the repository takes the file
    // name, so the map has changed and is written when the last instance
    // goes (a map that did not change is not written at all).
    const std::string stage
        = R"(<map name="Old stage" id="0"><map name="map"><control type="cc" id="7"><entry param="12" min="0" max="1"/></control></map></map>)";
    ASSERT_TRUE(write(control / "Stage.xml", stage));
    ASSERT_TRUE(write(control / "Aaa.xml", R"(<map name="Aaa" id="1"><map name="map"/></map>)"));
    ASSERT_TRUE(write(control / "configurations.props",
                      R"(<?xml version="1.0"?><PROPERTIES><VALUE name="default" val="Stage"/></PROPERTIES>)"));
    const fs::path prefs = dataFolder() / "Save" / "midi.prefs";

    std::string error;
    auto library = Library::open(VK_PLUGIN_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    auto a = Plugin::create(library, {});
    ASSERT_TRUE(a != nullptr && a->valid());
    a->start(44100.0, 32);
    runBlocks(*a, 2);

    // Only the first instance reads the folder.
    const std::string late = R"(<map name="Late" id="5"/>)";
    ASSERT_TRUE(write(control / "Late.xml", late));
    auto b = Plugin::create(library, {});
    ASSERT_TRUE(b != nullptr && b->valid());
    b->start(44100.0, 32);
    runBlocks(*b, 2);

    // Controller 7 drives parameter 12 through the smoothing ramps in both
    // instances (the parameter table must be there to read it back).
    // This thread renders, so it is the plug-in's audio thread: a set or a
    // controller value that finds the model or control lock held by the
    // message thread (on a loaded machine for longer than many fast blocks)
    // waits for a later block, by design. So the blocks run on until each
    // value has landed, within a bound.
    auto settle = [](Plugin& p, float target, float tolerance, std::vector<MidiMessage> first = {}) {
        runBlocks(p, 1, std::move(first));
        for (int i = 0; i < 200000 && !(std::fabs(p.getParameter(12) - target) <= tolerance); ++i)
            runBlocks(p, 1);
    };
    a->setParameter(12, 0.5f);
    settle(*a, 0.5f, 0.01f);
    EXPECT_NEAR(a->getParameter(12), 0.5f, 0.01f);
    a->setParameter(12, 0.0f);
    settle(*a, 0.0f, 0.01f);
    b->setParameter(12, 0.0f);
    settle(*b, 0.0f, 0.01f);
    settle(*a, 1.0f, 0.0f, {{0, {0xB0, 7, 127}}});
    settle(*b, 1.0f, 0.0f, {{0, {0xB0, 7, 127}}});
    EXPECT_FLOAT_EQ(a->getParameter(12), 1.0f);
    EXPECT_FLOAT_EQ(b->getParameter(12), 1.0f);

    a.reset();
    // Saved only when the last instance goes; "midi.prefs" at every close.
    EXPECT_EQ(read(control / "Stage.xml"), stage);
    ASSERT_TRUE(fs::exists(prefs));
    fs::remove(prefs);
    b.reset();
    const std::string settings = read(prefs);
    EXPECT_NE(settings.find(R"(<MorvaneMidiMapping channel="0"/>)"), std::string::npos) << settings;

    const std::string saved = read(control / "Stage.xml");
    EXPECT_NE(saved, stage);
    EXPECT_NE(saved.find(R"(<map name="Stage")"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(<control type="cc" id="7">)"), std::string::npos) << saved;
    EXPECT_EQ(read(control / "Late.xml"), late);
    EXPECT_EQ(read(control / "configurations.props").find("Late"), std::string::npos);
    fs::remove_all(control);
}
