// The front panel on the real editor and processor: every child in its
// place and order, the LED rows, the memories on the preferred-preset list,
// the keyboard through the MIDI manager, the split marker, the small LCD,
// and project export and import through scripted prompts in the test's own
// data folder. Snapshots of the whole editor, closed and open, are kept for
// review in shots/front-panel/.
#include "tests/gui/support/EditorFixture.h"
#include "tests/gui/support/RecordingProcessorListener.h"
#include "tests/gui/support/ScriptedPrompts.h"
#include "tests/support/ZlibData.h"

#include "platform/Clock.h"
#include "presets/VektariMultiFilterManager.h"
#include "gui/layout/FrontPanelLayout.h"
#include "gui/editor/VektariControlPanel.h"
#include "gui/editor/VektariExportPanel.h"
#include "gui/editor/VektariKeyboard.h"
#include "gui/editor/VektariSmallLcd.h"
#include "gui/kit/MVSliderControl.h"
#include "gui/kit/VKTIndicators.h"
#include "plugin/parameters/ParameterIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <typeinfo>
#include <vector>

namespace vk::test {
namespace {

// The ids of the two parameters most of these tests drive. 972 holds a note as note / 128 + 1/256,
// the middle of that note's step. Note 60 is 0.46875 + 0.00390625 = 0.47265625.
constexpr int kPlayMode = 971;
constexpr int kSplitKey = 972;
constexpr int kLayer = plugin::GuiParamDisplayedLayer;
// The three play modes share 0..1 equally, and these are the middles of their thirds, (i + 0.5) /
// 3, so rounding cannot push a value into the next mode. The same rule gives 0.66 x 3 = 1.98,
// still position 1, and 0.67 x 3 = 2.01, position 2.
constexpr float kWhole = 1.0f / 6.0f;
constexpr float kDual = 0.5f;
constexpr float kSplit = 5.0f / 6.0f;

// Fixture for tests that click on the real panel and then read the processor, the presets or the
// drawn pixels. The editor opens with the first call of ed() or of a helper that uses it, so
// presets and pages that must exist beforehand are prepared before that call. Nothing posted is
// seen until deliverPostedMessages() runs, and the helpers below do this where they say so.
class FrontPanelTest : public EditorFixture {
protected:
    // What the processor posted at start-up (the start-up patch's selection)
    // is delivered before the editor opens.
    FrontPanelTest() { deliverPostedMessages(); }
    // The editor was given references to the clock and the prompts below. Members of this class
    // are destroyed before the base class's destructor runs, so the editor has to be closed here,
    // while both still exist.
    ~FrontPanelTest() override { closeEditor(); }

    // Used for the first opening and for each later access. After closeEditor() the next call
    // opens a new editor on the same processor, clock and prompts.
    gui::VektariAudioFilterEditor& ed() { return productEditor(clock, prompts); }
    gui::VektariControlPanel& panel() { return ed().controlPanel(); }
    presets::VektariMultiFilterManager& patches() { return *filter().getPatchFilterManager(); }

    // An editor set, delivered as the processor's echo.
    // (Twice: what the echo's listeners post in turn, such as the patch's
    // "Mode", arrives too.)
    void set(int id, float value)
    {
        // The set goes through the editor's own entry point, so an id of a layer block means the
        // displayed layer's slot. With the upper layer shown, 12 is the upper layer's.
        ed().setParameter(ParameterGesture::Set, id, value);
        deliverPostedMessages();
        deliverPostedMessages();
    }

    // The panel's LED button at (x, 198).
    juce::Button* ledAt(int x)
    {
        // Most LEDs in the rows carry no parameter id of their own, so the position is the only
        // way to find one. The first button whose left edge is exactly x is taken.
        for (juce::Component* c : panel().getChildren())
            if (c->getX() == x && c->getY() == gui::kLedRowY)
                if (auto* b = dynamic_cast<juce::Button*>(c))
                    return b;
        // No button starts at this x. The tests use the result without checking it, so x has to be
        // one of the left edges listed in expectedChildren().
        return nullptr;
    }
    // In the panel's coordinates, for clicks sent to the panel instead of the LED. Half of the 16
    // x 26 LED is (8, 13), so the LED at 384 is clicked at (392, 211).
    juce::Point<int> ledCentre(int x) { return {x + 8, gui::kLedRowY + 13}; }

    // The on-screen keyboard's notes that one audio block takes (on: true).
    std::vector<std::pair<int, bool>> keyboardNotes()
    {
        // An empty block is enough to make the MIDI manager take what the on-screen keyboard has
        // queued. Each call therefore returns what was played since the previous block, and a
        // second call with no playing in between returns nothing.
        processor().process();
        std::vector<std::pair<int, bool>> notes;
        // The block's order is kept, because the tests check that a note's off comes before the
        // next note's on. Events that are neither note on nor note off are left out.
        for (const auto event : filter().getMidiManager().blockEvents()) {
            const juce::MidiMessage m = event.getMessage();
            if (m.isNoteOnOrOff())
                notes.emplace_back(m.getNoteNumber(), m.isNoteOn());
        }
        return notes;
    }
    // Host MIDI through one block, and its key states to the listeners.
    void playFromMidi(const std::vector<juce::MidiMessage>& messages)
    {
        // All messages go in at sample 0. A MidiBuffer keeps events of equal position in the order
        // they were added, so the list's order is the playing order.
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent(m, 0);
        processor().process(midi);
        // Processing alone does not reach the keyboard display. The key states wait in the MIDI
        // manager until this call, after which the tests can read frames and states directly.
        filter().getMidiManager().deliverDisplayEvents();
    }

    // A user patch made from the default sound, saved and selected.
    presets::MorvanePreset* newPatch(const juce::String& name, const juce::String& project = {})
    {
        // May return null. The null is handed on, so a test that goes on to use the patch asserts
        // on it first.
        presets::MorvanePreset* patch = patches().saveAsNewPreset(name);
        // The project is set after the patch has been saved, so the header is saved a second time
        // to bring the attribute into the stored patch. Export and import find patches by this
        // attribute.
        if (patch != nullptr && project.isNotEmpty()) {
            patch->setAttribute("Project", project, true);
            patches().saveHeader(patch);
        }
        deliverPostedMessages();
        return patch;
    }
    juce::String currentPatchId() { return patches().getCurrentPreset()->getId(); }
    // The lit memories in rising order, so a comparison with an array such as (0, 9) needs no
    // sorting.
    juce::Array<int> litMemories()
    {
        juce::Array<int> lit;
        for (int m = 0; m < gui::VektariControlPanel::kMemoryCount; ++m)
            if (panel().memoryButton(m).getToggleState())
                lit.add(m);
        return lit;
    }

