// The morph pad on the real plug-in with the factory library installed: a
// press sets every map parameter to the mix of the four stored sounds, a
// drag only the live ones; the host hears none of it but its saved state
// holds the morphed sound; the open editor's widgets follow.
#include "gui/soundmap/CMorpherComponent.h"
#include "gui/soundmap/VektariSoundMapAdapter.h"

#include "tests/gui/support/EditorFixture.h"
#include "tests/gui/support/FactoryDataFolder.h"
#include "tools/factory/HeadlessProcessor.h"
#include "tests/presets/ManagerTestSupport.h"
#include "tests/gui/support/RecordingGui.h"
#include "tests/gui/support/RecordingParameterListener.h"
#include "tests/gui/support/RecordingProcessorListener.h"
#include "presets/VektariMultiFilterManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace vk::soundmap {
namespace {

using presets::test::deliverPostedMessages;

constexpr int kCutoff = 12;
constexpr int kLowerCutoff = 104;
constexpr int kSwitch = 215;

// What the parameter table reads back after a set of v: the Q14 word,
// truncated.
float q14ReadBack(float v)
{
    return std::trunc(v * 16384.0f) / 16384.0f;
}

class MorphOnPlugin : public test::EditorFixture {
protected:
    static void SetUpTestSuite() { test::installFactoryLibraryAlone(); }
    static void TearDownTestSuite() { test::saveFolder().deleteRecursively(); }

    void SetUp() override { deliverPostedMessages(); }

    // Four factory patches loaded one after the other and stored in the
    // four slots (the sound loaded at each moment); their loads' host
    // notifications delivered.
    void storeFour()
    {
        const int64_t ids[kMorphSlotCount] = {2001, 2005, 2010, 2003}; // N, E, S, W
        for (int k = 0; k < kMorphSlotCount; ++k) {
            adapter.loadPreset(ids[k]);
            deliverPostedMessages();
            deliverPostedMessages();
            entries[static_cast<size_t>(k)].id = ids[k];
            pad.setSnapshot(&entries[static_cast<size_t>(k)], k);
            captured[static_cast<size_t>(k)] = adapter.captureParameters();
        }
        ASSERT_NE(captured[0].get(kCutoff), captured[2].get(kCutoff)) << "the patches should differ in their cutoffs";
    }

    // The mix of the captured values at a pad point: each slot weighs the
    // inverse of its distance (single precision, summed from slot 0 on).
    float mixAt(juce::Point<float> p, int index) const
    {
        float sum = 0.0f, total = 0.0f;
        for (int k = 0; k < kMorphSlotCount; ++k)
            total += 1.0f / pad.slotPosition(k).getDistanceFrom(p);
        for (int k = 0; k < kMorphSlotCount; ++k)
            sum += 1.0f / pad.slotPosition(k).getDistanceFrom(p) * captured[static_cast<size_t>(k)].get(index);
        return sum / total;
    }

