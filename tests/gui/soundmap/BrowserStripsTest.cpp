// The Sound Map browser's bar and instrument selector in a headless window
// with the product's look-and-feel: their children as placed at start, the
// commands and masks that clicks give (Shift read at the click), the
// states the browser sets, and the painted bar.
#include "gui/soundmap/CInstSelectorComponent.h"
#include "gui/soundmap/CPresetBrowserBar.h"

#include "tests/gui/support/DefaultLookAndFeel.h"
#include "tests/gui/support/HeadlessWindow.h"
#include "tests/presets/ManagerTestSupport.h"
#include "tests/gui/support/Snapshots.h"

#include "gui/images/ArtworkImages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vk::soundmap {
namespace {

using presets::test::deliverPostedMessages;
using test::argbAt;

// Keeps the commands in the order they arrive, so comparing the vector with a list checks the
// text, the order and the number of messages together.
class RecordingActions final : public juce::ActionListener {
public:
    void actionListenerCallback(const juce::String& message) override { heard.push_back(message.toStdString()); }
    std::vector<std::string> heard;
};

const juce::ModifierKeys kShift(juce::ModifierKeys::shiftModifier);

// ---- The bar -----------------------------------------------------------------

class BrowserBar : public ::testing::Test {
protected:
    BrowserBar() { bar.addActionListener(&actions); }
    // The body runs before the members are destroyed, so the listener is removed while both the
    // bar and the recorder are still alive.
    ~BrowserBar() override
    {
        bar.removeActionListener(&actions);
        shots.writeIfFailed();
    }

    // The commands a click at a point of the bar sends.
    std::vector<std::string> clickAt(juce::Point<int> at, juce::ModifierKeys mods = {})
    {
        // Clearing first makes the result this click's alone. The bar's action messages are posted
        // rather than called directly, so the queue has to be delivered before the list is read;
        // without that step the list would still be empty.
        actions.heard.clear();
        window.click(bar, at, mods);
        deliverPostedMessages();
        return actions.heard;
    }
    // Index 0 is the rearmost child and higher indices lie in front of it. Two buttons share each
    // slot's name, so the tests tell children apart by index.
    juce::Component* child(int index) { return bar.getChildComponent(index); }