    // Both are lent to the editor by reference and must outlive it, which the destructor above
    // sees to.
    platform::FakeMillisecondClock clock;
    ScriptedPrompts prompts;
};

// ---- Placement -----------------------------------------------------------------------

struct Row {
    // Compared with the run-time type's name, and also the key that finds the control's width and
    // height in kSizes.
    const char* className;
    int id;
    int x;
    int y;
};

// The 65 single-id controls, in the order the panel adds them.
const Row kRows[] = {
    {"VKTLeftKnob", 184, 4, 108},          {"VKTLeftKnob", 185, 42, 108},        {"VKTLeftKnob", 187, 4, 193},
    {"VKTLeftKnob", 188, 42, 193},         {"VKTLeftSlider", 0, 130, 103},       {"VKTLeftSlider", 1, 146, 103},
    {"VKTLeft4PosKnob", 211, 163, 108},    {"VKTOrangeLedButton", 212, 80, 198}, {"VKTLfoLed", 1013, 127, 55},
    {"VKTLfoLed", 1012, 135, 55},          {"VKTLeftSlider", 6, 206, 103},       {"VKTLeftSlider", 7, 222, 103},
    {"VKTSwitch3Pos", 216, 246, 114},      {"VKTLeftSlider", 8, 265, 103},       {"VKTSwitch3Pos", 217, 289, 114},
    {"VKTLeftSlider", 9, 308, 103},        {"VKTMiddle4PosKnob", 2, 327, 108},   {"VKTMiddle4PosKnob", 213, 365, 108},
    {"VKTLeftSwitch2Pos", 5, 408, 115},    {"VKTLeftSwitch2Pos", 215, 428, 115}, {"VKTMiddleKnob", 3, 442, 108},
    {"VKTMiddleKnob", 4, 480, 108},        {"VKTMiddle4PosKnob", 214, 519, 108}, {"VKTMiddleKnob", 10, 558, 108},
    {"VKTMiddleSlider", 11, 600, 103},     {"VKTMiddleSlider", 12, 629, 103},    {"VKTMiddleSlider", 13, 645, 103},
    {"VKTRightSwitch2Pos", 14, 666, 110},  {"VKTMiddleSlider", 16, 683, 103},    {"VKTRightSwitch2Pos", 15, 705, 110},
    {"VKTMiddleSlider", 17, 722, 103},     {"VKTMiddleSlider", 18, 737, 103},    {"VKTMiddleSlider", 19, 763, 103},
    {"VKTMiddleSlider", 20, 779, 103},     {"VKTRightSlider", 21, 810, 103},     {"VKTRightSlider", 22, 826, 103},
    {"VKTRightSlider", 23, 842, 103},      {"VKTRightSlider", 24, 857, 103},     {"VKTRightSwitch2Pos", 218, 879, 110},
    {"VKTRightSwitch2Pos", 219, 897, 110}, {"VKTRightSlider", 25, 915, 103},     {"VKTRightSlider", 26, 931, 103},
    {"VKTRightSlider", 27, 947, 103},      {"VKTRightSlider", 28, 963, 103},     {"VKTRightSwitch2Pos", 220, 984, 110},
    {"VKTLeftSlider", 186, 83, 103},       {"VKTLeftSwitch2Pos", 233, 108, 115}, {"VKTGreen2LedButton", 235, 326, 198},
    {"VKTGreen2LedButton", 234, 344, 198}, {"VKTRedLedButton", 1011, 953, 198},  {"VKTGreen2LedButton", 1017, 980, 198},
    {"VKTFlatKnob", 246, 83, 282},         {"VKTFlatKnob", 248, 123, 282},       {"VKTLeftSwitch2Pos", 236, 14, 292},
    {"VKTLeftSwitch2Pos", 237, 28, 292},   {"VKTLeftSwitch2Pos", 239, 42, 292},  {"VKTLeftSwitch2Pos", 241, 61, 292},
    {"VKTLeftSwitch2Pos", 243, 80, 292},   {"VKTLeftSlider", 238, 19, 333},      {"VKTLeftSlider", 240, 38, 333},
    {"VKTLeftSlider", 242, 58, 333},       {"VKTLeftSlider", 244, 77, 333},      {"VKTSwitch3Pos", 247, 146, 324},
    {"VKTLfoButton", 245, 96, 329},        {"VKTWheelKnob", 978, 100, 368},
};

// Width and height by class, since controls of one class share one size. A class used in kRows but
// absent here makes at() throw while the expected list is built.
const std::map<juce::String, std::pair<int, int>> kSizes = {
    {"VKTLeftKnob", {48, 37}},       {"VKTMiddleKnob", {48, 37}},      {"VKTFlatKnob", {59, 51}},
    {"VKTWheelKnob", {72, 33}},      {"VKTLeft4PosKnob", {48, 37}},    {"VKTMiddle4PosKnob", {48, 37}},
    {"VKTLeftSlider", {25, 50}},     {"VKTMiddleSlider", {25, 50}},    {"VKTRightSlider", {25, 50}},
    {"VKTLeftSwitch2Pos", {18, 31}}, {"VKTRightSwitch2Pos", {21, 32}}, {"VKTSwitch3Pos", {18, 31}},
    {"VKTBlueLedButton", {16, 26}},  {"VKTGreen2LedButton", {16, 26}}, {"VKTOrangeLedButton", {16, 26}},
    {"VKTRedLedButton", {16, 26}},   {"VKTWhiteLedButton", {16, 26}},  {"VKTYellowLedButton", {16, 26}},
    {"VKTLfoButton", {36, 18}},      {"VKTLfoLed", {12, 13}},
};

// The id a child is bound to, read through whichever of the three control families it belongs to.
// The families are tried in turn because the panel's children have no common interface for it.
int boundIdOf(juce::Component& c)
{
    if (auto* slider = dynamic_cast<gui::MVSliderControl*>(&c))
        return slider->getParameterId();
    if (auto* button = dynamic_cast<gui::MVImageButton*>(&c))
        return button->getParameterId();
    if (auto* led = dynamic_cast<gui::VKTLfoLed*>(&c))
        return led->getParameterId();
    // The keyboard, the split marker and the small LCD belong to none of the families and end
    // here. The expected list uses the same -1 for the LEDs of a group, which are not bound one by
    // one.
    return -1;
}

// One child as the panel should hold it. The place in the list matters as much as the fields,
// since it is compared index by index.
struct Expected {
    juce::String className;
    int id;
    juce::Rectangle<int> bounds;
};

// Builds the panel's 103 children in the order they are added: 47 controls, 12 LEDs, 2 controls, 3
// play mode and 2 layer LEDs, 16 memories, 2 import and export buttons, 16 controls and 3 larger
// components. A new child has to be entered at the place where the panel adds it, or every later
// entry is compared with the wrong child.
std::vector<Expected> expectedChildren()
{
    std::vector<Expected> out;
    const auto control = [&](const Row& r) {
        const auto size = kSizes.at(r.className);
        out.push_back({r.className, r.id, {r.x, r.y, size.first, size.second}});
    };
    // LEDs of groups and plain LED buttons, all on the same row and of one size. Their id is -1
    // because no single LED holds the parameter.
    const auto leds = [&](const char* className, std::initializer_list<int> xs) {
        for (int x : xs)
            out.push_back({className, -1, {x, 198, 16, 26}});
    };
    // Rows are counted from 1 here and in the last loop, hence the - 1. The table is used in three
    // runs, 1 to 47, 48 and 49, then 50 to 65, with the LED groups between them.
    for (int row = 1; row <= 47; ++row)
        control(kRows[row - 1]);
    leds("VKTOrangeLedButton", {104, 121, 139, 157}); // 975
    // Four LEDs for a parameter of five positions: the first position lights none. The next row,
    // for 973, has the same shape, while 975 above has four positions for its four LEDs.
    leds("VKTYellowLedButton", {178, 195, 212, 229}); // 974
    leds("VKTWhiteLedButton", {253, 270, 288, 305}); // 973
    control(kRows[47]);
    control(kRows[48]);
    // Listed by position in the parameter, not from left to right: 402 is position 0, 368 is 1 and
    // 384 is 2. The layer pair below is also reversed, with the upper layer at 443 and the lower
    // at 426.
    leds("VKTBlueLedButton", {402, 368, 384}); // 971
    leds("VKTBlueLedButton", {443, 426}); // 1016
    // The 16 memories, in two blocks with a pitch of 17: 0 to 7 at 593 to 712, and 8 to 15 at 739
    // to 858. The colour changes at 8 and again at 12, so memory 12 is orange at 739 + 17 x 4 =
    // 807.
    for (int i = 0; i < 16; ++i)
        leds(i < 8    ? "VKTWhiteLedButton"
             : i < 12 ? "VKTYellowLedButton"
                      : "VKTOrangeLedButton",
             {i < 8 ? 593 + 17 * i : 739 + 17 * (i - 8)});
    leds("VKTBlueLedButton", {889, 916}); // import, export
    for (int row = 50; row <= 65; ++row)
        control(kRows[row - 1]);
    // Added last, so they lie in front. The marker's strip comes after the keyboard and covers its
    // top edge: it reaches from y 259 to 289 while the keys begin at 272.
    out.push_back({"VektariKeyboard", -1, {176, 272, 793, 138}});
    out.push_back({"VektariMoveSplitComponent", -1, {170, 259, 805, 30}});
    out.push_back({"VektariSmallLcd", -1, {476, 185, 98, 44}});
    return out;
}

// Pins the panel's layout completely: number, order, class, bound id and bounds of the children.
// Child order is also drawing order and decides who gets the mouse where two children overlap, so
// a change of order is more than cosmetic.
TEST_F(FrontPanelTest, EveryChildInItsPlaceClassAndOrder)
{
    gui::VektariControlPanel& p = panel();
    EXPECT_EQ(p.getBounds(), juce::Rectangle<int>(0, 64, 1014, 418));
    const std::vector<Expected> expected = expectedChildren();
    // Stops the test on a different count, since the loop below indexes the expected list by the
    // panel's own child count.
    ASSERT_EQ(p.getNumChildComponents(), static_cast<int>(expected.size()));
    for (int i = 0; i < p.getNumChildComponents(); ++i) {
        juce::Component& c = *p.getChildComponent(i);
        const Expected& e = expected[static_cast<size_t>(i)];
        SCOPED_TRACE(juce::String(i) + " " + e.className + " " + juce::String(e.id));
        // type_info names differ between compilers and may be decorated, so the class name is only
        // looked for inside them. The reference makes typeid give the run-time class.
        EXPECT_TRUE(juce::String(typeid(c).name()).contains(e.className)) << typeid(c).name();
        EXPECT_EQ(boundIdOf(c), e.id);
        EXPECT_EQ(c.getBounds(), e.bounds);
    }
    // The LED rows work as their groups: a click on the last LED of each
    // row writes its position (i + 0.5) / N.
    struct Group {
        // The group's parameter, the left edge of its last LED, and the value a click on that LED
        // should write.
        int id;
        int x;
        float value;
    };
    // N counts the positions and not the LEDs. 975 has four, so its last LED writes 3.5 / 4 =
    // 0.875. 974 and 973 have a fifth position without an LED, so their last LEDs write 4.5 / 5 =
    // 0.9.
    for (const Group& g : {Group{975, 157, 3.5f / 4}, {974, 229, 4.5f / 5}, {973, 305, 4.5f / 5}}) {
        window().click(*ledAt(g.x), {8, 13});
        deliverPostedMessages();
        EXPECT_NEAR(filter().getParameter(g.id), g.value, 1e-3) << g.id;
    }
}

// Follows the LED rows in both directions: a value set from outside lights the right LED, and a
// click on an LED reaches the parameter, the patch's "Mode", the split marker, the small LCD and
// the displayed layer.
TEST_F(FrontPanelTest, LedRowsFollowAndSetTheirParameters)
{
    const int yellow[] = {178, 195, 212, 229};
    const auto litYellow = [&] {
        std::vector<int> lit;
        for (int x : yellow)
            if (ledAt(x)->getToggleState())
                lit.push_back(x);
        return lit;
    };
    set(974, 0.1f);
    // 0.1 x 5 = 0.5 is position 0, the one without an LED.
    EXPECT_EQ(litYellow(), std::vector<int>{});
    set(974, 0.5f);
    // 0.5 x 5 = 2.5 is position 2. Position 1 belongs to the first LED at 178, so the second one
    // at 195 is lit.
    EXPECT_EQ(litYellow(), std::vector<int>{195});
    // What the snapshot shows: the lit LED's pixels are its "on" picture's.
    const juce::Image shot = render(panel(), "arp mode 0.5");
    const auto* on = dynamic_cast<gui::MVImageButton*>(ledAt(195));
    const auto* off = dynamic_cast<gui::MVImageButton*>(ledAt(178));
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    // The same spot of two LEDs of one class, one lit and one not. A toggle state that changed
    // without a change of picture would fail here.
    EXPECT_NE(argbAt(shot, 195 + 8, 198 + 9), argbAt(shot, 178 + 8, 198 + 9));

    set(kPlayMode, 0.1f);
    // 0.1 x 3 = 0.3 is position 0, "Whole", whose LED is the rightmost of the three.
    EXPECT_TRUE(ledAt(402)->getToggleState());
    EXPECT_FALSE(ledAt(368)->getToggleState());
    EXPECT_FALSE(panel().splitMarker().isVisible());
    EXPECT_FALSE(panel().smallLcd().lower().isVisible()); // "Whole"

    // The click goes to the panel at the LED's place, so it also proves that no other child lies
    // in front of the LED there.
    window().click(panel(), ledCentre(384));
    deliverPostedMessages();
    EXPECT_NEAR(filter().getParameter(kPlayMode), 5.0f / 6.0f, 1e-3);
    EXPECT_TRUE(ledAt(384)->getToggleState());
    EXPECT_FALSE(ledAt(402)->getToggleState());
    juce::StringArray modes;
    patches().getCurrentPreset()->getAttributeValues("Mode", modes);
    EXPECT_EQ(modes, juce::StringArray("Split"));
    EXPECT_TRUE(panel().splitMarker().isVisible());
    EXPECT_TRUE(panel().smallLcd().lower().isVisible());

    // The lower layer: the editor shows it and refreshes 1016 and every view
    // id of a layer (465 dispatches).
    struct Counter final : MVParameterListener {
        // Counts dispatches over all ids at once. Which ids arrive, and in what order, is not
        // looked at here.
        int calls = 0;
        void parameterChanged(int, float) override { ++calls; }
    } counter;
    for (int id = 0; id <= gui::MorvaneAudioFilterEditor::kLastBusId; ++id)
        ed().addParameterListener(id, &counter);
    window().click(panel(), ledCentre(426));
    // Checked before any posted message is delivered, so these calls came from within the click.
    // The number is 1016 itself plus the three layer blocks of 92, 11 and 361 ids: 1 + 464.
    EXPECT_EQ(counter.calls, 465);
    // The counter is a local object and the editor stays open past the end of this test, so each
    // registration has to be taken back first.
    for (int id = 0; id <= gui::MorvaneAudioFilterEditor::kLastBusId; ++id)
        ed().removeParameterListener(id, &counter);
    EXPECT_EQ(ed().getDisplayedLayer(), 1);
    EXPECT_TRUE(ledAt(426)->getToggleState());
    EXPECT_FALSE(ledAt(443)->getToggleState());
    EXPECT_TRUE(panel().smallLcd().lower().getToggleState());
}

// ---- Memories ------------------------------------------------------------------------

TEST_F(FrontPanelTest, MemoriesStoreRecallAndLight)
{
    // Before the editor opens: a patch in slot 0, selected; its message is
    // delivered before the panel listens.
    presets::MorvanePreset* a = newPatch("Memory A");
    ASSERT_NE(a, nullptr);
    presets::MorvanePresetManager& manager = *patches().getManager();
    // Slot 0 is filled through the list itself, without a click, so the test can see the panel
    // light a memory that was stored before it existed.
    ASSERT_TRUE(manager.getPreferred().setPreferred(0, a->getId()));
    ed();
    deliverPostedMessages();
    // Array<int>(0) is an array with the single element 0, memory 0, and not an empty one. The
    // checks for nothing lit use isEmpty() instead.
    EXPECT_EQ(litMemories(), juce::Array<int>(0)); // the current patch's memory, lit at once

    // Shift + memory 9 stores the current patch there: the file is rewritten
    // at once and the LEDs light where the patch is.
    window().click(panel().memoryButton(9), {8, 13}, juce::ModifierKeys::shiftModifier);
    const juce::File file = manager.getPreferred().getFile();
    // A second list object that reads the file again. The panel's own list would show the new
    // entry even if nothing had been written.
    presets::MorvanePreferedPresetManager reread(1, file.getParentDirectory());
    EXPECT_EQ(reread.getPreferred(9), a->getId());
    EXPECT_EQ(litMemories(), juce::Array<int>(0, 9));

    // Another patch: nothing lit; a plain click on 9 brings A back.
    presets::MorvanePreset* b = newPatch("Memory B");
    ASSERT_NE(b, nullptr);
    // A new patch is selected as it is made, and B is in no slot yet.
    EXPECT_TRUE(litMemories().isEmpty());
    window().click(panel().memoryButton(9), {8, 13});
    deliverPostedMessages();
    EXPECT_EQ(currentPatchId(), a->getId());
    EXPECT_EQ(litMemories(), juce::Array<int>(0, 9));
    // A plain click only recalls. The slot still names A on disk, though B was the current patch
    // when it was clicked.
    EXPECT_EQ(presets::MorvanePreferedPresetManager(1, file.getParentDirectory()).getPreferred(9), a->getId());

    // An empty slot selects the default patch.
    window().click(panel().memoryButton(5), {8, 13});
    deliverPostedMessages();
    EXPECT_EQ(currentPatchId(), "Default");
    EXPECT_TRUE(litMemories().isEmpty());

    // B in 14, then A's two slots light together when A comes back from 0.
    patches().selectPreset(b, false);
    deliverPostedMessages();
    window().click(panel().memoryButton(14), {8, 13}, juce::ModifierKeys::shiftModifier);
    // Only B's slot is lit: storing moves the light to where the current patch is, and A's two
    // slots stay dark although they are still filled.
    EXPECT_EQ(litMemories(), juce::Array<int>(14));
    window().click(panel().memoryButton(0), {8, 13});
    deliverPostedMessages();
    EXPECT_EQ(currentPatchId(), a->getId());
    EXPECT_EQ(litMemories(), juce::Array<int>(0, 9));
    // A click never latches a memory LED by itself.
    window().click(panel().memoryButton(3), {8, 13});
    deliverPostedMessages();
    // Slot 3 is empty, so this click selected the default patch as well. The LED shows whether the
    // current patch is stored there and not that the button was pressed.
    EXPECT_FALSE(panel().memoryButton(3).getToggleState());
}

// ---- Keyboard ------------------------------------------------------------------------

using Notes = std::vector<std::pair<int, bool>>;

// The mouse holds at most one note. Every way of leaving a key, onto another key, off the keyboard
// or by releasing outside it, has to send that note's off exactly once, or the note would hang.
TEST_F(FrontPanelTest, KeyboardPlaysOneNoteAtATime)
{
    gui::VektariKeyboard& kb = panel().keyboard();
    // Empties the queue, so the first comparison below sees this test's notes alone.
    keyboardNotes(); // what waited before
    auto* c = kb.getKey(24);
    ASSERT_NE(c, nullptr);
    // Key 24 is note 36 + 24 = 60. The point is below the black keys, which are 84 high, and is
    // given in the key's own coordinates.
    window().press(*c, {11, 120});
    EXPECT_EQ(keyboardNotes(), (Notes{{60, true}}));
    EXPECT_EQ(kb.getHeldNote(), 60);
    // Onto the next black key: off, then on.
    const juce::Point<int> cSharp = kb.getKey(25)->getBounds().getCentre();
    // Key bounds are relative to the keyboard, so the drag is addressed to the keyboard and not to
    // the key that was pressed.
    window().dragTo(kb, cSharp);
    EXPECT_EQ(keyboardNotes(), (Notes{{60, false}, {61, true}}));
    // A release outside the keyboard still sends the off.
    window().release(kb, {-40, -60});
    EXPECT_EQ(keyboardNotes(), (Notes{{61, false}}));
    EXPECT_EQ(kb.getHeldNote(), -1);

    // A drag off the keyboard sends the off at once; the release nothing.
    window().press(*c, {11, 120});
    // y 150 lies below the 138 high keyboard. No block is processed between press and drag, so the
    // on and the off arrive together in the next one.
    window().dragTo(kb, {400, 150});
    EXPECT_EQ(keyboardNotes(), (Notes{{60, true}, {60, false}}));
    window().release(kb, {400, 150});
    EXPECT_EQ(keyboardNotes(), Notes{});

    // The keys under the split marker's strip stay playable: a press at
    // panel y 280 (inside the strip, below its triangle) reaches key 24.
    set(kPlayMode, kSplit);
    set(kSplitKey, 60.0f / 128.0f + 1.0f / 256.0f);
    ASSERT_TRUE(panel().splitMarker().isVisible());
    // The keyboard's x, key 24's x and 11 inside it. At this height a black key could be hit
    // instead: key 25 starts at 308 + 13 = 321, and the point is at 308 + 11 = 319, still on the
    // white key.
    const juce::Point<int> underStrip(176 + 308 + 11, 280);
    // Makes sure that the point really is inside the strip. Otherwise the press below would prove
    // nothing about the marker letting the mouse through.
    ASSERT_TRUE(panel().splitMarker().getBounds().contains(underStrip));
    window().press(panel(), underStrip);
    window().release(panel(), underStrip);
    EXPECT_EQ(keyboardNotes(), (Notes{{60, true}, {60, false}}));
}

// Notes played from MIDI choose each key's picture. A key's frame depends on its own state and,
// for some keys, on the keys to its left, so the cases hold chords as well as single notes.
TEST_F(FrontPanelTest, KeysShowTheMidiManagersKeyStates)
{
    gui::VektariKeyboard& kb = panel().keyboard();
    EXPECT_EQ(kb.getLowestNote(), 36);
    struct Case {
        // The notes held, the key looked at as an index from note 36, and the frame it should
        // show.
        std::vector<int> down;
        int keyIndex;
        int frame;
    };
    // For key 4, note 40, the frames add up: the key itself counts 4, the white key 38 to its left
    // 2 and the black key 39 between them 1, so 38 and 40 give 6. Key 5 has no black key to its
    // left and goes from 1 to 2 when 40 is held too. The last case shows that key 4 ignores its
    // right neighbour.
    const Case cases[] = {
        {{40}, 4, 4}, {{38, 40}, 4, 6}, {{39, 40}, 4, 5}, {{38, 39, 40}, 4, 7}, {{38, 39}, 4, 3}, {{36}, 0, 1},
        {{41}, 5, 1}, {{40, 41}, 5, 2}, {{37}, 1, 1},     {{96, 95}, 60, 2},    {{41}, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyIndex);
        std::vector<juce::MidiMessage> on;
        for (int note : c.down)
            on.push_back(juce::MidiMessage::noteOn(1, note, 0.8f));
        playFromMidi(on);
        gui::MVKeyboard::CNote& key = *kb.getKey(c.keyIndex);
        EXPECT_EQ(key.getFrame(), c.frame);
        // Drawn: the strip's frame stretched to the key's bounds (the same
        // size); the test's frames differ from the key at rest somewhere.
        const juce::Image shot = render(key, "key");
        const juce::Image& strip = key.getImage();
        // The frames are stacked from top to bottom, so frame f begins at row f x h. The strip's
        // row for pixel y is f x h + y.
        const int h = strip.getHeight() / key.getFrameCount();
        // With equal heights the picture is drawn without scaling, and the pixels below can be
        // compared exactly.
        ASSERT_EQ(key.getHeight(), h);
        int differsFromRest = 0;
        for (int y = 1; y < h; y += 3)
            for (int x = 1; x < key.getWidth(); x += 3) {
                ASSERT_EQ(argbAt(shot, x, y), strip.getPixelAt(x, c.frame * h + y).getARGB()) << x << "," << y;
                differsFromRest += strip.getPixelAt(x, y) != strip.getPixelAt(x, c.frame * h + y);
            }
        // Frame 0 is compared with itself and cannot differ, so the check also holds for a case
        // that expects the key at rest.
        EXPECT_EQ(differsFromRest > 0, c.frame != 0);
        // All notes off lifts every key (the MIDI manager's note -1).
        playFromMidi({juce::MidiMessage::allNotesOff(1)});
        // All 128 notes, not just the 61 that have a key. This also gives the next case a clean
        // start, since its chord is the only thing held.
        for (int note = 0; note < 128; ++note)
            ASSERT_EQ(kb.getKeyState(note), 0) << note;
    }
    // Reports outside 0..127 other than -1 are ignored.
    kb.keyStateChanged(40, 1);
    for (int note : {128, -2, 1000})
        kb.keyStateChanged(note, 0);
    EXPECT_EQ(kb.getKeyState(40), 1);
}

// Pins the keys' places over five octaves and the limits of the octave shift.
TEST_F(FrontPanelTest, KeyLayoutAndOctaveRange)
{
    gui::VektariKeyboard& kb = panel().keyboard();
    EXPECT_EQ(kb.getWidth(), 793);
    EXPECT_EQ(kb.getNumKeys(), 61);
    // Semitone within the octave and x within it. The spacing is uneven, 22 or 23 pixels, so x has
    // to come from the table and not from a multiplication. Octaves repeat every 154 pixels.
    const int whites[7][2] = {{0, 0}, {2, 22}, {4, 44}, {5, 67}, {7, 89}, {9, 111}, {11, 133}};
    const int blacks[5][2] = {{1, 13}, {3, 39}, {6, 80}, {8, 104}, {10, 129}};
    for (int o = 0; o < 5; ++o) {
        for (const auto& w : whites) {
            const auto* key = kb.getKey(12 * o + w[0]);
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key->getX(), 154 * o + w[1]) << 12 * o + w[0];
            EXPECT_EQ(key->getHeight(), 138);
        }
        for (const auto& b : blacks) {
            const auto* key = kb.getKey(12 * o + b[0]);
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key->getX(), 154 * o + b[1]) << 12 * o + b[0];
            EXPECT_EQ(key->getHeight(), 84);
            // Black keys lie on top of the white ones.
            EXPECT_GT(kb.getIndexOfChildComponent(key), kb.getIndexOfChildComponent(kb.getKey(12 * o)));
        }
    }
    // The top C that follows the five octaves: 5 x 154 = 770, and its width of 23 ends it at 793,
    // the keyboard's full width.
    EXPECT_EQ(kb.getKey(60)->getBounds(), juce::Rectangle<int>(770, 0, 23, 138));
    // Every key's note stays within 0..127.
    for (auto [octave, lowest] : {std::pair{5, 60}, {1, 60}, {-10, 0}, {-4, 0}, {-1, 36}}) {
        kb.setOctave(octave);
        EXPECT_EQ(kb.getLowestNote(), lowest) << octave;
    }
}

