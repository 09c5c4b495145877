// The map view's click-morph on the real plug-in, with the factory library
// installed and a cache of its patches: the four nearest patches load in
// slot order and are highlighted, then the press's morph is applied; the
// host hears no gesture, and once the message loop has run one republish a
// load, with the values the processor then holds (the morph's); a drag
// reaches only the editor; the release draws the morph line.
#include "gui/soundmap/CPresetMapComponent.h"
#include "gui/soundmap/MapFiles.h"
#include "gui/soundmap/VektariSoundMapAdapter.h"

#include "tests/gui/support/EditorFixture.h"
#include "tests/gui/support/FactoryDataFolder.h"
#include "tests/presets/ManagerTestSupport.h"
#include "presets/MorvanePreset.h"
#include "presets/MorvanePresetManagerListener.h"
#include "tests/gui/support/RecordingProcessorListener.h"
#include "tests/gui/support/ScriptedPrompts.h"
#include "tests/gui/support/Snapshots.h"
#include "presets/VektariMultiFilterManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vk::soundmap {
namespace {

using presets::test::deliverPostedMessages;
using Call = test::RecordingProcessorListener::Call;

constexpr int kCutoff = 12;
constexpr int kLowerCutoff = 104;
constexpr int kLastHostIndex = 210;

float q14ReadBack(float v)
{
    return std::trunc(v * 16384.0f) / 16384.0f;
}

// The patches whose loads the patch manager announced, in order.
struct LoadedPatches final : presets::MorvanePresetManagerListener {
    void presetManagerMessage(int type, int, int, void* pointer) override
    {
        if (type == presets::PresetMsgLoaded && pointer != nullptr)
            ids.push_back(presetIdFromKey(static_cast<presets::MorvanePreset*>(pointer)->getId().toStdString()));
    }
    std::vector<int64_t> ids;
};

class MapViewOnPlugin : public test::EditorFixture {
protected:
    static void SetUpTestSuite() { test::installFactoryLibraryAlone(); }
    static void TearDownTestSuite() { test::saveFolder().deleteRecursively(); }

    void SetUp() override
    {
        deliverPostedMessages();
        // The map around (500, 500): four near patches among three far ones,
        // in an order that makes the search replace two of its first four.
        struct Place {
            int64_t id;
            float x, y;
            int type;
        };
        const Place places[] = {
            {2001, 100.0f, 100.0f, 1}, // far: slot 0, replaced by 2010
            {2002, 530.0f, 470.0f, 2}, // slot 1
            {2005, 470.0f, 530.0f, 3}, // slot 2
            {2007, 800.0f, 300.0f, 4}, // far: slot 3, replaced by 2014
            {2010, 540.0f, 540.0f, 5}, {2014, 460.0f, 450.0f, 6}, {2018, 900.0f, 900.0f, 7}, // far: never taken
        };
        std::vector<PresetMapEntry> entries;
        for (const Place& p : places) {
            PresetMapEntry e;
            e.id = p.id;
            e.x = p.x;
            e.y = p.y;
            e.type = p.type;
            setEntryText(e.name, adapter.presetName(p.id));
            entries.push_back(e);
        }
        ASSERT_TRUE(writePresetCache(entries, adapter.presetCachePath()).wasOk());
        // The session starts on a patch that is none of the four.
        adapter.loadPreset(2020);
        deliverPostedMessages();
        deliverPostedMessages();
        view = std::make_unique<CPresetMapComponent>(adapter, prompts);
        window = std::make_unique<test::HeadlessWindow>(*view);
        patches.getManager()->addListener(&loaded);
    }
    void TearDown() override
    {
        patches.getManager()->removeListener(&loaded);
        shots.writeIfFailed();
        window.reset();
        view.reset();
        EditorFixture::TearDown();
    }

    // The press's mix of the captured sounds at a view point.
    float mixAt(juce::Point<float> p, int index) const
    {
        float sum = 0.0f, total = 0.0f;
        for (int k = 0; k < kMorphSlotCount; ++k)
            total += 1.0f / view->slotPosition(k).getDistanceFrom(p);
        for (int k = 0; k < kMorphSlotCount; ++k)
            sum += 1.0f / view->slotPosition(k).getDistanceFrom(p) * view->slotSource(k).get(index);
        return sum / total;
    }

