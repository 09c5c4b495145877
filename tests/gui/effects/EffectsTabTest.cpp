// The "Effects" tab on the real editor and processor: its layout at the
// display area's size, the slots following their type values, the pages'
// bindings, the EQ band panels and graph, the read-back of a type change
// (also one set from another thread), and a type chosen in the list heard
// in the rendered sound.
#include "tests/gui/support/EditorFixture.h"
#include "plugin/HostStateChunk.h"
#include "tests/gui/support/RecordingParameterListener.h"
#include "tests/gui/support/RecordingProcessorListener.h"
#include "tests/support/ThreadTest.h"

#include "gui/editor/VektariMainLcdPanel.h"
#include "gui/effects/EffectSlotIds.h"
#include "gui/effects/VektariMainEffectPanel.h"
#include "gui/kit/DiscreteValueEncoding.h"
#include "gui/kit/ParameterAttachment.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterIndex.h"
#include "plugin/parameters/effects/EffectDescriptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace vk::test {
namespace {

using namespace vk::gui;

// Every component below `root` (depth first) that `accepts`.
void collect(juce::Component& root, const std::function<bool(juce::Component&)>& accepts,
             std::vector<juce::Component*>& found)
{
    for (juce::Component* child : root.getChildren()) {
        if (accepts(*child))
            found.push_back(child);
        collect(*child, accepts, found);
    }
}

// The id a widget is attached to, through its attachment (-1: none).
int boundId(juce::Component& c)
{
    const auto* bound = dynamic_cast<const BoundWidget*>(&c);
    return bound != nullptr && bound->parameterAttachment().isAttached() ? bound->parameterAttachment().id() : -1;
}

// The bound widgets of `root` with their ids.
std::vector<juce::Component*> boundWidgets(juce::Component& root)
{
    std::vector<juce::Component*> found;
    collect(
        root, [](juce::Component& c) { return boundId(c) >= 0; }, found);
    return found;
}

template <typename T> T* findBound(juce::Component& root, int id)
{
    std::vector<juce::Component*> found;
    collect(
        root, [id](juce::Component& c) { return dynamic_cast<T*>(&c) != nullptr && boundId(c) == id; }, found);
    return found.empty() ? nullptr : dynamic_cast<T*>(found.front());
}

// The first widget of kind T below `root`.
template <typename T> T& findKind(juce::Component& root)
{
    std::vector<juce::Component*> found;
    collect(
        root, [](juce::Component& c) { return dynamic_cast<T*>(&c) != nullptr; }, found);
    EXPECT_FALSE(found.empty());
    return *dynamic_cast<T*>(found.front());
}

// The delay page's knob of row r, column c: the one its description lists
// for the value 3r + c, whatever id "Link" has bound it to.
VKTLcdKnob& delayKnob(const VektariPatchEffectPage& page, int r, int c)
{
    const auto& rows = plugin::stereoDelayEffect().page.widgets;
    size_t i = 0;
    while (i + 1 < rows.size()
           && !(rows[i].kind == plugin::WidgetKind::Knob && rows[i].id == plugin::kPatchEffectValue1 + 3 * r + c))
        ++i;
    return *dynamic_cast<VKTLcdKnob*>(page.widgets().widget(i));
}

template <typename T> T* findNamed(juce::Component& root, const juce::String& name)
{
    std::vector<juce::Component*> found;
    collect(
        root, [&name](juce::Component& c) { return dynamic_cast<T*>(&c) != nullptr && c.getName() == name; }, found);
    return found.empty() ? nullptr : dynamic_cast<T*>(found.front());
}

// Whether a bound widget shows its id's current value.
::testing::AssertionResult showsItsValue(juce::Component& widget, MVGuiInterface& gui)
{
    const int id = boundId(widget);
    const float value = gui.getParameter(id);
    if (auto* knob = dynamic_cast<MVSliderControl*>(&widget)) {
        if (std::abs(knob->getValue() - value) <= 0.0006)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "knob " << id << " shows " << knob->getValue() << ", reads " << value;
    }
    if (auto* button = dynamic_cast<VKTLcdButton*>(&widget)) {
        if (button->getToggleState() == (value > 0.6f))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "switch " << id << " shows " << button->getToggleState() << ", reads " << value;
    }
    auto* box = dynamic_cast<VKTLcdComboBox*>(&widget);
    if (box == nullptr)
        return ::testing::AssertionFailure() << "widget " << id << " of a kind this check does not read";
    const int expected = DiscreteValueEncoding{box->getItemCount(), false}.read(value) + 1;
    if (box->getSelectedId() == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "combo " << id << " shows item " << box->getSelectedId() << ", reads "
                                         << value;
}

float programType(int index)
{
    return static_cast<float>(index / 6.0 + 1.0 / 12.0);
}

float patchType(int index)
{
    return static_cast<float>(index / 5.0 + 0.1);
}

class EffectsTab : public EditorFixture {
protected:
    explicit EffectsTab(double sampleRate = 48000.0)
        : EditorFixture(sampleRate)
    {}

    // The editor opened on the display page `page` (0.65: the pre effect).
    VektariMainEffectPanel& open(float page)
    {
        filter().setDisplayPage(page);
        return productEditor().mainLcd().effectsTab();
    }
    // A set by view id through the editor, as a widget makes it, and its
    // echo delivered.
    void set(int id, float value)
    {
        productEditor().setParameter(ParameterGesture::Set, id, value);
        deliverPostedMessages();
    }
    juce::Point<int> rowCentre(int row) { return {60, 14 * row + 7}; }
};

TEST_F(EffectsTab, LayoutAtTheDisplayAreasSize)
{
    VektariMainEffectPanel& panel = open(0.65f);
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(5, 25, 956, 185));
    EXPECT_EQ(panel.gapA(), 9);
    EXPECT_EQ(panel.columnX(), 46);
    const juce::Rectangle<int> buttons[] = {{46, 32, 80, 14}, {46, 78, 80, 14}, {55, 133, 80, 14}, {55, 156, 80, 14}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panel.slotButton(i).getBounds(), buttons[i]);
        VektariEffectSlotPanel& slot = panel.slotPanel(i);
        EXPECT_EQ(slot.getBounds(), juce::Rectangle<int>(200, 0, 756, 185));
        EXPECT_EQ(slot.list().getBounds(), juce::Rectangle<int>(0, 35, 120, 120));
        EXPECT_EQ(slot.list().getRowHeight(), 14);
        for (int t = 1; t <= (i < 2 ? 5 : 4); ++t)
            EXPECT_EQ(slot.page(t)->getBounds(), juce::Rectangle<int>(160, 4, 588, 177)) << t;
    }