// ---- Split marker --------------------------------------------------------------------

TEST_F(FrontPanelTest, SplitMarkerShowsAndSetsTheSplitKey)
{
    gui::VektariMoveSplitComponent& marker = panel().splitMarker();
    for (auto [mode, visible] :
         {std::pair{kWhole, false}, {kDual, false}, {kSplit, true}, {0.66f, false}, {0.67f, true}}) {
        set(kPlayMode, mode);
        EXPECT_EQ(marker.isVisible(), visible) << mode;
    }
    set(kSplitKey, 60.0f / 128.0f + 1.0f / 256.0f);
    // Note 60 is 24 semitones above 36, two octaves of seven white keys each. In pixels that is 2
    // x 154 = 308.
    EXPECT_EQ(marker.getWhiteKeyIndex(), 14);
    EXPECT_EQ(marker.getMarkerX(), 308);
    // Drawn there: the triangle's colour at its top row, from x 308 on.
    const juce::Image shot = render(marker, "marker at 60");
    const juce::Rectangle<int> drawn
        = boundsOfColour(shot, juce::Colour(gui::VektariMoveSplitComponent::kMarkerColour), 2);
    EXPECT_NEAR(drawn.getX(), 308, 1);
    EXPECT_EQ(drawn.getY(), 0);
    EXPECT_LE(drawn.getRight(), 308 + 12);
    EXPECT_GE(drawn.getBottom(), 8);
    // The triangle's tip stands over the left edge of the white key (C4).
    EXPECT_EQ(marker.getX() + 308 + 6, panel().keyboard().getX() + panel().keyboard().getKey(24)->getX());

    // The split key's white index for each kind of key (C..B, from 36).
    for (auto [note, index] : {std::pair{36, 0},
                               {37, 0},
                               {38, 1},
                               {39, 1},
                               {40, 2},
                               {41, 3},
                               {42, 3},
                               {43, 4},
                               {44, 4},
                               {45, 5},
                               {46, 5},
                               {47, 6},
                               {48, 7},
                               {96, 35},
                               {127, 53}}) {
        // A black key takes the white key to its left, so 37 gives 0 like 36. The count goes on
        // past the drawn keys: 127 - 36 = 91 is seven octaves and 7 semitones, 7 x 7 + 4 = 53.
        EXPECT_EQ(gui::VektariMoveSplitComponent::whiteKeyIndexOfValue(note / 128.0f + 1.0f / 256.0f, 36), index)
            << note;
    }
    // The way back can only give white keys, so a drag never lands on a black one. Index 6 is 36 +
    // 11 = 47 and index 35 is five octaves up, 96.
    for (auto [index, note] : {std::pair{1, 38}, {2, 40}, {3, 41}, {6, 47}, {7, 48}, {14, 60}, {35, 96}})
        EXPECT_EQ(gui::VektariMoveSplitComponent::noteOfWhiteKeyIndex(index, 36), note) << index;

    // Hover on the triangle makes it hot; it answers the mouse nowhere else.
    const juce::Point<int> tip(308 + 6, 5);
    EXPECT_TRUE(marker.hitTest(tip.x, tip.y));
    // Below the triangle and, next, beside it. Where hitTest is false the mouse goes on to what
    // lies behind, which keeps the keys under the strip playable.
    EXPECT_FALSE(marker.hitTest(308 + 6, 15));
    EXPECT_FALSE(marker.hitTest(100, 5));
    window().moveTo(marker, tip);
    EXPECT_TRUE(marker.isHot());
    const juce::Image hot = render(marker, "marker hot");
    // The hot triangle is drawn in the brighter colour alone. No pixel of the normal colour is
    // left, within the tolerance of 2.
    EXPECT_EQ(countNear(hot, juce::Colour(gui::VektariMoveSplitComponent::kMarkerColour), 2), 0);
    EXPECT_GT(countNear(hot, juce::Colour(gui::VektariMoveSplitComponent::kMarkerColour).brighter(0.6f), 2), 20);

    // A drag to the far left stops at white key 1 (note 38); no begin or end
    // goes to the host.
    RecordingProcessorListener host(filter());
    window().press(marker, tip);
    EXPECT_TRUE(marker.isDragging());
    EXPECT_EQ(ed().valueBubble().getParameterId(), kSplitKey);
    // The bubble names the split key and follows the drag.
    EXPECT_TRUE(ed().valueBubble().isVisible());
    EXPECT_EQ(ed().valueBubble().getText(), "Split \nC4");
    window().dragTo(marker, {-300, 5}, 4);
    // Index 0 is out of reach, so at least one white key stays below the split. Note 38 gives 38 /
    // 128 + 1 / 256 = 0.30078125.
    EXPECT_EQ(marker.getWhiteKeyIndex(), 1);
    EXPECT_NEAR(ed().getParameter(kSplitKey), 38.0f / 128.0f + 1.0f / 256.0f, 1e-4f);
    deliverPostedMessages(); // the processor's echo
    EXPECT_EQ(ed().valueBubble().getText(), "Split \nD2");
    window().dragTo(marker, {5000, 5}, 2);
    // The other end is the last white key on the keyboard, note 96. The mouse is far outside the
    // component, which still follows it until the release.
    EXPECT_EQ(marker.getWhiteKeyIndex(), 35);
    EXPECT_NEAR(ed().getParameter(kSplitKey), 96.0f / 128.0f + 1.0f / 256.0f, 1e-4f);
    deliverPostedMessages();
    EXPECT_EQ(ed().valueBubble().getText(), "Split \nC7");
    EXPECT_TRUE(ed().valueBubble().isVisible());
    window().release(marker, {5000, 5});
    // The release is outside the triangle, so the marker also stops being hot, and the bubble
    // gives up its parameter and hides.
    EXPECT_FALSE(marker.isDragging());
    EXPECT_FALSE(marker.isHot());
    EXPECT_EQ(ed().valueBubble().getParameterId(), -1);
    EXPECT_FALSE(ed().valueBubble().isVisible());
    for (const auto& call : host.calls())
        EXPECT_NE(call.kind, RecordingProcessorListener::Call::Begin);
}