    presets::VektariMultiFilterManager& patches = *filter().getPatchFilterManager();
    platform::CountingSleeper sleeper;
    VektariSoundMapAdapter adapter{patches, filter(), nullptr, sleeper};
    test::ScriptedPrompts prompts;
    std::unique_ptr<CPresetMapComponent> view;
    std::unique_ptr<test::HeadlessWindow> window;
    LoadedPatches loaded;
    test::Snapshots shots;
};

TEST_F(MapViewOnPlugin, AClickMorphLoadsTheNearestFourThenMorphsAndTheHostHearsEachLoadOnce)
{
    ASSERT_EQ(view->markerCount(), 7);
    test::RecordingProcessorListener host(filter());
    const juce::Point<int> press{500, 500};

    window->press(*view, press);

    // Loaded in slot order, each read as it was loaded.
    const int64_t expected[kMorphSlotCount] = {2010, 2002, 2005, 2014};
    for (int k = 0; k < kMorphSlotCount; ++k) {
        ASSERT_NE(view->slotEntry(k), nullptr) << k;
        EXPECT_EQ(view->slotEntry(k)->id, expected[k]) << k;
    }
    EXPECT_EQ(patches.getCurrentPreset()->getId(), "U_2014") << "the last load stays";
    EXPECT_NE(view->slotSource(0).get(kCutoff), view->slotSource(3).get(kCutoff))
        << "the patches should differ in their cutoffs";
    for (int i = 0; i < view->markerCount(); ++i) {
        const int64_t id = view->marker(i).getEntry()->id;
        EXPECT_EQ(view->marker(i).getToggleState(),
                  std::find(std::begin(expected), std::end(expected), id) != std::end(expected))
            << id;
    }
    // The morph came after the loads: the processor holds the mix.
    for (int i : {kCutoff, kLowerCutoff})
        EXPECT_EQ(filter().getParameter(i), q14ReadBack(mixAt(press.toFloat(), i))) << i;
    for (int i = adapter.nextParameter(-1); i != -1; i = adapter.nextParameter(i))
        EXPECT_NEAR(view->result().get(i), mixAt(press.toFloat(), i), 1e-6f) << i;
    EXPECT_EQ(sleeper.calls, 1) << "the press holds the busy counter";
    EXPECT_TRUE(host.calls().empty()) << "nothing reaches the host before the loads' notifications";

    // Once the loop has run: one republish of 0-210 per load, each with the
    // values the processor holds then, the press's morph among them.
    deliverPostedMessages();
    deliverPostedMessages();
    EXPECT_EQ(loaded.ids, std::vector<int64_t>(std::begin(expected), std::end(expected)));
    const std::vector<Call> calls = host.calls();
    ASSERT_EQ(calls.size(), 4u * (kLastHostIndex + 1));
    for (size_t n = 0; n < calls.size(); ++n) {
        const int index = static_cast<int>(n % (kLastHostIndex + 1));
        ASSERT_EQ(calls[n], (Call{Call::Change, index, filter().getParameter(index)})) << n;
    }
    EXPECT_EQ(calls[kCutoff].value, q14ReadBack(mixAt(press.toFloat(), kCutoff)));

    // A drag moves the live parameters for the editor only.
    const float pressCutoff = filter().getParameter(kCutoff);
    window->dragTo(*view, {620, 380}, 3);
    deliverPostedMessages();
    EXPECT_EQ(host.calls().size(), calls.size()) << "a drag is no host automation";
    EXPECT_NE(filter().getParameter(kCutoff), pressCutoff);

    // The line is drawn only after the release, from the press to the
    // release, in cyan.
    auto cyanNear = [](const juce::Image& image, juce::Point<float> p) {
        const juce::Point<int> c = p.roundToInt();
        return test::countNear(image, juce::Colour(CMorpherUtil::kLineColour), 40, {c.x - 1, c.y - 1, 3, 3}) > 0;
    };
    const juce::Point<float> from = press.toFloat(), to{620.0f, 380.0f};
    const juce::Image pressed = shots.render(*view, "pressed");
    window->release(*view, {620, 380});
    const juce::Image released = shots.render(*view, "released");
    for (float f : {0.2f, 0.35f, 0.7f, 0.9f}) {
        SCOPED_TRACE(f);
        const juce::Point<float> p = from + (to - from) * f;
        EXPECT_FALSE(cyanNear(pressed, p));
        EXPECT_TRUE(cyanNear(released, p));
    }
    EXPECT_EQ(test::argbAt(released, 300, 700), CPresetMapComponent::kFillColour) << "away from the line";
}

} // namespace
} // namespace vk::soundmap