    presets::VektariMultiFilterManager& patches = *filter().getPatchFilterManager();
    platform::CountingSleeper sleeper;
    VektariSoundMapAdapter adapter{patches, filter(), nullptr, sleeper};
    std::array<PresetMapEntry, kMorphSlotCount> entries;
    std::array<ParameterSnapshot, kMorphSlotCount> captured;
    CMorpherComponent pad{adapter};
    test::HeadlessWindow padWindow{pad};
};

TEST_F(MorphOnPlugin, APressSetsTheMixADragTheLiveParametersAndTheReleaseTellsTheHost)
{
    storeFour();
    test::RecordingProcessorListener host(filter());

    padWindow.press(pad, {256, 256});
    EXPECT_EQ(sleeper.calls, 1) << "the press holds the busy counter";
    for (int i : {kCutoff, kLowerCutoff})
        EXPECT_EQ(filter().getParameter(i), q14ReadBack(mixAt({256, 256}, i))) << i;
    const ParameterSnapshot afterPress = adapter.captureParameters();

    // The switch is set at the press only: flipped now, a drag leaves it.
    filter().setParameter(kSwitch, afterPress.get(kSwitch) > 0.5f ? 0.0f : 1.0f);
    const float flipped = filter().getParameter(kSwitch);
    ASSERT_NE(flipped, afterPress.get(kSwitch));
    padWindow.dragTo(pad, {368, 144});
    EXPECT_EQ(filter().getParameter(kCutoff), q14ReadBack(mixAt({368, 144}, kCutoff)));
    EXPECT_NE(filter().getParameter(kCutoff), afterPress.get(kCutoff));
    EXPECT_EQ(filter().getParameter(kSwitch), flipped);
    deliverPostedMessages();
    EXPECT_TRUE(host.calls().empty()) << "the press and the drag tell the host nothing: " << host.calls().size()
                                      << " calls, the first for "
                                      << (host.calls().empty() ? -1 : host.calls().front().index);
    // The release republishes every host parameter once (the plug-in's relay
    // passes on only those the host does not have).
    padWindow.release(pad, {368, 144});
    const float morphed = filter().getParameter(kCutoff);
    deliverPostedMessages();
    deliverPostedMessages();
    std::set<int> told;
    for (const auto& c : host.calls())
        EXPECT_TRUE(told.insert(c.index).second) << c.index;
    EXPECT_EQ(told.size(), 211u);

    // The host's saved state holds the morphed sound.
    juce::MemoryBlock state;
    filter().getStateInformation(state);
    factory::HeadlessProcessor fresh;
    fresh.filter().setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    deliverPostedMessages();
    EXPECT_EQ(fresh.filter().getParameter(kCutoff), morphed);

    // Every one of the 121 map parameters was set by the press: setting its
    // mix again reads back what the press left.
    for (int i = adapter.nextParameter(-1); i != -1; i = adapter.nextParameter(i)) {
        filter().setParameter(i, mixAt({256, 256}, i));
        EXPECT_EQ(filter().getParameter(i), afterPress.get(i)) << i;
    }
}

TEST_F(MorphOnPlugin, TheOpenEditorsWidgetsFollowThePressAndTheDrag)
{
    openEditor();
    storeFour();
    deliverPostedMessages();
    test::RecordingParameterListener cutoff(productEditor(), {kCutoff});
    test::RecordingParameterListener sw(productEditor(), {kSwitch});

    padWindow.press(pad, {256, 256});
    deliverPostedMessages();
    const float pressValue = mixAt({256, 256}, kCutoff);
    ASSERT_FALSE(cutoff.calls().empty());
    EXPECT_EQ(cutoff.calls().back().value, pressValue);
    const size_t switchCalls = sw.calls().size();

    padWindow.dragTo(pad, {368, 144});
    deliverPostedMessages();
    const float dragValue = mixAt({368, 144}, kCutoff);
    ASSERT_NE(q14ReadBack(dragValue), q14ReadBack(pressValue));
    EXPECT_EQ(cutoff.calls().back().value, dragValue);
    EXPECT_EQ(sw.calls().size(), switchCalls) << "a drag never writes the switch";
    padWindow.release(pad, {368, 144});
    for (const auto& c : cutoff.calls())
        EXPECT_TRUE(c.onMessageThread);
}

TEST_F(MorphOnPlugin, WithAnEditorTheWritesGoOverItsBusQuietlyUntilTheRelease)
{
    openEditor();
    test::RecordingGui bus(productEditor());
    adapter.useBus(&bus);
    storeFour();
    deliverPostedMessages();
    test::RecordingProcessorListener host(filter());
    test::RecordingParameterListener cutoff(productEditor(), {kCutoff});

    // The press: every map parameter, both layers' real slots, once, with
    // the mix; the processor holds it and the editor hears it.
    padWindow.press(pad, {256, 256});
    std::vector<int> mapSlots;
    for (int i = adapter.nextParameter(-1); i != -1; i = adapter.nextParameter(i))
        mapSlots.push_back(i);
    std::vector<int> written;
    for (const auto& [slot, value] : bus.quietWrites) {
        written.push_back(slot);
        EXPECT_EQ(value, adapter.parameterValue(slot, &pad.result())) << slot;
    }
    EXPECT_EQ(written, mapSlots);
    EXPECT_TRUE(bus.writes.empty()) << "no gesture, no view-id write";
    EXPECT_EQ(filter().getParameter(kLowerCutoff), q14ReadBack(mixAt({256, 256}, kLowerCutoff)));
    deliverPostedMessages();
    ASSERT_FALSE(cutoff.calls().empty());
    EXPECT_EQ(cutoff.calls().back().value, mixAt({256, 256}, kCutoff));

    // The drag: the live parameters only.
    bus.clear();
    padWindow.dragTo(pad, {368, 144});
    ASSERT_FALSE(bus.quietWrites.empty());
    for (const auto& [slot, value] : bus.quietWrites) {
        EXPECT_TRUE(adapter.isMorphedLive(slot)) << slot;
        EXPECT_EQ(value, mixAt({368, 144}, slot)) << slot;
    }
    EXPECT_EQ(filter().getParameter(kCutoff), q14ReadBack(mixAt({368, 144}, kCutoff)));
    deliverPostedMessages();
    EXPECT_TRUE(host.calls().empty()) << host.calls().size() << " host calls before the release";

    // The release writes nothing more and tells the host once.
    bus.clear();
    padWindow.release(pad, {368, 144});
    deliverPostedMessages();
    deliverPostedMessages();
    EXPECT_TRUE(bus.quietWrites.empty());
    std::set<int> told;
    for (const auto& c : host.calls())
        EXPECT_TRUE(told.insert(c.index).second) << c.index;
    EXPECT_EQ(told.size(), 211u);
    adapter.useBus(nullptr);
}

} // namespace
} // namespace vk::soundmap