    // The chorus page: the controls' origins (a combo-first control at its
    // combo's x and its knob's y).
    VektariEffectTemplatePanel& chorus = *dynamic_cast<VektariEffectTemplatePanel*>(panel.slotPanel(0).page(1));
    const auto comboFirstAt = [&chorus](int k) {
        return juce::Point<int>(chorus.control(k).combo->getX(), chorus.control(k).value->getY());
    };
    EXPECT_EQ(comboFirstAt(2), juce::Point<int>(122, 16)); // Rate
    EXPECT_EQ(chorus.control(1).value->getPosition(), juce::Point<int>(314, 16)); // Feedback
    EXPECT_EQ(comboFirstAt(0), juce::Point<int>(122, 82)); // Delay
    EXPECT_EQ(chorus.control(3).value->getPosition(), juce::Point<int>(336, 82)); // Amount
    // placeControl with width 150, combo first, at (122, 16).
    EXPECT_EQ(chorus.control(2).combo->getBounds(), juce::Rectangle<int>(122, 30, 72, 14));
    EXPECT_EQ(chorus.control(2).amount->getBounds(), juce::Rectangle<int>(203, 28, 18, 18));
    EXPECT_EQ(chorus.control(2).value->getBounds(), juce::Rectangle<int>(230, 16, 42, 42));
    EXPECT_EQ(chorus.control(2).label->getBounds(), juce::Rectangle<int>(122, 46, 150, 20));
    EXPECT_EQ(findNamed<juce::Label>(chorus, "Spread Label")->getBounds(), juce::Rectangle<int>(269, 112, 50, 13));
    EXPECT_EQ(findBound<VKTLcdKnob>(chorus, 57)->getPosition(), juce::Point<int>(279, 82));
    EXPECT_EQ(findNamed<juce::Label>(chorus, "Type Label")->getPosition(), juce::Point<int>(172, 143));
    EXPECT_EQ(findBound<VKTLcdButton>(chorus, 330)->getPosition(), juce::Point<int>(314, 143));
    // The frame's side columns.
    EXPECT_EQ(chorus.getMargin(), 80);
    EXPECT_EQ(chorus.dryWetKnob().getBounds(), juce::Rectangle<int>(20, 50, 40, 40));
    EXPECT_EQ(chorus.bypassButton().getBounds(), juce::Rectangle<int>(10, 125, 60, 14));
    EXPECT_EQ(chorus.outputKnob().getBounds(), juce::Rectangle<int>(528, 50, 40, 40));

    // The delay page: rows at y 29 and 103, columns at 95, 178, 261, 344.
    // (the second row's knobs on their own line's ids: "Link" is off).
    juce::Component& delay = *panel.slotPanel(2).page(2);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(findBound<VKTLcdKnob>(delay, 190 + 3 * r)->getY(), 29 + 74 * r);
    EXPECT_EQ(findNamed<juce::Label>(delay, "Time1 Label")->getX(), 95);
    EXPECT_EQ(findBound<VKTLcdKnob>(delay, 191)->getX(), 178 + 17);
    EXPECT_EQ(findBound<VKTLcdKnob>(delay, 192)->getX(), 261 + 17);
    EXPECT_EQ(findNamed<juce::Label>(delay, "Damping Label")->getX(), 344);
    EXPECT_EQ(findBound<VKTLcdButton>(delay, 983)->getPosition(), juce::Point<int>(439, 128));
    EXPECT_EQ(findBound<VKTLcdButton>(delay, 984)->getPosition(), juce::Point<int>(439, 145));

