// The product editor's parameter side on the real processor: what the host
// hears of a widget's gestures, the layer view ids both ways, the editor's
// own ids, modified marking and the synchronous refreshes.
#include "tests/gui/support/EditorFixture.h"
#include "tests/gui/support/RecordingParameterListener.h"
#include "tests/gui/support/RecordingProcessorListener.h"
#include "tests/support/ThreadTest.h"

#include "presets/MorvanePreset.h"
#include "presets/MorvanePresetFilterManager.h"
#include "presets/VektariMultiFilterManager.h"
#include "engine/kernel/Kernel.h"
#include "plugin/midi/ControlManager.h"
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterIndex.h"
#include "plugin/parameters/ParameterMapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace vk::test {
namespace {

using Call = RecordingProcessorListener::Call;
using namespace vk::plugin;

constexpr int kBegin = 0;
constexpr int kEnd = 1;
constexpr int kSet = 2;

std::vector<int> allBusIds()
{
    std::vector<int> ids;
    for (int id = 0; id <= gui::MorvaneAudioFilterEditor::kLastBusId; ++id)
        ids.push_back(id);
    return ids;
}

class EditorParametersTest : public EditorFixture {
protected:
    ParameterMapping& table() { return *filter().getParameterTable(); }
    void showLowerLayer(gui::VektariAudioFilterEditor& e)
    {
        e.setParameter(kSet, GuiParamDisplayedLayer, 1.0f);
        ASSERT_EQ(e.getDisplayedLayer(), 1);
    }
};

TEST_F(EditorParametersTest, GesturesReachTheHostOnlyForHostIndicesAndInPairs)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    RecordingProcessorListener host(filter());
    e.setParameter(kBegin, 150, 0.0f);
    e.setParameter(kSet, 150, 0.375f);
    e.setParameter(kEnd, 150, 0.375f);
    EXPECT_EQ(table().cachedValue(150), 0.375f);
    // 300 is not a host parameter: set, but the host hears nothing of it.
    e.setParameter(kBegin, 300, 0.0f);
    e.setParameter(kSet, 300, 0.625f);
    e.setParameter(kEnd, 300, 0.625f);
    EXPECT_EQ(table().cachedValue(300), 0.625f);
    // An end without its begin, a second begin while one is open, an unknown
    // gesture code: nothing.
    e.setParameter(kEnd, 150, 0.5f);
    e.setParameter(kBegin, 12, 0.0f);
    e.setParameter(kBegin, 12, 0.0f);
    e.setParameter(7, 12, 0.5f);
    e.setParameter(kEnd, 12, 0.5f);
    e.setParameter(kEnd, 12, 0.5f);
    EXPECT_EQ(host.calls(), (std::vector<Call>{{Call::Begin, 150, 0.0f},
                                               {Call::Change, 150, 0.375f},
                                               {Call::End, 150, 0.0f},
                                               {Call::Begin, 12, 0.0f},
                                               {Call::End, 12, 0.0f}}));
    // A gesture still open when the editor goes is ended then.
    e.setParameter(kBegin, 20, 0.0f);
    closeEditor();
    const auto calls = host.calls();
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[5], (Call{Call::Begin, 20, 0.0f}));
    EXPECT_EQ(calls[6], (Call{Call::End, 20, 0.0f}));
}

TEST_F(EditorParametersTest, ViewIdsSetTheDisplayedLayersSlots)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    showLowerLayer(e);
    struct Case {
        int view;
        int real;
    };
    // The three layer blocks move by 92, 11 and 361; every other id is real.
    const Case cases[] = {{0, 92},  {45, 137},  {91, 183},  {211, 222}, {221, 232}, {249, 610}, {609, 970},
                          {92, 92}, {183, 183}, {190, 190}, {233, 233}, {222, 222}, {700, 700}, {1009, 1009}};
    float v = 0.05f;
    for (const Case& c : cases) {
        v += 0.01f;
        const float before = table().cachedValue(c.view);
        e.setParameter(kSet, c.view, v);
        EXPECT_EQ(table().cachedValue(c.real), v) << c.view;
        if (c.real != c.view) {
            EXPECT_EQ(table().cachedValue(c.view), before) << c.view;
        }
        EXPECT_EQ(e.getParameter(c.view), filter().getParameter(c.real)) << c.view;
    }
}

