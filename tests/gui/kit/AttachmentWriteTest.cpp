// Writes through the attachments of real widgets on the real editor and
// processor: what the host hears of a knob's drag, a knob's click, a
// switch's click and a graph drag that moves two ids, in order, and that
// the widget that wrote hears nothing of its own write while the id's other
// listeners hear every value.
#include "tests/gui/support/RecordingGui.h"
#include "tests/gui/support/RecordingParameterListener.h"
#include "tests/gui/support/WidgetRig.h"

#include "gui/effects/EffectSlotIds.h"
#include "gui/effects/VektariEffectGraphs.h"
#include "gui/kit/MVButtons.h"
#include "gui/kit/MVKnob.h"
#include "plugin/parameters/ParameterIds.h"
#include "presets/MorvanePresetFilterManager.h"

#include <gtest/gtest.h>

namespace vk::test {
namespace {

using Call = RecordingProcessorListener::Call;
using namespace vk::plugin;

// Host parameters: the host hears every set.
constexpr int kKnobId = kParamLpfCutoff;
constexpr int kSwitchId = kParamLpfResonance;

// A widget that records what its attachment hands it.
template <class Widget> class HearingWidget final : public Widget {
public:
    using Widget::Widget;
    void showParameterValue(float value) override
    {
        heard.push_back(value);
        Widget::showParameterValue(value);
    }
    std::vector<float> heard;
};

std::vector<float> valuesHeard(const RecordingParameterListener& listener)
{
    std::vector<float> v;
    for (const auto& c : listener.calls())
        v.push_back(c.value);
    return v;
}

class AttachmentWriteTest : public WidgetRig {};

TEST_F(AttachmentWriteTest, AKnobsDragIsOneGestureAndTheKnobHearsNoEcho)
{
    hostSets(kKnobId, 0.5f);
    deliverPostedMessages();
    auto& knob = place<HearingWidget<gui::MVKnob>>({300, 100, 48, 48}, kKnobId);
    RecordingParameterListener other(productEditor(), {kKnobId});
    RecordingProcessorListener host(filter());
    window().press(knob, {24, 24});
    for (int y : {14, 4})
        window().dragTo(knob, {24, y});
    window().release(knob, {24, 4});
    deliverPostedMessages();
    const auto calls = host.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], (Call{Call::Begin, kKnobId, 0.0f}));
    EXPECT_EQ(calls[1].kind, Call::Change);
    EXPECT_NEAR(calls[1].value, 0.54f, 1e-5f);
    EXPECT_EQ(calls[2].kind, Call::Change);
    EXPECT_NEAR(calls[2].value, 0.58f, 1e-5f);
    EXPECT_EQ(calls[3], (Call{Call::End, kKnobId, 0.0f}));
    EXPECT_TRUE(knob.heard.empty()) << knob.heard.size();
    ASSERT_EQ(other.calls().size(), 2u);
    EXPECT_NEAR(other.calls()[1].value, 0.58f, 1e-5f);
    EXPECT_NEAR(knob.getValue(), 0.58, 1e-5);
    // A value from elsewhere reaches the knob as before.
    hostSets(kKnobId, 0.25f);
    deliverPostedMessages();
    EXPECT_EQ(knob.heard, std::vector<float>{0.25f});
    EXPECT_NEAR(knob.getValue(), 0.25, 1e-6);
}

// A press and release without a move still opens and closes a gesture and
// marks the displayed program modified; nothing is set, nothing comes back.
TEST_F(AttachmentWriteTest, AKnobsClickBeginsAndEndsAndMarksTheProgram)
{
    presets::MorvanePresetFilterManager* upper = filter().getUpperFilterManager();
    upper->setModified(upper->getCurrentPreset(), false, false);
    deliverPostedMessages();
    ASSERT_FALSE(upper->isModified());
    auto& knob = place<HearingWidget<gui::MVKnob>>({300, 100, 48, 48}, kKnobId);
    RecordingProcessorListener host(filter());
    window().press(knob, {24, 24});
    window().release(knob, {24, 24});
    deliverPostedMessages();
    EXPECT_EQ(host.calls(), (std::vector<Call>{{Call::Begin, kKnobId, 0.0f}, {Call::End, kKnobId, 0.0f}}));
    EXPECT_TRUE(upper->isModified());
    EXPECT_TRUE(knob.heard.empty());
}