    // The EQ page: the graph above the band panels.
    auto& eq = *dynamic_cast<VektariParamEqPanel*>(panel.slotPanel(0).page(3));
    EXPECT_EQ(eq.graph().getBounds(), juce::Rectangle<int>(90, 5, 408, 108));
    EXPECT_EQ(eq.graph().getColumnCount(), 352);
    EXPECT_EQ(eq.bandValues().getBounds(), juce::Rectangle<int>(90, 123, 408, 54));
    EXPECT_EQ(eq.bandModulations().getBounds(), juce::Rectangle<int>(90, 123, 408, 54));
    EXPECT_EQ(eq.controlsButton().getBounds(), juce::Rectangle<int>(508, 139, 50, 14));
    const int switchX[] = {0, 113, 226, 339};
    const int firstControl[] = {0, 2, 5, 8};
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(eq.bandValues().bandSwitch(b + 1).getBounds(), juce::Rectangle<int>(switchX[b], 0, 69, 15));
        EXPECT_EQ(eq.bandModulations().label(firstControl[b]).getBounds(),
                  juce::Rectangle<int>(switchX[b] - 10 * b, 0, 15, 15));
    }
    EXPECT_EQ(eq.bandValues().valueKnob(4).getBounds(), juce::Rectangle<int>(113 + 36 - 4, 36, 18, 18)); // band 2 Q
    EXPECT_EQ(eq.bandModulations().sourceCombo(7).getBounds(), juce::Rectangle<int>(206 + 18, 36, 60, 15));
    EXPECT_EQ(eq.bandModulations().amountKnob(9).getBounds(), juce::Rectangle<int>(309 + 81, 18, 18, 18));
}

TEST_F(EffectsTab, TheStoredPageChoosesTheSlot)
{
    struct Case {
        float page;
        int slot; // -1: none shown
        int code;
    };
    const Case cases[]
        = {{0.55f, -1, 5}, {0.65f, 0, 6}, {0.75f, 1, 7}, {0.85f, 2, 8}, {0.95f, 3, 9}, {1.0f, 3, 9}, {0.15f, -1, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        VektariMainEffectPanel& panel = open(c.page);
        VektariEffectSlotPanel* expected = c.slot >= 0 ? &panel.slotPanel(c.slot) : nullptr;
        EXPECT_EQ(panel.visibleSlotPanel(), expected);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(panel.slotPanel(i).isVisible(), i == c.slot) << i;
            EXPECT_EQ(panel.slotButton(i).getToggleState(), i == c.slot) << i;
        }
        EXPECT_EQ(panel.getCurrentPageCode(), c.code);
        closeEditor();
    }
    // A click on a slot button shows its slot; the editor stores it.
    VektariMainEffectPanel& panel = open(0.65f);
    window().click(panel.slotButton(3), {40, 7});
    EXPECT_EQ(panel.visibleSlotPanel(), &panel.slotPanel(3));
    EXPECT_FALSE(panel.slotPanel(0).isVisible());
    EXPECT_EQ(productEditor().mainLcd().getCurrentPageCode(), 9);
    closeEditor();
    EXPECT_EQ(filter().getDisplayPage(), plugin::displayPageValue(9));
}

// The slot that wrote the type shows it at once and hears nothing back; the
// tab's caption follows the value when it comes back.
TEST_F(EffectsTab, ARowWritesTheTypeAndTheCaptionFollowsItsEcho)
{
    VektariMainEffectPanel& panel = open(0.95f);
    VektariEffectSlotPanel& slot = panel.slotPanel(3);
    set(994, patchType(0));
    ASSERT_EQ(panel.slotButton(3).getButtonText(), "No Effect");
    EXPECT_EQ(slot.visiblePage(), nullptr);
    RecordingParameterListener heard(productEditor(), {994});

    window().click(slot.list(), rowCentre(2)); // "St. Delay"
    EXPECT_FLOAT_EQ(filter().getParameter(994), 0.5f);
    EXPECT_EQ(slot.visiblePage(), slot.page(2));
    EXPECT_EQ(slot.list().getSelectedRow(), 2);
    // Not yet back: the caption stays.
    EXPECT_EQ(panel.slotButton(3).getButtonText(), "No Effect");
    deliverPostedMessages();
    ASSERT_EQ(heard.calls().size(), 1u);
    EXPECT_EQ(panel.slotButton(3).getButtonText(), "St. Delay");
    EXPECT_EQ(panel.slotButton(3).getName(), "Multi Effect2");
    EXPECT_EQ(slot.visiblePage(), slot.page(2));
    EXPECT_TRUE(slot.page(2)->isVisible());
    EXPECT_EQ(slot.list().getSelectedRow(), 2);
    // The same row again writes nothing.
    window().click(slot.list(), rowCentre(2));
    deliverPostedMessages();
    EXPECT_EQ(heard.calls().size(), 1u);
    // A row outside the rows, or a name not in the table, changes nothing.
    slot.effectTypeChosen("");
    slot.effectTypeChosen("Chorus/Flanger");
    deliverPostedMessages();
    EXPECT_EQ(heard.calls().size(), 1u);
    // The other multi slot kept its own.
    EXPECT_NE(panel.slotButton(2).getButtonText(), "St. Delay");
}