// ---- Small LCD -----------------------------------------------------------------------

TEST_F(FrontPanelTest, SmallLcdNamesTheProgramsAndPicksTheLayer)
{
    gui::VektariSmallLcd& lcd = panel().smallLcd();
    EXPECT_EQ(lcd.upper().getBounds(), juce::Rectangle<int>(-1, 5, 100, 14));
    EXPECT_EQ(lcd.lower().getBounds(), juce::Rectangle<int>(-1, 24, 100, 14));
    presets::MorvanePresetFilterManager& upper = *patches().getUpper();
    presets::MorvanePresetFilterManager& lower = *patches().getLower();
    EXPECT_EQ(lcd.upper().getButtonText(), "U: " + upper.getCurrentPreset()->getDisplayName());
    // Read while the editor has just opened: the texts have to be there from the start and not
    // only after the first change.
    EXPECT_EQ(lcd.lower().getButtonText(), "L: " + lower.getCurrentPreset()->getDisplayName());

    // A saved program, then an edit of the upper layer marks it "*".
    presets::MorvanePreset* program = upper.saveAsNewPreset("Bright Lead");
    ASSERT_NE(program, nullptr);
    deliverPostedMessages();
    EXPECT_EQ(lcd.upper().getButtonText(), "U: Bright Lead");
    set(12, 0.3f);
    deliverPostedMessages();
    EXPECT_EQ(lcd.upper().getButtonText(), "U: Bright Lead*");

    // "L: " is hidden in "Whole" only.
    for (auto [mode, shown] : {std::pair{kWhole, false}, {kDual, true}, {kSplit, true}, {kWhole, false}}) {
        set(kPlayMode, mode);
        deliverPostedMessages();
        EXPECT_EQ(lcd.lower().isVisible(), shown) << mode;
    }
    set(kPlayMode, kDual);
    deliverPostedMessages();
    // Clicking "L: " shows the lower layer (1016 = 0.75), "U: " the upper.
    window().click(lcd.lower(), {50, 7});
    // No delivery is needed between the click and these checks: the displayed layer changes within
    // the click, for the editor and for the patch manager.
    EXPECT_EQ(ed().getDisplayedLayer(), 1);
    EXPECT_EQ(patches().getShownLayer(), 1);
    EXPECT_TRUE(lcd.lower().getToggleState());
    window().click(lcd.upper(), {50, 7});
    EXPECT_EQ(ed().getDisplayedLayer(), 0);
    EXPECT_TRUE(lcd.upper().getToggleState());
    EXPECT_FALSE(lcd.lower().getToggleState());
}