TEST_F(AttachmentWriteTest, ASwitchSetsAloneAndHearsNoEcho)
{
    hostSets(kSwitchId, 0.0f);
    deliverPostedMessages();
    const juce::Image off = imageWithOpaqueBox(16, 26, {2, 2, 12, 22}, juce::Colours::red);
    const juce::Image on = imageWithOpaqueBox(16, 26, {2, 2, 12, 22}, juce::Colours::yellow);
    auto& led = place<HearingWidget<gui::MVSwitchButton>>({300, 100, 16, 26}, kSwitchId, off, off, on, on);
    RecordingParameterListener other(productEditor(), {kSwitchId});
    RecordingProcessorListener host(filter());
    for (bool lit : {true, false}) {
        window().click(led, {8, 8});
        EXPECT_EQ(led.getToggleState(), lit);
    }
    deliverPostedMessages();
    EXPECT_EQ(host.calls(), (std::vector<Call>{{Call::Change, kSwitchId, 1.0f}, {Call::Change, kSwitchId, 0.0f}}));
    EXPECT_TRUE(led.heard.empty()) << led.heard.size();
    EXPECT_EQ(valuesHeard(other), (std::vector<float>{1.0f, 0.0f}));
}

// The EQ graph's handle drag moves the band's frequency and gain: a set of
// each per move, in that order, through the graph's attachments; the host
// hears each as a change alone. The graph draws what it wrote at once; the
// ids' other listeners hear every value.
// (ParameterBusTest shows that a writer's registration hears nothing back.)
TEST_F(AttachmentWriteTest, AGraphDragWritesItsTwoIdsInOrder)
{
    const int frequency = gui::effectSlotId(kEffectValue1, 0); // 49: band 1
    const int gain = gui::effectSlotId(kEffectValue1 + 2, 0); // 51
    hostSets(249, 3.0f / 6.0f + 1.0f / 12.0f); // the pre slot holds the EQ
    for (const auto& [id, value] : {std::pair{335, 1.0f}, std::pair{frequency, 0.4f}, std::pair{gain, 0.5f}})
        hostSets(id, value);
    deliverPostedMessages();
    RecordingGui bus(productEditor());
    auto& graph = adopt(std::make_unique<gui::VektariEqualizerGraphComponent>(&bus, 0), {300, 100, 420, 110});
    graph.refreshControls();
    ASSERT_EQ(graph.band(0).enabled, 1);
    const gui::EqGraphAxes axes = graph.axes();
    const juce::Point<int> handle(axes.xOfFrequency(1000.0), axes.handleTop(0.5f) + 5);
    RecordingParameterListener other(productEditor(), {frequency, gain});
    RecordingProcessorListener host(filter());
    window().press(graph, handle);
    ASSERT_EQ(graph.getDraggedBand(), 0);
    window().dragTo(graph, handle.translated(-40, 0));
    window().dragTo(graph, handle.translated(-80, 20));
    window().release(graph, handle.translated(-80, 20));
    const std::vector<int> order{frequency, gain, frequency, gain};
    EXPECT_EQ(bus.writtenIds(), order);
    for (const RecordingGui::Write& w : bus.writes)
        EXPECT_EQ(w.gesture, ParameterGesture::Set);
    EXPECT_FLOAT_EQ(graph.band(0).frequency, bus.writes[2].value);
    EXPECT_FLOAT_EQ(graph.band(0).gain, bus.writes[3].value);
    // The echoes: each value to the other listener, nothing back to the
    // graph (what it holds stays what it wrote).
    deliverPostedMessages();
    EXPECT_EQ(other.ids(), order);
    EXPECT_NEAR(filter().getParameter(frequency), bus.writes[2].value, 1e-3f);
    const auto calls = host.calls();
    ASSERT_EQ(calls.size(), 4u);
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i], (Call{Call::Change, order[i], bus.writes[i].value})) << i;
}

} // namespace
} // namespace vk::test