TEST_F(EffectsTab, TypeValuesSelectCaptionRowAndPage)
{
    VektariMainEffectPanel& panel = open(0.75f);
    VektariEffectSlotPanel& post = panel.slotPanel(1);
    struct Case {
        int type;
        const char* caption;
    };
    const Case cases[] = {{5, "Ring Mod"}, {1, "Chorus/Flanger"}, {3, "Param EQ"}, {0, "No Effect"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        set(344, c.type == 5 ? 1.0f : programType(c.type));
        EXPECT_EQ(panel.slotButton(1).getButtonText(), c.caption);
        EXPECT_EQ(post.list().getSelectedRow(), c.type);
        EXPECT_EQ(post.visiblePage(), post.page(c.type));
        for (int t = 1; t <= 5; ++t)
            EXPECT_EQ(post.page(t)->isVisible(), t == c.type) << t;
    }
    // "No Effect" keeps the frame, titled with it.
    const juce::Image shot = render(post, "post no effect");
    const juce::Rectangle<int> title
        = boundsOfColour(shot.getClippedImage({170, 0, 100, 10}), VektariLookAndFeel::getInstance().greyColour, 40);
    EXPECT_GT(title.getWidth(), 30);

    // Bad values are held to the first or last type; the listeners of other
    // slots are not touched.
    panel.slotPanel(1).parameterChanged(344, 7.0f);
    EXPECT_EQ(post.visiblePage(), post.page(5));
    panel.parameterChanged(344, 7.0f);
    EXPECT_EQ(panel.slotButton(1).getButtonText(), "Ring Mod");
    panel.parameterChanged(344, -0.0f);
    EXPECT_EQ(panel.slotButton(1).getButtonText(), "No Effect");
    EXPECT_EQ(panel.slotButton(0).getName(), "Pre Effect");

    // A change on a slot not shown updates it without showing it.
    set(979, patchType(3));
    EXPECT_EQ(panel.slotButton(2).getButtonText(), "St. Fx Reverb");
    EXPECT_EQ(panel.slotPanel(2).visiblePage(), panel.slotPanel(2).page(3));
    EXPECT_FALSE(panel.slotPanel(2).isVisible());
    EXPECT_EQ(panel.visibleSlotPanel(), &post);
}

TEST_F(EffectsTab, TheDisplayedLayerChangesOnlyThePreAndPostSlots)
{
    VektariMainEffectPanel& panel = open(0.65f);
    set(249, programType(1));
    set(344, programType(4));
    set(979, patchType(2));
    set(994, patchType(4));
    set(plugin::GuiParamDisplayedLayer, 1.0f);
    set(249, programType(2)); // the lower layer's (610)
    set(344, programType(5));
    EXPECT_FLOAT_EQ(filter().getParameter(610), programType(2));
    const char* lower[] = {"Distortion", "Ring Mod", "St. Delay", "St. Phaser"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(panel.slotButton(i).getButtonText(), lower[i]) << i;
    EXPECT_EQ(panel.slotPanel(0).visiblePage(), panel.slotPanel(0).page(2));

    set(plugin::GuiParamDisplayedLayer, 0.0f);
    const char* upper[] = {"Chorus/Flanger", "Phaser", "St. Delay", "St. Phaser"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(panel.slotButton(i).getButtonText(), upper[i]) << i;
    EXPECT_EQ(panel.slotPanel(0).visiblePage(), panel.slotPanel(0).page(1));
    EXPECT_EQ(panel.slotPanel(0).list().getSelectedRow(), 1);
    EXPECT_EQ(panel.slotPanel(2).visiblePage(), panel.slotPanel(2).page(2));
}

TEST_F(EffectsTab, PagesBindTheirSlotsIds)
{
    VektariMainEffectPanel& panel = open(0.75f);
    VektariEffectSlotPanel& post = panel.slotPanel(1);
    // The post chorus: type 426, sync 425, spread 79; its frame 70, 91.
    VektariEffectPage& chorus = *post.page(1);
    EXPECT_NE(findBound<VKTLcdNumericalSwitch>(chorus, 426), nullptr);
    EXPECT_NE(findBound<VKTLcdButton>(chorus, 425), nullptr);
    EXPECT_NE(findBound<VKTLcdKnob>(chorus, 79), nullptr);
    // The post phaser (sources from 310): control 2 binds 75, 76 and 407.
    auto& phaser = *dynamic_cast<VektariEffectTemplatePanel*>(post.page(4));
    EXPECT_EQ(phaser.control(2).value->getParameterId(), 75);
    EXPECT_EQ(phaser.control(2).amount->getParameterId(), 76);
    EXPECT_EQ(phaser.control(2).combo->getParameterId(), 407);
    EXPECT_EQ(phaser.control(2).combo->getName(), "Sweep Amount Mod ComboBox");
    EXPECT_EQ(phaser.dryWetKnob().getParameterId(), 70);
    EXPECT_EQ(phaser.outputKnob().getParameterId(), 91);
    EXPECT_EQ(phaser.bypassButton().getParameterId(), 434);
    // The post EQ: band switches 430-433, band 1 F 71, control 9's source 404.
    auto& eq = *dynamic_cast<VektariParamEqPanel*>(post.page(3));
    for (int b = 1; b <= 4; ++b)
        EXPECT_EQ(eq.bandValues().bandSwitch(b).getParameterId(), 429 + b);
    EXPECT_EQ(eq.bandValues().valueKnob(0).getParameterId(), 71);
    EXPECT_EQ(eq.bandModulations().sourceCombo(9).getParameterId(), 404);
    EXPECT_EQ(eq.bandModulations().amountKnob(9).getParameterId(), 90);
    // Every id of every page lies in its slot's blocks.
    for (int s = 0; s < 4; ++s)
        for (int t = 1; t <= (s < 2 ? 5 : 4); ++t)
            for (juce::Component* w : boundWidgets(*panel.slotPanel(s).page(t))) {
                const int id = boundId(*w);
                const bool program = s < 2;
                const int slotIndex = s % 2;
                const bool inValue = program ? id >= 48 + 22 * slotIndex && id < 70 + 22 * slotIndex
                                             : id >= 189 + 11 * slotIndex && id < 200 + 11 * slotIndex;
                const bool inSelect = program ? id >= 249 + 95 * slotIndex && id < 344 + 95 * slotIndex
                                              : id >= 979 + 15 * slotIndex && id < 994 + 15 * slotIndex;
                EXPECT_TRUE(inValue || inSelect) << "slot " << s << " type " << t << " id " << id;
            }
    // Ten control records a page: an eleventh control is refused.
    VektariProgramEffectPage ring(&productEditor(), 0, plugin::ringModEffect());
    for (int k = 2; k < 10; ++k)
        EXPECT_EQ(ring.addControl(&productEditor(), "Extra " + juce::String(k)), k);
    EXPECT_EQ(ring.addControl(&productEditor(), "Eleventh"), -1);
    EXPECT_EQ(ring.getControlCount(), 10);
    EXPECT_EQ(ring.control(9).combo->getParameterId(), 329);
    // The patch reverb of slot 2 follows 201 and 202.
    auto& reverb = findKind<VektariFxReverbGraphComponent>(*panel.slotPanel(3).page(3));
    set(201, 0.0f);
    set(202, 1.0f);
    EXPECT_EQ(reverb.getSizeValue(), 0.0f);
    EXPECT_EQ(reverb.getDampingValue(), 1.0f);
}

TEST_F(EffectsTab, CombosSwitchesAndTheQualityGroupWriteTheirEncodings)
{
    VektariMainEffectPanel& panel = open(0.65f);
    VektariEffectSlotPanel& pre = panel.slotPanel(0);
    set(249, programType(4)); // phaser
    auto& phaser = *dynamic_cast<VektariEffectTemplatePanel*>(pre.page(4));
    // "Aftertouch", item 10 of 10.
    phaser.control(0).combo->setSelectedId(10, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(productEditor().getParameter(310), 0.95f);
    // The LFO shape: items by id, Sine 3, Square 2, Saw 1, Triangle 4.
    auto* shape = findNamed<VKTLcdComboBox>(phaser, "Lfo Shape Combo");
    ASSERT_NE(shape, nullptr);
    set(340, 0.9f);
    EXPECT_EQ(shape->getText(), "Triangle");
    set(340, 0.1f);
    EXPECT_EQ(shape->getText(), "Saw");
    shape->setSelectedId(3, juce::sendNotificationSync); // "Sine"
    EXPECT_FLOAT_EQ(productEditor().getParameter(340), 0.625f);

    set(249, programType(2)); // distortion
    VektariEffectPage& distortion = *pre.page(2);
    auto* low = findNamed<VKTLcdButton>(distortion, "Low Quality");
    auto* high = findNamed<VKTLcdButton>(distortion, "High Quality");
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    set(67, 0.3f);
    EXPECT_TRUE(low->getToggleState());
    EXPECT_FALSE(high->getToggleState());
    window().click(*high, {20, 6});
    EXPECT_FLOAT_EQ(productEditor().getParameter(67), 0.75f);
    deliverPostedMessages();
    EXPECT_TRUE(high->getToggleState());
    EXPECT_FALSE(low->getToggleState());
}

TEST_F(EffectsTab, TheDelaysLinkRebindsTheSecondRow)
{
    VektariMainEffectPanel& panel = open(0.95f);
    set(994, patchType(2));
    auto& delay = *dynamic_cast<VektariPatchEffectPage*>(panel.slotPanel(3).page(2));
    set(201, 0.2f);
    set(204, 0.7f);
    set(999, 1.0f);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(delayKnob(delay, 1, c).getParameterId(), 201 + c);
    EXPECT_NEAR(delayKnob(delay, 1, 0).getValue(), productEditor().getParameter(201), 0.0006); // read at once
    set(999, 0.0f);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(delayKnob(delay, 1, c).getParameterId(), 204 + c);
    EXPECT_NEAR(delayKnob(delay, 1, 0).getValue(), productEditor().getParameter(204), 0.0006);
    // Below 0.5, negative too, is off; from 0.5 on.
    delay.parameterChanged(999, 0.5f);
    EXPECT_EQ(delayKnob(delay, 1, 0).getParameterId(), 201);
    delay.parameterChanged(999, -0.4f);
    EXPECT_EQ(delayKnob(delay, 1, 0).getParameterId(), 204);
    // A page built while "Link" is on starts linked.
    set(999, 1.0f);
    VektariPatchEffectPage fresh(&productEditor(), 1, plugin::stereoDelayEffect());
    EXPECT_EQ(delayKnob(fresh, 1, 2).getParameterId(), 203);
    EXPECT_EQ(delayKnob(fresh, 0, 2).getParameterId(), 203);
}

TEST_F(EffectsTab, EqBandsSwitchTheirWidgetsAndHandles)
{
    VektariMainEffectPanel& panel = open(0.65f);
    set(249, programType(3));
    auto& eq = *dynamic_cast<VektariParamEqPanel*>(panel.slotPanel(0).page(3));
    ASSERT_TRUE(eq.isVisible());
    for (int id = 335; id <= 338; ++id)
        set(id, 1.0f);
    // The band switches read back 0.75 for on.
    EXPECT_FLOAT_EQ(productEditor().getParameter(336), 0.75f);
    set(336, 0.0f);
    for (int c = 0; c < 10; ++c) {
        const bool on = eqBandOfControl(c) != 2;
        EXPECT_EQ(eq.bandValues().valueKnob(c).isEnabled(), on) << c;
        EXPECT_EQ(eq.bandValues().label(c).isEnabled(), on) << c;
        EXPECT_EQ(eq.bandModulations().label(c).isEnabled(), on) << c;
        EXPECT_EQ(eq.bandModulations().sourceCombo(c).isEnabled(), on) << c;
        EXPECT_EQ(eq.bandModulations().amountKnob(c).isEnabled(), on) << c;
    }
    EXPECT_TRUE(eq.bandValues().bandSwitch(2).isEnabled());
    EXPECT_FALSE(eq.bandValues().bandSwitch(2).getToggleState());
    EXPECT_EQ(eq.bandValues().label(4).getName(), "Q2 Label");
    EXPECT_EQ(eq.bandValues().label(8).getName(), "F1 Label");

    // Bands that read back 0.75 keep their handles when the page is shown
    // again (a type change away and back refreshes it).
    set(249, programType(1));
    set(249, programType(3));
    const VektariEqualizerGraphComponent& graph = eq.graph();
    const int enabled[] = {1, 0, 1, 1};
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(graph.band(b).enabled, enabled[b]) << b;
    // A handle: band 1 at 2,250 Hz, 0 dB: x 284, top 44 of the graph.
    set(49, 0.45f);
    set(51, 0.5f);
    const juce::Image shot = render(eq, "eq page");
    const juce::Colour grey = VektariLookAndFeel::getInstance().greyColour;
    // (Above the flat curve at y 49, inside the handle's circle.)
    EXPECT_TRUE(isNear(juce::Colour(argbAt(shot, 90 + 284, 5 + 46)), grey, 8));
    // "Mods" shows the other sub-panel; a new page starts on "Controls".
    window().click(eq.modsButton(), {25, 7});
    EXPECT_TRUE(eq.bandModulations().isVisible());
    EXPECT_FALSE(eq.bandValues().isVisible());
    set(249, programType(1));
    set(249, programType(3));
    EXPECT_TRUE(eq.bandModulations().isVisible());
    VektariParamEqPanel fresh(&productEditor(), 0);
    EXPECT_TRUE(fresh.bandValues().isVisible());
    EXPECT_FALSE(fresh.bandModulations().isVisible());
    // Built while band 2 is off: disabled from the start.
    EXPECT_FALSE(fresh.bandModulations().amountKnob(3).isEnabled());
    EXPECT_FALSE(fresh.bandValues().valueKnob(2).isEnabled());
}

TEST_F(EffectsTab, TheEqGraphDrawsTheResponseAndTakesTheHandles)
{
    VektariMainEffectPanel& panel = open(0.65f);
    set(249, programType(3));
    auto& eq = *dynamic_cast<VektariParamEqPanel*>(panel.slotPanel(0).page(3));
    VektariEqualizerGraphComponent& graph = eq.graph();
    const juce::Colour grey = VektariLookAndFeel::getInstance().greyColour;
    // All bands off: the curve lies flat on the 0 dB line, y 49.
    for (int id = 335; id <= 338; ++id)
        set(id, 0.0f);
    juce::Image shot = render(graph, "flat");
    // The curve (2 pixels thick) covers rows 48 and 49; the 0 dB line alone
    // would only half cover them.
    for (int x : {40, 200, 380}) {
        EXPECT_EQ(graph.responseDb(graph.axes().frequencyOfColumn(x)), 0.0);
        EXPECT_TRUE(isNear(juce::Colour(argbAt(shot, x, 48)), grey, 8)) << x;
        EXPECT_TRUE(isNear(juce::Colour(argbAt(shot, x, 49)), grey, 8)) << x;
    }
    EXPECT_FALSE(isNear(juce::Colour(argbAt(shot, 200, 40)), grey, 60));

    // A low shelf at +20 dB (gain 1.0) lifts the low end to y(20) = 27.
    set(335, 1.0f);
    set(49, 0.4f); // 1 kHz
    set(51, 1.0f);
    EXPECT_NEAR(graph.responseDb(12.0), 20.0, 0.01);
    EXPECT_NEAR(graph.responseDb(20000.0), 0.0, 0.01);
    shot = render(graph, "low shelf");
    EXPECT_TRUE(isNear(juce::Colour(argbAt(shot, 40, 27)), grey, 8));
    EXPECT_TRUE(isNear(juce::Colour(argbAt(shot, 380, 49)), grey, 8));

    // The handle: x(1 kHz) = 245, top 0; a press grabs it within its box.
    const EqGraphAxes axes = graph.axes();
    EXPECT_EQ(axes.xOfFrequency(1000.0), 245);
    RecordingParameterListener heard(productEditor(), {49, 51, 57});
    struct Press {
        int x, y;
        int band;
    };
    const Press presses[] = {{245, 5, 0}, {256, 5, -1}, {245, 16, -1}, {235, 14, 0}};
    for (const Press& p : presses) {
        window().press(graph, {p.x, p.y});
        EXPECT_EQ(graph.getDraggedBand(), p.band) << p.x << "," << p.y;
        window().release(graph, {p.x, p.y});
    }
    // Dragging with nothing grabbed writes nothing.
    window().press(graph, {100, 100});
    window().dragTo(graph, {120, 60}, 3);
    window().release(graph, {120, 60});
    deliverPostedMessages();
    EXPECT_TRUE(heard.calls().empty());
    // A drag writes frequency then gain, plain sets, and the curve follows.
    window().press(graph, {245, 5});
    window().dragTo(graph, {35 + 33 * 5, 5 + 89 / 2}, 2); // 384 Hz, gain 0.5
    window().release(graph, {35 + 33 * 5, 5 + 89 / 2});
    deliverPostedMessages();
    ASSERT_GE(heard.calls().size(), 2u);
    const auto calls = heard.calls();
    EXPECT_EQ(calls[calls.size() - 2].id, 49);
    EXPECT_EQ(calls.back().id, 51);
    EXPECT_NEAR(eqFrequencyHz(graph.band(0).frequency), 384.0, 4.0);
    EXPECT_NEAR(graph.band(0).gain, 0.5f, 0.02f);

    // Too small to draw: nothing drawn, nothing grabbed.
    graph.setSize(45, 19);
    EXPECT_EQ(graph.getColumnCount(), 0);
    shot = render(graph, "too small");
    EXPECT_TRUE(boundsOfColour(shot, grey, 40).isEmpty());
}

TEST_F(EffectsTab, TheDistortionAndReverbGraphsFollowTheirValues)
{
    VektariMainEffectPanel& panel = open(0.65f);
    set(249, programType(2));
    auto& curve = findKind<VektariDistortionGraphComponent>(*panel.slotPanel(0).page(2));
    EXPECT_EQ(curve.getBounds(), juce::Rectangle<int>(314, 13, 150, 150));
    const juce::Colour grey = VektariLookAndFeel::getInstance().greyColour;
    // The rows of column x where the curve is drawn.
    const auto curveRows = [&grey](const juce::Image& image, int x) {
        juce::Range<int> rows;
        for (int y = 0; y < image.getHeight(); ++y)
            if (isNear(juce::Colour(argbAt(image, x, y)), grey, 40))
                rows = rows.isEmpty() ? juce::Range<int>(y, y + 1) : rows.getUnionWith(juce::Range<int>(y, y + 1));
        return rows;
    };
    set(49, 0.0f);
    juce::Image shot = render(curve, "drive 0");
    // Column 10 of the plot (x 24): y 115 at drive 0 (factor 1), 135 at
    // drive 1 (factor 6).
    EXPECT_TRUE(curveRows(shot, 24).expanded(1).contains(distortionCurveY(10, 136, 136, 1.0)));
    EXPECT_EQ(distortionCurveY(10, 136, 136, 1.0), 115);
    const juce::Image before = shot;
    set(53, 0.77f); // repaints, changes nothing
    shot = render(curve, "after 53");
    int differing = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 150; ++x)
            differing += argbAt(shot, x, y) != argbAt(before, x, y);
    EXPECT_EQ(differing, 0);
    set(49, 1.0f);
    EXPECT_EQ(curve.getDriveValue(), productEditor().getParameter(49));
    shot = render(curve, "drive 1");
    EXPECT_TRUE(curveRows(shot, 24).expanded(1).contains(135));
    EXPECT_FALSE(curveRows(shot, 24).contains(115));

    VektariMainEffectPanel& same = productEditor().mainLcd().effectsTab();
    set(979, patchType(3));
    auto& reverb = findKind<VektariFxReverbGraphComponent>(*same.slotPanel(2).page(3));
    EXPECT_EQ(reverb.getBounds(), juce::Rectangle<int>(358, 13, 150, 150));
    set(190, 0.0f);
    set(191, 0.0f);
    shot = render(reverb, "size 0");
    // The front face's left edge at x 37, nothing filled inside.
    EXPECT_GT(juce::Colour(argbAt(shot, 37, 80)).getAlpha(), 60);
    EXPECT_EQ(juce::Colour(argbAt(shot, 30, 80)).getAlpha(), 0);
    EXPECT_EQ(juce::Colour(argbAt(shot, 70, 90)).getAlpha(), 0);
    set(191, 1.0f);
    shot = render(reverb, "damping 1");
    EXPECT_GT(juce::Colour(argbAt(shot, 70, 90)).getAlpha(), 100);
}

// After a type change every control of the page shows its id's value,
// also when the -1 read-back notices of the other ids arrive after the
// type (the processor's mailbox hands over values from other threads in id
// order).
VK_THREAD_TEST_F(EffectsTab, AfterATypeChangeEveryControlShowsItsValue)
{
    VektariMainEffectPanel& panel = open(0.65f);
    gui::VektariAudioFilterEditor& e = productEditor();
    for (int round = 0; round < 2; ++round) {
        const bool otherThread = round == 1;
        for (int t : {1, 2, 3, 4, 5, 0, 4}) {
            SCOPED_TRACE(testing::Message() << "type " << t << (otherThread ? " from another thread" : ""));
            if (otherThread) {
                std::thread host([&] { filter().setParameter(249, programType(t)); });
                host.join();
                filter().idleWork();
                deliverPostedMessages();
            } else {
                set(249, programType(t));
            }
            VektariEffectSlotPanel& pre = panel.slotPanel(0);
            ASSERT_EQ(pre.visiblePage(), pre.page(t));
            if (t == 0)
                continue;
            for (juce::Component* w : boundWidgets(*pre.page(t)))
                EXPECT_TRUE(showsItsValue(*w, e));
        }
    }
}

class EffectsTabSound : public EffectsTab {
protected:
    EffectsTabSound()
        : EffectsTab(44100.0)
    {}
};

// "St. Delay" chosen for Multi Effect1 in its list: a short note comes back
// after the delay's default time.
TEST_F(EffectsTabSound, ChoosingTheDelayEchoesANote)
{
    VektariMainEffectPanel& panel = open(0.85f);
    VektariEffectSlotPanel& multi = panel.slotPanel(2);
    window().click(multi.list(), rowCentre(2));
    deliverPostedMessages();
    ASSERT_EQ(multi.visiblePage(), multi.page(2));
    ASSERT_EQ(panel.slotButton(2).getButtonText(), "St. Delay");

    std::vector<float> out;
    juce::MidiBuffer on;
    on.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
    processor().process(on, &out);
    const int noteBlocks = static_cast<int>(std::ceil(0.05 * 44100.0 / factory::HeadlessProcessor::kBlockSize));
    processor().run(noteBlocks - 1, &out);
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
    processor().process(off, &out);
    processor().run(static_cast<int>(1.2 * 44100.0 / factory::HeadlessProcessor::kBlockSize), &out);
    ASSERT_GT(out.size(), 47000u);

    const size_t noteLength = 12000;
    const auto peak = [&out](size_t from, size_t to) {
        float p = 0.0f;
        for (size_t i = from; i < to; ++i)
            p = std::max(p, std::abs(out[i]));
        return p;
    };
    ASSERT_GT(peak(0, noteLength), 0.01f);
    ASSERT_LT(peak(noteLength, 30000), 0.01f * peak(0, noteLength));
    size_t best = 0;
    double bestScore = -1.0;
    for (size_t lag = 33000; lag <= 35000; ++lag) {
        double c = 0.0;
        for (size_t i = 0; i < noteLength; ++i)
            c += static_cast<double>(out[i]) * out[i + lag];
        if (c > bestScore) {
            bestScore = c;
            best = lag;
        }
    }
    EXPECT_NEAR(static_cast<double>(best), 33997.0, 3.0);
    EXPECT_GT(peak(33000, 46000), 0.1f * peak(0, noteLength));
}

// A drag on the pre chorus's "Rate" knob with the lower layer shown reaches
// the host on the lower layer's index (the upper one's is checked through
// the built plug-in in the test host's editor mode).
TEST_F(EffectsTab, ARateDragOnTheLowerLayerReachesTheHostOnItsIndex)
{
    VektariMainEffectPanel& panel = open(0.65f);
    set(plugin::GuiParamDisplayedLayer, 1.0f);
    set(249, programType(1));
    auto& chorus = *dynamic_cast<VektariEffectTemplatePanel*>(panel.slotPanel(0).page(1));
    RecordingProcessorListener host(filter());
    VKTLcdKnob& rate = *chorus.control(2).value;
    window().press(rate, {21, 21});
    window().dragTo(rate, {21, 1}, 4);
    window().release(rate, {21, 1});
    const auto calls = host.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), (RecordingProcessorListener::Call{RecordingProcessorListener::Call::Begin, 145, 0.0f}));
    EXPECT_EQ(calls.back().kind, RecordingProcessorListener::Call::End);
    EXPECT_EQ(calls.back().index, 145);
    for (const auto& c : calls)
        EXPECT_EQ(c.index, 145);
}

} // namespace
} // namespace vk::test
