/*
 * Builds a panel from the front panel's placement tables and a hand-laid row of LCD widgets, then
 * answers lookups over what it built. Each child passes through one function that places it, shows
 * it and stores it with a class name and an id, so the lookups follow construction order. Button
 * groups are held apart from the children and refer to buttons the entries own, which fixes the
 * order of destruction. The rectangle set for the LCD widgets is used again when painting.
 */
#include "tests/gui/support/WidgetGallery.h"

#include "gui/layout/FrontPanelLayout.h"
#include "gui/kit/VKTIndicators.h"
#include "gui/kit/VKTLcdControls.h"
#include "gui/kit/VKTLcdKnobs.h"
#include "gui/kit/VKTLcdToolBarButtons.h"
#include "gui/kit/VKTSkins.h"
#include "gui/kit/VektariLookAndFeel.h"

#include "gui/images/ArtworkImages.h"

namespace vk::test {

namespace {

constexpr int kUnisonVoices = 977; // shows 2 to 4
constexpr int kNotePriority = 976; // three items
constexpr int kPolyphony = 1009; // shows 2 to 32
constexpr int kLcdKnobId = 30;

} // namespace

WidgetGallery::WidgetGallery(MVGuiInterface& gui, plugin::ProcessorServices& processor)
{
    using namespace gui;
    setImage(artwork::getImage("frontPanel.png"));
    setSize(kFrontPanelWidth, kFrontPanelHeight);

    // The skins where the front panel puts them.
    for (const ControlPlacement& c : controlPlacements()) {
        // The same id goes to the skin and into the entry, which is what lets findBound() reach
        // this control later.
        auto skin = createSkin(c.skin, &gui, c.id);
        const SkinArt& art = skinArt(c.skin);
        add(art.className, c.id, std::move(skin), {c.x, c.y, art.width, art.height});
    }
    for (const LedGroupPlacement& row : ledGroupPlacements()) {
        auto& group = groups_.emplace_back(std::make_unique<MVButtonGroup>(&gui, row.id));
        // For such a row the group gets a null ahead of its LEDs: three LEDs make four addButton()
        // calls, the first LED coming second.
        if (row.emptyFirst)
            group->addButton(nullptr);
        const SkinArt& art = skinArt(row.skin);
        for (int i = 0; i < row.ledCount; ++i) {
            // The row's id belongs to the group, so each LED is created and recorded with -1 and
            // findBound() does not find it under the row's id.
            auto& led
                = add(art.className, -1, createSkin(row.skin, &gui, -1), {row.xs[i], kLedRowY, art.width, art.height});
            // The skin comes back as a plain component; the cast yields null if it is not a
            // juce::Button.
            group->addButton(dynamic_cast<juce::Button*>(&led));
        }
    }
    for (const PanelButtonPlacement& b : panelButtonPlacements()) {
        const SkinArt& art = skinArt(b.skin);
        add(art.className, -1, createSkin(b.skin, &gui, -1), {b.x, kLedRowY, art.width, art.height});
    }

    // The LCD widgets in the keyboard's place.
    lcdArea_ = {kKeyboardBounds.x, kKeyboardBounds.y, kKeyboardBounds.width, kKeyboardBounds.height};
    // The offsets below count from a point 10 pixels inside the LCD area, so the whole row moves
    // with the keyboard's bounds.
    const int x0 = lcdArea_.getX() + 10;
    const int y0 = lcdArea_.getY() + 10;
    // Two knobs share one id, at 40 and at 20 pixels. findBound() returns this larger one because
    // it is added first.
    add("VKTLcdKnob", kLcdKnobId, std::make_unique<VKTLcdKnob>(&gui, kLcdKnobId), {x0, y0, 40, 40});
    add("VKTLcdKnob", kLcdKnobId, std::make_unique<VKTLcdKnob>(&gui, kLcdKnobId), {x0 + 50, y0 + 10, 20, 20});
    add("VKTLcdNumericalSwitch", kUnisonVoices, std::make_unique<VKTLcdNumericalSwitch>(&gui, kUnisonVoices, 2, 4),
        {x0 + 80, y0 + 10, 36, 20});
    add("VKTLcdNumericalSwitch", kPolyphony, std::make_unique<VKTLcdNumericalSwitch>(&gui, kPolyphony, 2, 32),
        {x0 + 126, y0 + 10, 36, 20});
    auto combo = std::make_unique<VKTLcdComboBox>("Prio Mode", &gui, kNotePriority);
    combo->addItem("Low", 1);
    combo->addItem("High", 2);
    combo->addItem("Last", 3);
    combo->bindToParameter(-1);
    add("VKTLcdComboBox", kNotePriority, std::move(combo), {x0 + 172, y0 + 10, 44, 20});
    add("VKTLcdTextButton", -1, std::make_unique<VKTLcdTextButton>("All", 0), {x0 + 226, y0 + 10, 116, 20});
    add("VKTLcdButton", kLcdKnobId + 1, std::make_unique<VKTLcdButton>(&gui, kLcdKnobId + 1, "Sync", 1),
        {x0 + 352, y0 + 10, 50, 20});
    add("VKTSmallLcdCheckBox", kLcdKnobId + 2, std::make_unique<VKTSmallLcdCheckBox>(&gui, kLcdKnobId + 2, "Check"),
        {x0 + 412, y0 + 14, 12, 12});
    add("VKTSmallLcdButton", -1, std::make_unique<VKTSmallLcdButton>("Clear"), {x0 + 434, y0 + 12, 50, 16});
    auto text = std::make_unique<VKTLcdTextEditor>();
    // The false keeps the editor from sending a change message for this initial text.
    text->setText("Patch name", false);
    add("VKTLcdTextEditor", -1, std::move(text), {x0 + 494, y0 + 10, 120, 20});
    add("VKTCpuLevel", -1, std::make_unique<VKTCpuLevel>(processor), {x0 + 624, y0 + 10, 50, 20});
    auto midiLed = std::make_unique<VKTMidiLed>(&gui);
    // The LED keeps the size it was built with. It is read here because midiLed is null once it
    // has been moved into add().
    const juce::Rectangle<int> ledBounds(x0 + 684, y0 + 15, midiLed->getWidth(), midiLed->getHeight());
    add("VKTMidiLed", -1, std::move(midiLed), ledBounds);

    struct Tool {
        const char* className;
        std::unique_ptr<VKTLcdToolBarButton> button;
    };
    // A plain array, since the entries hold move-only pointers that a braced std::vector would
    // have to copy. The base class pointer lets one loop place all the keys.
    Tool tools[] = {
        {"VKTLcdToolBarNewButton", std::make_unique<VKTLcdToolBarNewButton>(&gui, "New")},
        {"VKTLcdToolBarSaveButton", std::make_unique<VKTLcdToolBarSaveButton>(&gui, "Save")},
        {"VKTLcdToolBarSaveAsButton", std::make_unique<VKTLcdToolBarSaveAsButton>(&gui, "Save As")},
        {"VKTLcdToolBarDeleteButton", std::make_unique<VKTLcdToolBarDeleteButton>(&gui, "Delete")},
        {"VKTLcdToolBarPenButton", std::make_unique<VKTLcdToolBarPenButton>(&gui, "Pen")},
        {"VKTLcdToolBarLineButton", std::make_unique<VKTLcdToolBarLineButton>(&gui, "Line")},
        {"VKTLcdToolBarRubberButton", std::make_unique<VKTLcdToolBarRubberButton>(&gui, "Rubber")},
        {"VKTLcdToolBarRandomButton", std::make_unique<VKTLcdToolBarRandomButton>(&gui, "Random")},
        {"VKTLcdToolBarPlayButton", std::make_unique<VKTLcdToolBarPlayButton>(&gui, "Play")},
        {"VKTLcdToolBarStopButton", std::make_unique<VKTLcdToolBarStopButton>(&gui, "Stop")},
    };
    int x = x0;
    for (Tool& t : tools) {
        add(t.className, -1, std::move(t.button), {x, y0 + 60, 30, 28});
        // Keys are 30 wide with a gap of 6: the first stands at x0, the second at x0 + 36, the
        // tenth at x0 + 324.
        x += 36;
    }
}

WidgetGallery::~WidgetGallery()
{
    // The groups go while the buttons they were given still exist; then the children go, last
    // added first. Resetting the pointers one by one makes that order explicit instead of leaving
    // it to the vector.
    groups_.clear();
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        it->component.reset();
}

juce::Component& WidgetGallery::add(const juce::String& className, int id, std::unique_ptr<juce::Component> component,
                                    juce::Rectangle<int> bounds)
{
    // The reference is taken before the pointer moves into the entry. It stays valid as entries_
    // grows, because the vector relocates only the pointers, not the components.
    juce::Component& c = *component;
    c.setBounds(bounds);
    addAndMakeVisible(c);
    entries_.push_back({className, id, std::move(component)});
    return c;
}

// The gallery keeps ownership of what it returns. Asking for -1 gives the first child recorded
// without an id, not null.
juce::Component* WidgetGallery::findBound(int id) const
{
    for (const Entry& e : entries_)
        if (e.id == id)
            return e.component.get();
    return nullptr;
}

// The name compared is the one passed to add(), not the component's C++ type, and the match is
// case-sensitive.
juce::Component* WidgetGallery::findClass(const juce::String& className) const
{
    for (const Entry& e : entries_)
        if (e.className == className)
            return e.component.get();
    return nullptr;
}

// Repeats stay in: a class placed several times, such as VKTLcdKnob, is listed once per child.
std::vector<juce::String> WidgetGallery::classNames() const
{
    std::vector<juce::String> names;
    for (const Entry& e : entries_)
        names.push_back(e.className);
    return names;
}

void WidgetGallery::paint(juce::Graphics& g)
{
    // The base class paints first, so the window covers its picture. The children are drawn after
    // this method and end up on top of both.
    MVPanel::paint(g);
    // An LCD window under the LCD widgets.
    g.setColour(gui::VektariLookAndFeel::getInstance().darkColour);
    g.fillRoundedRectangle(lcdArea_.toFloat(), 6.0f);
}

} // namespace vk::test