TEST_F(EditorParametersTest, ValuesOfTheOtherLayerAreDroppedAndLowerOnesArriveAsViewIds)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    showLowerLayer(e);
    deliverPostedMessages();
    RecordingParameterListener heard(e, {8, 92, 100, 190, 211, 222, 249, 610, GuiParamEditorPage, 1021});
    for (auto [real, value] : {std::pair{100, 0.11f},
                               {8, 0.22f},
                               {190, 0.33f},
                               {222, 0.44f},
                               {610, 0.55f},
                               {GuiParamEditorPage, 0.66f},
                               {1021, 0.77f},
                               {-1, 0.88f}})
        e.notifyParameterChanged(real, value);
    deliverPostedMessages();
    ASSERT_EQ(heard.ids(), (std::vector<int>{8, 190, 211, 249, GuiParamEditorPage}));
    const std::vector<RecordingParameterListener::Call> got = heard.calls();
    EXPECT_EQ(got[0].value, 0.11f);
    EXPECT_EQ(got[1].value, 0.33f);
    EXPECT_EQ(got[2].value, 0.44f);
    EXPECT_EQ(got[3].value, 0.55f);
}

TEST_F(EditorParametersTest, TheDisplayedLayerFollowsId1016)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    // The patch filter manager has the editor's interface and hears 1016.
    presets::VektariMultiFilterManager& patches = *filter().getPatchFilterManager();
    EXPECT_EQ(patches.getGuiInterface(), &e);
    const std::pair<float, int> cases[] = {{0.49f, 0}, {0.5f, 1}, {1.0f, 1}, {-0.2f, 0}, {7.0f, 1}, {0.0f, 0}};
    for (auto [value, layer] : cases) {
        e.setParameter(kSet, GuiParamDisplayedLayer, value);
        EXPECT_EQ(e.getDisplayedLayer(), layer) << value;
        EXPECT_EQ(e.getParameter(GuiParamDisplayedLayer), static_cast<float>(layer)) << value;
        EXPECT_EQ(patches.getShownLayer(), layer) << value;
    }
    // A knob's begin carries 0: the editor's ids ignore it; the end's value
    // counts.
    e.setParameter(kSet, GuiParamDisplayedLayer, 1.0f);
    e.setParameter(kBegin, GuiParamDisplayedLayer, 0.0f);
    EXPECT_EQ(e.getDisplayedLayer(), 1);
    e.setParameter(kEnd, GuiParamDisplayedLayer, 0.0f);
    EXPECT_EQ(e.getDisplayedLayer(), 0);
    closeEditor();
    EXPECT_EQ(patches.getGuiInterface(), nullptr);
}

TEST_F(EditorParametersTest, TheEditorsOwnIds)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    SoftwareKernel& kernel = *filter().getKernel();
    e.setParameter(kSet, GuiParamReferenceTone, 0.6f);
    EXPECT_TRUE(kernel.referenceTone.load());
    EXPECT_EQ(e.getParameter(GuiParamReferenceTone), 0.75f);
    e.setParameter(kSet, GuiParamReferenceTone, 0.5f);
    EXPECT_FALSE(kernel.referenceTone.load());
    EXPECT_EQ(e.getParameter(GuiParamReferenceTone), 0.25f);

    for (int id : {1010, GuiParamLfoLedUpper, GuiParamLfoLedLower, GuiParamSeqStepUpper, GuiParamSeqStepLower}) {
        e.setParameter(kSet, id, 0.9f);
        EXPECT_EQ(e.getParameter(id), 0.0f) << id;
    }
    // Outside the bus: reads 0, sets and posts do nothing. (First the
    // start-up patch's republish to the host, which waits in the queue.)
    deliverPostedMessages();
    RecordingProcessorListener host(filter());
    RecordingParameterListener heard(e, {-1, 1021});
    for (int id : {-1, 1021, 5000}) {
        EXPECT_EQ(e.getParameter(id), 0.0f);
        e.setParameter(kSet, id, 0.5f);
        e.notifyParameterChanged(id, 0.5f);
    }
    deliverPostedMessages();
    EXPECT_TRUE(heard.calls().empty());
    EXPECT_TRUE(host.calls().empty());

    e.setParameter(kSet, GuiParamEditorPage, 0.35f);
    EXPECT_EQ(filter().getDisplayPage(), 0.35f);
    EXPECT_EQ(e.getParameter(GuiParamEditorPage), 0.35f);
}