// ---- Export and import ---------------------------------------------------------------

// Chooses `project` in the export dialog and presses OK.
std::function<int(gui::MVModalDialogPanel&)> chooseProject(const juce::String& project)
{
    // The function runs later, when the dialog opens, so the project's name is captured by value.
    // If no item has that name, the choice stays as it was and OK is pressed without a project,
    // which one of the cases below relies on.
    return [project](gui::MVModalDialogPanel& content) {
        // A dialog with any other content makes this cast throw, so the script cannot answer the
        // wrong dialog unnoticed.
        auto& panel = dynamic_cast<gui::VektariExportPanel&>(content);
        juce::ComboBox& combo = panel.getProjectCombo();
        for (int i = 0; i < combo.getNumItems(); ++i)
            if (combo.getItemText(i) == project)
                combo.setSelectedItemIndex(i, juce::dontSendNotification);
        panel.getOkButton().triggerClick();
        // triggerClick() only posts the click. It has to be delivered here, before the function
        // returns, or the panel would not have handled it yet.
        deliverPostedMessages();
        return 0;
    };
}

// One round trip through files: export with its refusals, deletion, and import of the exported
// file. Each click runs its whole sequence of prompts, so the answers are queued beforehand in the
// order they will be asked for. pending() at 0 shows that every one was used.
TEST_F(FrontPanelTest, ProjectExportAndImport)
{
    newPatch("Song Intro", "My Project");
    newPatch("Song Verse", "My Project");
    // Belongs to another project and must stay out of the exported list. The import further down
    // finds two patches and not three.
    newPatch("Elsewhere", "Other");
    ed();
    const juce::File out = juce::File::createTempFile("export");
    // createTempFile() only picks an unused name, so the folder itself has to be made.
    ASSERT_TRUE(out.createDirectory());
    const juce::File vxe = out.getChildFile("foo.vxe");

    // "foo.txt" becomes "foo.vxe": a zlib stream (78 9C) of the project's list.
    prompts.answerDialog("Export Project", chooseProject("My Project"));
    prompts.answerSaveFile("Please choose a file destination to export the project.", out.getChildFile("foo.txt"));
    prompts.acknowledgeAlert("Export Done");
    window().click(panel(), ledCentre(916));
    EXPECT_EQ(prompts.pending(), 0u);
    EXPECT_FALSE(panel().exportButton().getToggleState());
    EXPECT_FALSE(out.getChildFile("foo.txt").exists());
    juce::MemoryBlock packed;
    ASSERT_TRUE(vxe.loadFileAsData(packed));
    ASSERT_GT(packed.getSize(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x9C);
    juce::MemoryOutputStream list;
    // The expected content is written by the same writer from the same patches, so the test
    // compares the packed file with the list byte for byte without spelling out the list's format.
    ASSERT_TRUE(patches().writePresetList(patches().collectUserPresetIds("Project", "My Project"), list).wasOk());
    EXPECT_EQ(inflateZlib(packed), list.getMemoryBlock());
    EXPECT_EQ(ed().getPreferenceString("ImportExportFolder", {}), out.getFullPathName());
    const auto& shown = prompts.shown();
    // In the order they appeared: first the project dialog with its size, then the save chooser
    // with its file pattern.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0].width, 250);
    EXPECT_EQ(shown[0].height, 220);
    EXPECT_EQ(shown[1].text, "*.vxe");
    EXPECT_TRUE(shown[1].warnAboutOverwriting);

    // An existing "foo.vxe" is asked about: "No" writes nothing. The next
    // chooser starts in the folder used last.
    ASSERT_TRUE(vxe.replaceWithText("keep me"));
    prompts.answerDialog("Export Project", chooseProject("My Project"));
    prompts.answerSaveFile("Please choose a file destination to export the project.", out.getChildFile("foo.txt"));
    // The name picked is "foo.txt", and the file in the way is "foo.vxe". The question is
    // therefore asked by the export, after the extension has been changed.
    prompts.answerOkCancel("File Already Exists", false);
    window().click(panel(), ledCentre(916));
    EXPECT_EQ(prompts.pending(), 0u);
    // The last prompt was the question about overwriting, so the chooser is the one before it.
    EXPECT_EQ(prompts.shown()[prompts.shown().size() - 2].startFolder, out);
    EXPECT_EQ(vxe.loadFileAsString(), "keep me");
    // "Yes" replaces it.
    prompts.answerDialog("Export Project", chooseProject("My Project"));
    prompts.answerSaveFile("Please choose a file destination to export the project.", out.getChildFile("foo.txt"));
    prompts.answerOkCancel("File Already Exists", true);
    prompts.acknowledgeAlert("Export Done");
    window().click(panel(), ledCentre(916));
    ASSERT_TRUE(vxe.loadFileAsData(packed));
    EXPECT_EQ(inflateZlib(packed), list.getMemoryBlock());

    // A folder of that name is refused and left as it was.
    const juce::File folder = out.getChildFile("x.vxe");
    // create() makes the missing parent folders too, so this single call produces the folder
    // "x.vxe" with a file in it.
    ASSERT_TRUE(folder.getChildFile("inside.txt").create().wasOk());
    prompts.answerDialog("Export Project", chooseProject("My Project"));
    prompts.answerSaveFile("Please choose a file destination to export the project.", folder);
    // No question about overwriting is scripted: a folder goes straight to the failure alert.
    prompts.acknowledgeAlert("Export Failed");
    window().click(panel(), ledCentre(916));
    EXPECT_EQ(prompts.pending(), 0u);
    EXPECT_TRUE(folder.getChildFile("inside.txt").existsAsFile());

    // Cancel, or OK without a project: nothing is asked or written.
    prompts.answerDialog("Export Project", [](gui::MVModalDialogPanel& content) {
        dynamic_cast<gui::VektariExportPanel&>(content).getCancelButton().triggerClick();
        deliverPostedMessages();
        return 0;
    });
    window().click(panel(), ledCentre(916));
    prompts.answerDialog("Export Project", chooseProject("No Such Project"));
    window().click(panel(), ledCentre(916));
    EXPECT_EQ(prompts.pending(), 0u);
    // The dialog is the last thing that was shown, so no file chooser followed the OK without a
    // project.
    EXPECT_EQ(prompts.shown().back().kind, ScriptedPrompts::Kind::Dialog);

    // Deleted, then imported back into User/foo with "Project" "foo".
    patches().deleteProject("My Project");
    deliverPostedMessages();
    EXPECT_TRUE(patches().collectUserPresetIds("Project", "My Project").empty());
    prompts.answerOpenFile("Please choose a file destination to import the project.", vxe);
    prompts.acknowledgeAlert("Import Done");
    window().click(panel(), ledCentre(889));
    deliverPostedMessages();
    EXPECT_EQ(prompts.pending(), 0u);
    EXPECT_EQ(prompts.shown().back().text, "The Import of the selected file has been successful.");
    EXPECT_FALSE(panel().importButton().getToggleState());
    // The imported patches take their project from the file's name. "My Project", under which they
    // were exported, is not restored.
    const auto imported = patches().collectUserPresetIds("Project", "foo");
    EXPECT_EQ(imported.size(), 2u);
    for (const juce::String& id : imported) {
        const presets::MorvanePreset* patch = patches().getPresetById(id);
        EXPECT_TRUE(patch->getPath().isAChildOf(patches().getManager()->getUserFolder("foo"))) << id;
    }

    // Random bytes import nothing and say so.
    const juce::File junk = out.getChildFile("junk.vxe");
    // A fixed seed, so the same bytes are tried in every run.
    juce::Random random(7);
    juce::MemoryBlock noise(4096);
    random.fillBitsRandomly(noise.getData(), noise.getSize());
    ASSERT_TRUE(junk.replaceWithData(noise.getData(), noise.getSize()));
    const int before = patches().getManager()->getNumPresets();
    prompts.answerOpenFile("Please choose a file destination to import the project.", junk);
    prompts.acknowledgeAlert("Import Failed");
    window().click(panel(), ledCentre(889));
    deliverPostedMessages();
    EXPECT_EQ(prompts.pending(), 0u);
    EXPECT_EQ(patches().getManager()->getNumPresets(), before);
    // The failed import leaves no empty project folder behind either.
    EXPECT_FALSE(patches().getManager()->getUserFolder().getChildFile("junk").exists());
    // A cancelled chooser reads nothing.
    prompts.answerOpenFile("Please choose a file destination to import the project.", {});
    window().click(panel(), ledCentre(889));
    EXPECT_EQ(prompts.pending(), 0u);
    EXPECT_FALSE(panel().importButton().getToggleState());
    out.deleteRecursively();
}

TEST_F(FrontPanelTest, ExportPanelLayoutAndChoice)
{
    newPatch("One", "Alpha");
    newPatch("Two", "Beta");
    // Built directly on the patch manager. The panel needs no editor and no dialog window for its
    // layout and its choice.
    gui::VektariExportPanel dialog(&patches());
    EXPECT_EQ(dialog.getBounds(), juce::Rectangle<int>(0, 0, 250, 220));
    EXPECT_EQ(dialog.getExplanation().getBounds(), juce::Rectangle<int>(5, 5, 240, 110));
    EXPECT_EQ(dialog.getProjectLabel().getBounds(), juce::Rectangle<int>(42, 142, 60, 20));
    EXPECT_EQ(dialog.getProjectCombo().getBounds(), juce::Rectangle<int>(107, 142, 100, 20));
    EXPECT_EQ(dialog.getOkButton().getBounds(), juce::Rectangle<int>(110, 190, 60, 20));
    EXPECT_EQ(dialog.getCancelButton().getBounds(), juce::Rectangle<int>(180, 190, 60, 20));
    EXPECT_TRUE(dialog.getExplanation().isReadOnly());
    EXPECT_TRUE(dialog.getExplanation().getText().startsWith("Please, select the project you want to export."));
    EXPECT_EQ(dialog.getProjectLabel().getName(), "Patch Project Title");
    EXPECT_EQ(dialog.getProjectLabel().getText(), "Project :");
    // The values the patches use, with ids 1, 2, ...
    juce::ComboBox& combo = dialog.getProjectCombo();
    juce::StringArray used;
    patches().getManager()->getUsedValues("Project", used);
    ASSERT_EQ(combo.getNumItems(), used.size());
    EXPECT_TRUE(used.contains("Alpha"));
    EXPECT_TRUE(used.contains("Beta"));
    for (int i = 0; i < combo.getNumItems(); ++i) {
        EXPECT_EQ(combo.getItemText(i), used[i]);
        // Item ids start at 1 because a ComboBox keeps 0 for nothing selected.
        EXPECT_EQ(combo.getItemId(i), i + 1);
    }
    combo.setText("Beta", juce::dontSendNotification);
    EXPECT_EQ(dialog.getSelectedProject(), ""); // not until OK
    dialog.getOkButton().triggerClick();
    // The click is only posted by triggerClick(), and the choice is taken over when it arrives.
    deliverPostedMessages();
    EXPECT_EQ(dialog.getSelectedProject(), "Beta");
}

// ---- Snapshots for review --------------------------------------------------------------

TEST_F(FrontPanelTest, EditorSnapshotsClosedAndOpen)
{
    const juce::File folder = juce::File(VK_GUI_SHOTS_DIR).getChildFile("front-panel");
    folder.createDirectory();
    const auto keep = [&](const juce::Image& shot, const char* name) {
        const juce::File file = folder.getChildFile(name);
        // A FileOutputStream on an existing file continues at its end, so an older picture is
        // deleted first.
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(shot, out));
    };
    // Split mode with the split key at C4, key 24 and 28 held.
    set(kPlayMode, kSplit);
    set(kSplitKey, 60.0f / 128.0f + 1.0f / 256.0f);
    // Notes 60 and 64 are keys 24 and 28, counted from note 36.
    playFromMidi({juce::MidiMessage::noteOn(1, 60, 0.8f), juce::MidiMessage::noteOn(1, 64, 0.8f)});
    const juce::Image closed = render("closed");
    EXPECT_EQ(closed.getWidth(), 1014);
    EXPECT_EQ(closed.getHeight(), 488);
    keep(closed, "editor-488.png");
    closeEditor();

    // The page decides the height when an editor opens, so it is set while none is open. The 250
    // pixels of the extra panel make 488 into 738 and move the front panel from 64 to 314.
    filter().setDisplayPage(0.15f); // the display area open
    const juce::Image open = render(ed(), "open");
    EXPECT_EQ(open.getWidth(), 1014);
    EXPECT_EQ(open.getHeight(), 738);
    EXPECT_EQ(panel().getY(), 314);
    keep(open, "editor-738.png");
}

} // namespace
} // namespace vk::test