    // Members are destroyed in reverse order: the window, which refers to the bar, goes before the
    // bar, and the look-and-feel outlives both. Keep this order when adding members.
    test::DefaultLookAndFeel lookAndFeel;
    CPresetBrowserBar bar;
    RecordingActions actions;
    test::HeadlessWindow window{bar};
    test::Snapshots shots;
};

TEST_F(BrowserBar, ChildrenStartAsTheBarsTableSays)
{
    EXPECT_EQ(bar.getBounds(), juce::Rectangle<int>(0, 0, 640, 30));
    // One expected child. A row's place in the array is its child index, which the other tests
    // rely on: 0 to 3 are the store buttons, 4 to 7 the recall buttons over them, 10 the name
    // field.
    struct Child {
        const char* name;
        juce::Rectangle<int> bounds;
        const char* tooltip;
        bool visible, enabled;
    };
    // In the children's order (bottom to top).
    const Child children[] = {
        {"snap W", {262, 5, 38, 23}, "Save current preset to snapshot memory #1", true, true},
        {"snap N", {299, 5, 38, 23}, "Save current preset to snapshot memory #2", true, true},
        {"snap S", {336, 5, 38, 23}, "Save current preset to snapshot memory #3", true, true},
        {"snap E", {373, 5, 38, 23}, "Save current preset to snapshot memory #4", true, true},
        {"snap W", {262, 5, 38, 23}, "Load preset from snapshot memory #1 (press \"Shift\" key to save)", false, true},
        {"snap N", {299, 5, 38, 23}, "Load preset from snapshot memory #2 (press \"Shift\" key to save)", false, true},
        {"snap S", {336, 5, 38, 23}, "Load preset from snapshot memory #3 (press \"Shift\" key to save)", false, true},
        {"snap E", {373, 5, 38, 23}, "Load preset from snapshot memory #4 (press \"Shift\" key to save)", false, true},
        {"prev", {7, 5, 38, 23}, "Load previous preset from navigation history", true, false},
        {"next", {44, 5, 38, 23}, "Load next preset in navigation history", true, false},
        {"preset", {87, 7, 137, 19}, "Current preset name", true, true},
        {"show map", {521, 5, 38, 23}, "Show presets using a map", true, true},
        {"show list", {558, 5, 38, 23}, "Show presets using a traditional list", true, true},
        {"show morpher", {595, 5, 38, 23}, "Show preset morpher view", true, true},
    };
    // This must stop the test when it fails, because the loop dereferences each child and an index
    // past the end gives null.
    ASSERT_EQ(bar.getNumChildComponents(), 14);
    for (int i = 0; i < 14; ++i) {
        const Child& c = children[i];
        juce::Component* got = child(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(got->getName(), c.name);
        EXPECT_EQ(got->getBounds(), c.bounds);
        // A plain Component has no tooltip, so this casts across to the interface that both the
        // image buttons and the text editor implement.
        auto* tip = dynamic_cast<juce::SettableTooltipClient*>(got);
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->getTooltip(), c.tooltip);
        EXPECT_EQ(got->isVisible(), c.visible);
        EXPECT_EQ(got->isEnabled(), c.enabled);
        // Child 10 is the text field; the other thirteen must be image buttons.
        EXPECT_EQ(dynamic_cast<juce::ImageButton*>(got) != nullptr, i != 10);
    }
    // The name field: read-only, one line, no caret, no menu, green on
    // transparent, no shadow.
    juce::TextEditor& field = bar.nameField();
    EXPECT_EQ(&field, child(10));
    EXPECT_EQ(field.getText(), "<preset>");
    EXPECT_TRUE(field.isReadOnly());
    EXPECT_FALSE(field.isMultiLine());
    EXPECT_FALSE(field.isCaretVisible());
    EXPECT_FALSE(field.isPopupMenuEnabled());
    EXPECT_EQ(field.findColour(juce::TextEditor::textColourId).getARGB(), 0xff00ff00u);
    EXPECT_EQ(field.findColour(juce::TextEditor::backgroundColourId).getARGB(), 0x00ffffffu);
    EXPECT_EQ(field.findColour(juce::TextEditor::shadowColourId).getARGB(), 0u);
    // Each recall button's pressed image is its store button's.
    for (int slot = 0; slot < 4; ++slot) {
        // Slot n pairs child n with child 4 + n. Comparing two juce::Image objects asks whether
        // they share the same pixel data, not whether their pixels look alike, so the pressed
        // image has to be one shared image.
        auto* store = dynamic_cast<juce::ImageButton*>(child(slot));
        auto* recall = dynamic_cast<juce::ImageButton*>(child(4 + slot));
        EXPECT_TRUE(recall->getDownImage() == store->getDownImage()) << slot;
        EXPECT_FALSE(recall->getNormalImage() == store->getNormalImage()) << slot;
        EXPECT_TRUE(store->getNormalImage().isValid());
    }
}

TEST_F(BrowserBar, EachButtonSendsItsCommandAndShiftChoosesTheStoreCommands)
{
    // The two history buttons start disabled, and a disabled button sends nothing, so their rows
    // below would fail without these calls.
    bar.setCommandEnabled("<", true);
    bar.setCommandEnabled(">", true);
    struct Case {
        juce::Point<int> at;
        const char* plain;
        const char* shifted;
    };
    // Each point is the middle of a button: store W starts at 262, 5 and measures 38 by 23, giving
    // 281, 16. Neighbours start 37 apart but are 38 wide, so they share a column that a click near
    // the edge could hit. Just the four slot commands change with Shift.
    const Case cases[] = {
        {{281, 16}, "FW", "fw"}, {{318, 16}, "FN", "fn"}, {{355, 16}, "FS", "fs"},
        {{392, 16}, "FE", "fe"}, {{26, 16}, "<", "<"},    {{63, 16}, ">", ">"},
        {{540, 16}, "SM", "SM"}, {{577, 16}, "SL", "SL"}, {{614, 16}, "SMo", "SMo"},
    };
    // The pass without recall buttons has to come first, since nothing here hides a recall button
    // once it is shown.
    for (const bool recallShown : {false, true}) {
        if (recallShown)
            for (const char* recall : {"FW", "FN", "FS", "FE"})
                bar.showSnapshotRecall(recall);
        for (const Case& c : cases) {
            SCOPED_TRACE(juce::String(c.plain) + (recallShown ? " over the recall button" : ""));
            // Comparing with a one-element list also fails if a click sends its command twice.
            EXPECT_EQ(clickAt(c.at), std::vector<std::string>{c.plain});
            EXPECT_EQ(clickAt(c.at, kShift), std::vector<std::string>{c.shifted});
        }
    }
    // The recall buttons took those clicks: they lie above the store buttons.
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(bar.getComponentAt(281 + 37 * slot, 16), child(4 + slot)) << slot;
    // The name field sends nothing.
    EXPECT_TRUE(clickAt({150, 16}).empty());
}

TEST_F(BrowserBar, SetCommandEnabledReachesTheButtonOfEachCommandOnly)
{
    // Takes the enabled flags of all children in index order, so a single comparison shows both
    // the wanted change and an unwanted one elsewhere.
    const auto enabledStates = [this] {
        std::vector<bool> states;
        for (int i = 0; i < bar.getNumChildComponents(); ++i)
            states.push_back(child(i)->isEnabled());
        return states;
    };
    struct Case {
        const char* command;
        int child; // -1: none
    };
    // The rows with -1 show that a command must match in full and in case: "fw" and "FW " reach no
    // button. "FW" reaches the store button, child 0, and leaves recall button 4 as it was.
    const Case cases[] = {
        {"<", 8},  {">", 9},   {"SM", 11}, {"SL", 12}, {"SMo", 13}, {"FW", 0},   {"FN", 1},  {"FS", 2},
        {"FE", 3}, {"fw", -1}, {"sm", -1}, {"S", -1},  {"", -1},    {"FW ", -1}, {"ZI", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::vector<bool> before = enabledStates();
        // The opposite of the present state is set so that the effect shows: "<" starts disabled
        // and gets enabled, "SM" the reverse. For a -1 row this is false, so the unknown command
        // is tried with true and then with false, and neither may change a flag.
        const bool wasEnabled = c.child >= 0 && child(c.child)->isEnabled();
        bar.setCommandEnabled(c.command, !wasEnabled);
        std::vector<bool> expected = before;
        if (c.child >= 0)
            expected[static_cast<size_t>(c.child)] = !wasEnabled;
        EXPECT_EQ(enabledStates(), expected);
        // Putting the old state back keeps the rows independent of each other.
        bar.setCommandEnabled(c.command, wasEnabled);
        EXPECT_EQ(enabledStates(), before);
    }
    // A disabled button sends nothing.
    bar.setCommandEnabled("SM", false);
    EXPECT_TRUE(clickAt({540, 16}).empty());
}

TEST_F(BrowserBar, ShowSnapshotRecallShowsThatSlotsRecallButtonForGood)
{
    const auto visibleRecalls = [this] {
        std::vector<bool> v;
        for (int slot = 0; slot < 4; ++slot)
            v.push_back(child(4 + slot)->isVisible());
        return v;
    };
    // None of these is exactly one of the four slot commands, so no recall button may appear: not
    // for the lower-case form, a longer string or the empty one.
    for (const char* other : {"fw", "FX", "SM", "", "<", "FWW"})
        bar.showSnapshotRecall(other);
    EXPECT_EQ(visibleRecalls(), (std::vector<bool>{false, false, false, false}));
    // The hit test passes over invisible components, so the store button is found although the
    // hidden recall button lies above it.
    EXPECT_EQ(bar.getComponentAt(281, 16), child(0));
    bar.showSnapshotRecall("FW");
    EXPECT_EQ(visibleRecalls(), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(bar.getComponentAt(281, 16), child(4));
    bar.showSnapshotRecall("FE");
    // Asking for W a second time must leave it shown rather than toggle it, so slots 0 and 3 are
    // visible afterwards.
    bar.showSnapshotRecall("FW");
    EXPECT_EQ(visibleRecalls(), (std::vector<bool>{true, false, false, true}));
    EXPECT_TRUE(child(0)->isVisible()) << "the store button stays below";
}

TEST_F(BrowserBar, PaintedTheBackgroundCoversTheGreyTheNameIsGreenAndHoverTints)
{
    // The false keeps the field from telling its listeners about the new text.
    bar.nameField().setText("Warm Pad", false);
    const juce::Image normal = shots.render(bar, "normal");
    const juce::Image background = artwork::getImage(kBarBackgroundImage);
    ASSERT_TRUE(background.isValid());
    EXPECT_EQ(test::countNear(normal, juce::Colour(kBarGreyColour), 0), 0) << "the grey is covered";
    // These points lie outside the children: left of 7, between 224 and 262, between 411 and 521,
    // and right of 633. Only the background can have painted them.
    for (const juce::Point<int> p : {juce::Point<int>{2, 2}, {240, 15}, {460, 20}, {637, 27}})
        EXPECT_EQ(argbAt(normal, p.x, p.y), argbAt(background, p.x, p.y)) << p.toString();
    // With a tolerance of 0 just the pure green pixels count, so the blended edges of the letters
    // are left out of the bounds.
    const juce::Rectangle<int> green = test::boundsOfColour(normal, juce::Colour(0xff00ff00), 0);
    EXPECT_FALSE(green.isEmpty());
    EXPECT_TRUE(juce::Rectangle<int>(87, 7, 137, 19).contains(green)) << green.toString();
    EXPECT_GT(green.getWidth(), 40) << "the whole name";

    // Hovered: the normal image at 0.8428 over the bar, the overlay colour
    // over the image's own pixels.
    window.moveTo(bar, {281, 16});
    const juce::Image hovered = shots.render(bar, "hovered");
    const juce::Rectangle<int> store(262, 5, 38, 23);
    // The button covers 38 * 23 = 874 pixels. The test asks for more than 300 to differ rather
    // than all, because the tint falls only on the image's own pixels.
    int differing = 0;
    for (int y = store.getY(); y < store.getBottom(); ++y)
        for (int x = store.getX(); x < store.getRight(); ++x)
            differing += argbAt(hovered, x, y) != argbAt(normal, x, y) ? 1 : 0;
    EXPECT_GT(differing, 300);
    const juce::Image face = artwork::getImage("barStoreW.png");
    const juce::Point<int> inFace{4, 10}; // an opaque pixel of the key
    // A translucent face pixel would also change how strongly the overlay shows, and the sum below
    // would no longer hold.
    ASSERT_EQ(face.getPixelAt(inFace.x, inFace.y).getAlpha(), 255);
    // Repeats the painting in its order: background, face at reduced opacity, then the overlay
    // with alpha 0x6c, about 0.42. The pixel compared is 262 + 4, 5 + 10, that is 266, 15 in the
    // bar. The tolerance of 3 allows for rounding in the blends.
    const juce::Colour expected = juce::Colour(background.getPixelAt(store.getX() + inFace.x, store.getY() + inFace.y))
                                      .overlaidWith(face.getPixelAt(inFace.x, inFace.y).withMultipliedAlpha(0.8428f))
                                      .overlaidWith(juce::Colour(0x6c49dbab));
    EXPECT_TRUE(
        test::isNear(juce::Colour(argbAt(hovered, store.getX() + inFace.x, store.getY() + inFace.y)), expected, 3));
    // Elsewhere the bar is unchanged.
    EXPECT_EQ(argbAt(hovered, 540, 16), argbAt(normal, 540, 16));

    // Pressed: the pressed image as it is.
    window.moveTo(bar, {540, 16});
    // The picture has to be taken between press and release, as the pressed image shows only while
    // the button is held.
    window.press(bar, {540, 16});
    const juce::Image pressed = shots.render(bar, "pressed");
    window.release(bar, {540, 16});
    const juce::Image down = artwork::getImage("barShowMapPressed.png");
    EXPECT_EQ(argbAt(pressed, 521 + 4, 5 + 10), down.getPixelAt(4, 10).getARGB());
    EXPECT_EQ(argbAt(pressed, 521 + 19, 5 + 12), down.getPixelAt(19, 12).getARGB());
}

// ---- The instrument selector -------------------------------------------------

class CountingChanges final : public juce::ChangeListener {
public:
    explicit CountingChanges(CInstSelectorComponent& s)
        : selector(s)
    {
        selector.addChangeListener(this);
    }
    ~CountingChanges() override { selector.removeChangeListener(this); }
    void changeListenerCallback(juce::ChangeBroadcaster*) override { masks.push_back(selector.getMask()); }

    CInstSelectorComponent& selector;
    std::vector<std::uint32_t> masks;
};

class InstrumentSelector : public ::testing::Test {
protected:
    InstrumentSelector()
    {
        // Only a non-fatal check can stand here, since the ASSERT macros return from the function
        // and do not compile in a constructor. The size is then set to 128 by 336, to which the
        // coordinates in these tests refer.
        EXPECT_EQ(selector.getBounds(), juce::Rectangle<int>(0, 0, 600, 400));
        selector.setSize(128, 336);
    }
    ~InstrumentSelector() override { shots.writeIfFailed(); }

    // Rebuilds a mask from the toggles, bit k for toggle k. The selector's own mask is separate
    // state and can differ from it, so the tests check both. All twelve on gives 4095.
    std::uint32_t toggleStates()
    {
        std::uint32_t m = 0;
        for (int k = 0; k < kInstrumentTypeCount; ++k)
            m |= selector.toggle(k).getToggleState() ? 1u << k : 0u;
        return m;
    }
    // Row k starts at 8 + 24 * k and is 24 high, so its middle is 20 + 24 * k. An x of 40 stays
    // clear of the icon, which starts at 107.
    juce::Point<int> toggleAt(int type) { return {40, 20 + 24 * type}; }
    // The middle of the place that "all" and "none" share; which of them a click reaches depends
    // on whether "none" is visible.
    juce::Point<int> pairAt() { return {61, 318}; }

    test::DefaultLookAndFeel lookAndFeel;
    CInstSelectorComponent selector;
    // Declared after the selector so that it is destroyed first and can still remove itself as a
    // listener.
    CountingChanges changes{selector};
    test::HeadlessWindow window{selector};
    test::Snapshots shots;
};

TEST_F(InstrumentSelector, ChildrenStartAsTheSelectorsTableSays)
{
    EXPECT_EQ(selector.getMask(), 4095u);
    EXPECT_EQ(toggleStates(), 4095u);
    // The index is the type's bit number. "none button" is the toggle of type 0, labelled "Other",
    // and not the button named "none" that clears the selection.
    const char* names[]
        = {"none button",  "pad button",        "bass button",     "lead button",    "EFX button",    "FM button",
           "brass button", "percussive button", "sequence button", "strings button", "guitar button", "kbd button"};
    const char* texts[] = {"Other", "Pad",        "Bass",     "Lead",    "EFX",    "FM",
                           "Brass", "Percussive", "Sequence", "Strings", "Guitar", "Keyboard"};
    for (int k = 0; k < kInstrumentTypeCount; ++k) {
        SCOPED_TRACE(k);
        juce::ToggleButton& t = selector.toggle(k);
        EXPECT_EQ(t.getName(), names[k]);
        EXPECT_EQ(t.getButtonText(), texts[k]);
        // Type 8 is the one whose tooltip wording differs from its label.
        const juce::String shown = k == 8 ? "Sequence/Arp" : texts[k];
        EXPECT_EQ(t.getTooltip(), "Hide/Show " + shown + " Presets");
        EXPECT_EQ(t.findColour(juce::ToggleButton::textColourId).getARGB(), 0xffdce0dfu);
        EXPECT_EQ(t.getBounds(), juce::Rectangle<int>(8, 8 + 24 * k, 112, 24));
        EXPECT_EQ(selector.icon(k).getBounds(), juce::Rectangle<int>(107, 14 + 24 * k, 12, 12));
        EXPECT_EQ(selector.icon(k).shownType(), k);
        // The icon lies above its toggle.
        EXPECT_EQ(selector.getComponentAt(113, 20 + 24 * k), &selector.icon(k));
        EXPECT_EQ(selector.getComponentAt(toggleAt(k)), &t);
    }
    EXPECT_EQ(selector.allButton().getName(), "all");
    EXPECT_EQ(selector.noneButton().getName(), "none");
    EXPECT_EQ(selector.allButton().getTooltip(), "Select all instrument types");
    EXPECT_EQ(selector.noneButton().getTooltip(), "Unselect all instrument types");
    for (juce::ImageButton* b : {&selector.allButton(), &selector.noneButton()}) {
        EXPECT_EQ(b->getBounds(), juce::Rectangle<int>(42, 307, 38, 23));
        EXPECT_TRUE(b->isVisible());
        // No hover effect: the same image at full opacity.
        EXPECT_TRUE(b->getOverImage() == b->getNormalImage());
        EXPECT_TRUE(b->getNormalImage().isValid());
        EXPECT_FALSE(b->getDownImage() == b->getNormalImage());
    }
    EXPECT_EQ(selector.getComponentAt(pairAt()), &selector.noneButton()) << "\"none\" lies above \"all\"";

    const juce::Image image = shots.render(selector, "start");
    EXPECT_EQ(argbAt(image, 2, 2), 0xff292b2au);
    EXPECT_EQ(argbAt(image, 125, 330), 0xff292b2au);
}

TEST_F(InstrumentSelector, NoneAndAllSetEveryClassAndSendTheirChangeLater)
{
    // The click hides "none" and so uncovers "all" at the same point, which is why the next click
    // there selects everything again. Mask and toggles change at once; the listener hears of it
    // only after the posted messages are delivered.
    window.click(selector, pairAt());
    EXPECT_EQ(selector.getMask(), 0u);
    EXPECT_EQ(toggleStates(), 0u);
    EXPECT_FALSE(selector.noneButton().isVisible());
    EXPECT_EQ(selector.getComponentAt(pairAt()), &selector.allButton()) << "\"all\" shows now";
    EXPECT_TRUE(changes.masks.empty()) << "the change comes later";
    deliverPostedMessages();
    EXPECT_EQ(changes.masks, std::vector<std::uint32_t>{0});

    window.click(selector, pairAt());
    EXPECT_EQ(selector.getMask(), 4095u);
    EXPECT_EQ(toggleStates(), 4095u);
    EXPECT_TRUE(selector.noneButton().isVisible());
    deliverPostedMessages();
    EXPECT_EQ(changes.masks, (std::vector<std::uint32_t>{0, 4095}));

    // A toggle does not change which of the two shows.
    window.click(selector, toggleAt(3));
    EXPECT_TRUE(selector.noneButton().isVisible());
}

TEST_F(InstrumentSelector, TogglesChangeOneClassAtOnceAndShiftShowsOneAlone)
{
    // "Pad" off and on: each change heard before the click returns.
    window.click(selector, toggleAt(1));
    // 4095 without bit 1 is 4093. No messages are delivered before this check, so a toggle must
    // notify its listeners directly, unlike "all" and "none".
    EXPECT_EQ(changes.masks, std::vector<std::uint32_t>{4093});
    EXPECT_FALSE(selector.toggle(1).getToggleState());
    window.click(selector, toggleAt(1));
    EXPECT_EQ(changes.masks, (std::vector<std::uint32_t>{4093, 4095}));

    // Shift on "Bass": Bass alone, whether it was on or off before.
    for (const bool bassWasOn : {true, false}) {
        SCOPED_TRACE(bassWasOn);
        // Sets up the two starting states, and the list is cleared afterwards so that it holds the
        // click's change alone. Either way the result is 1 << 2 = 4.
        selector.setToggleStates(bassWasOn ? 4095 : 0);
        changes.masks.clear();
        window.click(selector, toggleAt(2), kShift);
        EXPECT_EQ(selector.getMask(), 4u);
        EXPECT_EQ(toggleStates(), 4u);
        EXPECT_EQ(changes.masks, std::vector<std::uint32_t>{4});
    }
    // A class marker does nothing.
    changes.masks.clear();
    // The middle of icon 5, which takes the click instead of the toggle under it. The mask stays
    // at the 4 left by the loop, and delivering messages rules out a delayed change as well.
    window.click(selector, {113, 20 + 24 * 5});
    EXPECT_EQ(selector.getMask(), 4u);
    deliverPostedMessages();
    EXPECT_TRUE(changes.masks.empty());

    // A toggle's change cancels the pending one of "none": heard once.
    window.click(selector, pairAt());
    window.click(selector, toggleAt(7));
    EXPECT_EQ(changes.masks, std::vector<std::uint32_t>{1u << 7});
    deliverPostedMessages();
    EXPECT_EQ(changes.masks, std::vector<std::uint32_t>{1u << 7});
}

TEST_F(InstrumentSelector, SetTypeVisibleUsesBitTypeAnd31)
{
    // 33 & 31 is 1, so this clears the same bit as type 1: 4095 becomes 4093.
    selector.setTypeVisible(33, false); // bit 1
    EXPECT_EQ(selector.getMask(), 4093u);
    // Bit 20 is kept in the mask although no toggle stands for it, so the mask may exceed 4095.
    selector.setTypeVisible(20, true); // a bit beyond the twelve classes
    EXPECT_EQ(selector.getMask(), 4093u | (1u << 20));
    // The call leaves the toggles alone: toggle 1 is still on while bit 1 is clear. Code that
    // wants them to agree has to set them itself.
    EXPECT_EQ(toggleStates(), 4095u) << "the toggles are the caller's";
    // Both changes are counted without delivering messages, so each call notifies before it
    // returns.
    EXPECT_EQ(changes.masks.size(), 2u);
}

} // namespace
} // namespace vk::soundmap