// 1019 and 1020 read the current map's entry only while the learn state
// names it completely; otherwise the values kept for it.
TEST_F(EditorParametersTest, LearnRangeIdsReadTheMapOrThePendingValues)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    ControlManager& controls = *filter().getMidiManager().getControlManager();
    controls.createMap("Learn range test");
    {
        const juce::ScopedLock lock(controlLock());
        controls.currentMap->assign(ControllerTypeCC, 7, 12);
        controls.currentMap->setMinimum(ControllerTypeCC, 7, 12, 0.25f);
        controls.currentMap->setMaximum(ControllerTypeCC, 7, 12, 0.75f);
    }
    ControlMap* map = controls.currentMap;
    struct Case {
        bool map;
        int type, number, parameter;
        float minimum, maximum;
    };
    const Case cases[] = {
        {true, ControllerTypeCC, 7, 12, 0.25f, 0.75f},    {true, ControllerTypeNone, 7, 12, 0.125f, 0.875f},
        {true, ControllerTypeCC, -1, 12, 0.125f, 0.875f}, {true, ControllerTypeCC, 7, -1, 0.125f, 0.875f},
        {false, ControllerTypeCC, 7, 12, 0.125f, 0.875f},
    };
    for (const Case& c : cases) {
        {
            const juce::ScopedLock lock(controlLock());
            controls.currentMap = c.map ? map : nullptr;
            controls.learnControllerType = c.type;
            controls.learnControllerNumber = c.number;
            controls.learnParameter = c.parameter;
            controls.pendingMinimum = 0.125f;
            controls.pendingMaximum = 0.875f;
        }
        EXPECT_EQ(e.getParameter(GuiParamLearnMinimum), c.minimum) << c.type << " " << c.number;
        EXPECT_EQ(e.getParameter(GuiParamLearnMaximum), c.maximum) << c.type << " " << c.number;
    }
    {
        const juce::ScopedLock lock(controlLock());
        controls.currentMap = map;
        controls.learnControllerType = ControllerTypeCC;
        controls.learnControllerNumber = 7;
        controls.learnParameter = 12;
    }
    // A slider's drag: the begin (value 0) leaves the range alone, the sets
    // and the end's final value reach the map.
    e.setParameter(kBegin, GuiParamLearnMinimum, 0.0f);
    EXPECT_EQ(map->getMinimum(ControllerTypeCC, 7, 12), 0.25f);
    e.setParameter(kSet, GuiParamLearnMinimum, 0.3f);
    EXPECT_EQ(map->getMinimum(ControllerTypeCC, 7, 12), 0.3f);
    e.setParameter(kEnd, GuiParamLearnMinimum, 0.35f);
    EXPECT_EQ(e.getParameter(GuiParamLearnMinimum), 0.35f);
    e.setParameter(kBegin, GuiParamLearnMaximum, 0.0f);
    e.setParameter(kEnd, GuiParamLearnMaximum, 0.6f);
    EXPECT_EQ(map->getMaximum(ControllerTypeCC, 7, 12), 0.6f);
}

// Opening the learn window on a control of the displayed layer: the learn
// state takes the real slot and its controller in the current map.
TEST_F(EditorParametersTest, TheLearnWindowOpensOnTheRealSlot)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    showLowerLayer(e);
    ControlManager& controls = *filter().getMidiManager().getControlManager();
    controls.createMap("Learn window test");
    {
        const juce::ScopedLock lock(controlLock());
        controls.currentMap->assign(ControllerTypeNRPN, 300, 104);
    }
    e.openMidiLearnWindow(&e.controlPanel(), 12);
    EXPECT_TRUE(e.midiLearnWindow().isVisible());
    EXPECT_EQ(e.midiLearnWindow().getParameter(), 104);
    {
        const juce::ScopedLock lock(controlLock());
        EXPECT_EQ(controls.learnParameter, 104);
        EXPECT_EQ(controls.learnControllerNumber, 300);
        EXPECT_EQ(controls.learnControllerType, ControllerTypeNRPN);
    }
    e.closeMidiLearnWindow();
    EXPECT_FALSE(e.midiLearnWindow().isVisible());
    // A slot that cannot be learned opens nothing.
    e.openMidiLearnWindow(&e.controlPanel(), 300);
    EXPECT_FALSE(e.midiLearnWindow().isVisible());
    EXPECT_EQ(e.midiLearnWindow().getParameter(), 104);
}

TEST_F(EditorParametersTest, EditsMarkTheDisplayedProgramOrThePatchModified)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    showLowerLayer(e);
    presets::MorvanePresetFilterManager* lower = filter().getLowerFilterManager();
    presets::MorvanePresetFilterManager* upper = filter().getUpperFilterManager();
    presets::MorvanePresetFilterManager* patch = filter().getPatchFilterManager();
    presets::MorvanePresetFilterManager* managers[] = {lower, upper, patch};
    // Both layers start on the program library's default preset: give the
    // lower layer one of its own.
    ASSERT_NE(lower->createNewPreset(), nullptr);
    ASSERT_NE(lower->getCurrentPreset(), upper->getCurrentPreset());
    struct Case {
        int gesture;
        int view;
        presets::MorvanePresetFilterManager* marked; // null: none
    };
    const Case cases[] = {
        {kSet, 211, lower},
        {kSet, 249, lower},
        {kSet, 200, patch},
        {kBegin, 12, lower},
        {kEnd, 12, lower},
        {kSet, 985, patch},
        {kSet, 150, nullptr},
        {kSet, GuiParamDisplayedLayer, nullptr},
        {kSet, GuiParamReferenceTone, nullptr},
    };
    for (const Case& c : cases) {
        for (presets::MorvanePresetFilterManager* m : managers)
            m->setModified(m->getCurrentPreset(), false, false);
        e.setParameter(c.gesture, c.view, c.gesture == kBegin ? 0.0f : 0.7f);
        for (presets::MorvanePresetFilterManager* m : managers) {
            ASSERT_NE(m->getCurrentPreset(), nullptr);
            EXPECT_EQ(m->isModified(), m == c.marked) << c.view << " manager " << m->getId();
            EXPECT_EQ(m->getCurrentDisplayName().endsWith("*"), m == c.marked) << c.view;
        }
    }
}

TEST_F(EditorParametersTest, BothLayersOnOneProgramAreMarkedApart)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    presets::MorvanePresetFilterManager* lower = filter().getLowerFilterManager();
    presets::MorvanePresetFilterManager* upper = filter().getUpperFilterManager();
    ASSERT_EQ(lower->getCurrentPreset(), upper->getCurrentPreset()); // the library's "Default"
    for (const int layer : {1, 0}) {
        lower->setModified(lower->getCurrentPreset(), false, false);
        upper->setModified(upper->getCurrentPreset(), false, false);
        e.setParameter(kSet, GuiParamDisplayedLayer, static_cast<float>(layer));
        e.setParameter(kSet, 12, 0.4f); // the cutoff of the displayed layer
        presets::MorvanePresetFilterManager* edited = layer == 1 ? lower : upper;
        presets::MorvanePresetFilterManager* other = layer == 1 ? upper : lower;
        EXPECT_TRUE(edited->isModified()) << layer;
        EXPECT_FALSE(other->isModified()) << layer;
        EXPECT_EQ(edited->getCurrentDisplayName(), "Default*");
        EXPECT_EQ(other->getCurrentDisplayName(), "Default");
    }
}

TEST_F(EditorParametersTest, RefreshesDispatchTheDisplayedLayersValuesAtOnce)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    filter().setParameter(100, 0.3f); // lower layer, view id 8
    filter().setParameter(8, 0.7f); // upper layer
    showLowerLayer(e);
    deliverPostedMessages();
    RecordingParameterListener heard(e, allBusIds());

    e.refreshLayerParameters(0); // not displayed: nothing
    EXPECT_TRUE(heard.calls().empty());
    e.refreshLayerParameters(1);
    const std::vector<RecordingParameterListener::Call> got = heard.calls();
    ASSERT_EQ(got.size(), 465u);
    EXPECT_EQ(got[0].id, GuiParamDisplayedLayer);
    EXPECT_EQ(got[0].value, 1.0f);
    std::vector<int> expected;
    for (int id = 0; id < ParameterSlotCount; ++id)
        if (parameterLayer(id) == 0)
            expected.push_back(id);
    std::vector<int> ids = heard.ids();
    EXPECT_EQ(std::vector<int>(ids.begin() + 1, ids.end()), expected);
    for (size_t i = 1; i < got.size(); ++i) {
        const int view = got[i].id;
        EXPECT_EQ(got[i].value, filter().getParameter(layerParameterIndex(view, 1))) << view;
    }
    EXPECT_EQ(got[9].id, 8);
    EXPECT_NEAR(got[9].value, 0.3f, 0.01f);

    heard.clear();
    e.refreshGlobalParameters();
    ASSERT_EQ(heard.calls().size(), 82u);
    expected.clear();
    for (int id = 0; id < ParameterSlotCount; ++id)
        if (parameterLayer(id) == -1)
            expected.push_back(id);
    EXPECT_EQ(heard.ids(), expected);
    EXPECT_TRUE(heard.callsOffMessageThread().empty());
}

// A preset loaded on another thread (a host's state thread, the map
// builder) reaches the editor's listeners on the message thread only: the
// processor leaves the refresh and the values for its idle tick.
VK_THREAD_TEST_F(EditorParametersTest, APresetSelectedOnAnotherThreadReachesListenersOnTheMessageThread)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    presets::MorvanePresetFilterManager* upper = filter().getUpperFilterManager();
    presets::MorvanePreset* program = upper->createNewPreset();
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(upper->savePreset(program).wasOk());
    filter().idleWork();
    deliverPostedMessages();
    RecordingParameterListener heard(e, allBusIds());
    std::thread loader([&] { upper->selectPreset(program, true); });
    loader.join();
    EXPECT_TRUE(heard.calls().empty());
    filter().idleWork();
    deliverPostedMessages();
    ASSERT_GE(heard.calls().size(), 465u);
    EXPECT_EQ(heard.calls()[0].id, GuiParamDisplayedLayer);
    EXPECT_TRUE(heard.callsOffMessageThread().empty());
}

// A host thread that holds the model lock (restores one after another, no
// pause between them) does not hold up the editor: the message thread never
// waits for that lock. A refresh reads every value at once, as the holder
// has stored them so far (the cached values), and so do the editor's single
// reads meanwhile.
VK_THREAD_TEST_F(EditorParametersTest, RefreshesAndReadsNeverWaitForTheModelLock)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    deliverPostedMessages();
    RecordingParameterListener heard(e, allBusIds());
    juce::WaitableEvent holding, refreshed;
    std::atomic<bool> released{false};
    std::thread restore([&] {
        const std::lock_guard<std::recursive_mutex> lock(filter().getModelLock());
        filter().setParameter(8, 0.7f); // the cutoff of the upper layer, the one shown
        filter().setParameter(kParamVolume, 0.2f);
        holding.signal();
        // Held until the editor is done; a refresh that waits for the lock
        // ends only after this gives up.
        refreshed.wait(10000);
        released = true;
    });
    ASSERT_TRUE(holding.wait(10000));
    e.refreshLayerParameters(0);
    e.refreshGlobalParameters();
    const float single = e.getParameter(8);
    const bool whileHeld = !released.load();
    refreshed.signal();
    restore.join();
    EXPECT_TRUE(whileHeld) << "the editor waited for the model lock";
    EXPECT_EQ(single, 0.7f);

    const std::vector<RecordingParameterListener::Call> got = heard.calls();
    ASSERT_EQ(got.size(), 465u + 82u);
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_EQ(got[i].value, std::clamp(table().cachedValue(layerParameterIndex(got[i].id, 0)), -1.0f, 1.0f))
            << got[i].id;
    EXPECT_EQ(got[9].id, 8);
    EXPECT_EQ(got[9].value, 0.7f);
    EXPECT_EQ(
        std::count_if(got.begin(), got.end(), [](const auto& c) { return c.id == kParamVolume && c.value == 0.2f; }),
        1);
    EXPECT_TRUE(heard.callsOffMessageThread().empty());
}

} // namespace
} // namespace vk::test
