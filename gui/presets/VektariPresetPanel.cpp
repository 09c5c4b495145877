/*
 * Runs the page around one set of radio keys: the key that is on decides which browser shows,
 * which section is drawn joined to it and how tall the upper section is. setMultiFilterManager has
 * to come first, because it builds the children; until then painting and manager messages do
 * nothing and layout only computes sizes. Control then flows both ways: a click goes through
 * buttonClicked, which can write the displayed-layer parameter, and a manager message can queue a
 * click or switch the lower section on or off. resized stores the sizes that the paint methods
 * reuse.
 */
#include "gui/presets/VektariPresetPanel.h"

#include "presets/MorvanePreset.h"
#include "presets/MorvanePresetManagerListener.h"
#include "presets/VektariMultiFilterManager.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "plugin/parameters/ParameterIndex.h"
#include "gui/presets/VektariPropertiesPanels.h"
#include "gui/presets/VektariTemplatePanel.h"
#include "gui/kit/ParameterAttachment.h"

namespace vk::gui {

namespace {

using vk::presets::MorvanePreset;

// Values written to GuiParamDisplayedLayer when a program key is chosen; the layer message handled
// below codes the lower layer as 1 instead.
constexpr float kLowerLayer = 0.5f;
constexpr float kUpperLayer = 0.0f;
constexpr int kButtonHeight = 16;
constexpr int kSectionTop = 7; // the section frame reaches this far above its panel
constexpr int kBrowserX = 420;
constexpr float kCorner = 4.0f;
// Taken off the upper section's height while Lower is chosen, so that the lower section's bridge
// can run beneath it to the browser: the bridge starts 20 above the lower section's bottom, and
// the shortened section ends 30 above it.
constexpr int kLowerShortening = 30;

VektariLookAndFeel& lcd()
{
    return VektariLookAndFeel::getInstance();
}

// The first Mode value, or an empty string when there is no preset or no value. Callers take empty
// as unknown and leave the lower section as it is.
juce::String modeOf(const MorvanePreset* preset)
{
    if (preset == nullptr)
        return {};
    juce::StringArray values;
    preset->getAttributeValues("Mode", values);
    return values.isEmpty() ? juce::String() : values[0];
}

} // namespace

VektariPresetPanel::VektariPresetPanel(MVGuiInterface* gui, EditorEnvironment* env)
    : guiInterface(gui),
      environment(env)
{
    setLookAndFeel(&lcd());
}

VektariPresetPanel::~VektariPresetPanel()
{
    // Unregistering comes before the children go, so that no manager message reaches a
    // half-destroyed panel.
    if (multiFilterManager != nullptr)
        multiFilterManager->removeListener(this);
    // Children, last first.
    upperBrowser.reset();
    lowerBrowser.reset();
    patchBrowser.reset();
    for (size_t i = buttons.size(); i-- > 0;)
        buttons[i].reset();
    upperPanel.reset();
    lowerPanel.reset();
    patchPanel.reset();
}

VektariTemplatePanel* VektariPresetPanel::browser(Section s) const
{
    switch (s) {
    case kPatch:
        return patchBrowser.get();
    case kLower:
        return lowerBrowser.get();
    case kUpper:
        return upperBrowser.get();
    }
    return nullptr;
}

void VektariPresetPanel::setMultiFilterManager(vk::presets::VektariMultiFilterManager* m)
{
    // Only the first non-null manager is taken; a second one would rebuild the children under a
    // shownBrowser that still points at an old one.
    if (m == nullptr || multiFilterManager != nullptr)
        return;
    multiFilterManager = m;
    patchPanel = std::make_unique<VektariMultiPropertiesPanel>(m);
    addAndMakeVisible(*patchPanel);
    lowerPanel = std::make_unique<VektariProgramPropertiesPanel>(m->getLower());
    addAndMakeVisible(*lowerPanel);
    upperPanel = std::make_unique<VektariProgramPropertiesPanel>(m->getUpper());
    addAndMakeVisible(*upperPanel);
    const char* names[] = {"Patch", "Lower", "Upper"};
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto button = std::make_unique<VKTLcdTextButton>(names[i], 0);
        button->addListener(this);
        button->setClickingTogglesState(true);
        button->setRadioGroupId(1);
        addAndMakeVisible(*button);
        buttons[i] = std::move(button);
    }
    patchBrowser = std::make_unique<VektariMultiPanel>(guiInterface, environment);
    lowerBrowser = std::make_unique<VektariProgramPanel>(guiInterface, environment);
    upperBrowser = std::make_unique<VektariProgramPanel>(guiInterface, environment);
    // Added hidden; buttonClicked makes one visible at a time.
    for (VektariTemplatePanel* b : {browser(kPatch), browser(kLower), browser(kUpper)})
        addChildComponent(*b);
    // Bounds set before the manager was known got no further than the size calculations, so the
    // children are placed now.
    if (!getBounds().isEmpty())
        resized();
    // triggerClick only posts the click, so buttonClicked runs after this method has returned,
    // when the browsers have their managers. Until then shownBrowser is null and the sections
    // paint as unchosen.
    buttons[kPatch]->triggerClick();
    patchBrowser->setFilterManager(m);
    lowerBrowser->setFilterManagers(m->getLower(), m);
    upperBrowser->setFilterManagers(m->getUpper(), m);
    m->addListener(this);
    const juce::String mode = modeOf(m->getCurrentPreset());
    if (mode.isNotEmpty())
        setLowerLayerEnabled(mode != "Whole");
}

void VektariPresetPanel::setLowerLayerEnabled(bool enabled)
{
    if (buttons[kLower] == nullptr || buttons[kLower]->isEnabled() == enabled)
        return;
    // paint reads the key's enabled state to fade the section, so the key has to change before the
    // repaint.
    buttons[kLower]->setEnabled(enabled);
    lowerPanel->setEnabled(enabled);
    repaint();
}

void VektariPresetPanel::presetFilterManagerMessage(int type, int int1, int, void* pointer)
{
    using namespace vk::presets;
    if (buttons[kPatch] == nullptr)
        return;
    switch (type) {
    case PresetMsgAttributeChanged:
    case PresetMsgSelected: {
        // For a selection int1 is the id of the manager it came from; only a selected patch has
        // the Mode that matters here.
        if (type == PresetMsgSelected && int1 != presets::kPatchFilterManagerId)
            break;
        const juce::String mode = modeOf(static_cast<const MorvanePreset*>(pointer));
        if (mode.isNotEmpty())
            setLowerLayerEnabled(mode != "Whole");
        break;
    }
    case PresetMsgLayerChanged: {
        // With Patch on, the patch browser stays, whichever layer is displayed.
        if (buttons[kPatch]->getToggleState())
            break;
        const Section wanted = int1 == 1 ? kLower : kUpper;
        // A key that is already on is not clicked again, which ends the round trip when the
        // message was caused by that key's own parameter change. A posted click on a disabled
        // Lower key has no effect.
        if (!buttons[wanted]->getToggleState())
            buttons[wanted]->triggerClick();
        break;
    }
    default:
        break;
    }
}

void VektariPresetPanel::buttonClicked(juce::Button* button)
{
    int chosen = -1;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (button == buttons[i].get())
            chosen = static_cast<int>(i);
    // The radio group tells the key it turned off too.
    if (chosen < 0 || !button->getToggleState())
        return;
    if (shownBrowser != nullptr)
        shownBrowser->setVisible(false);
    const auto section = static_cast<Section>(chosen);
    shownBrowser = browser(section);
    shownBrowser->setVisible(true);
    // Patch leaves the displayed layer as it was; without an interface the browser still switches.
    if (section != kPatch && multiFilterManager != nullptr)
        if (MVGuiInterface* gui = multiFilterManager->getGuiInterface())
            ParameterAttachment(gui, vk::plugin::GuiParamDisplayedLayer)
                .setValue(section == kLower ? kLowerLayer : kUpperLayer);
    patchPanel->selected = section == kPatch;
    lowerPanel->selected = section == kLower;
    upperPanel->selected = section == kUpper;
    patchPanel->updateEditability();
    lowerPanel->updateEditability();
    upperPanel->updateEditability();
    // Starts from the stored full bounds, not the current ones, so that choosing Lower again does
    // not shrink the section further.
    juce::Rectangle<int> upperBounds = upperNormalBounds;
    if (section == kLower)
        upperBounds.setHeight(upperBounds.getHeight() - kLowerShortening);
    upperPanel->setBounds(upperBounds);
    repaint();
}

void VektariPresetPanel::resized()
{
    const int w = getWidth();
    // At a height of 185, d is 139, sizeA 41 and sizeB 97, both rounded down. yb is then 69, the
    // program sections run from y 85 to 174 and the frame from 18 to 174, so their bottoms line
    // up.
    const int d = getHeight() - 46;
    sizeA = d * 30 / 100;
    sizeB = d * 70 / 100;
    const int yb = sizeA + 28;
    frame = {kBrowserX - margin, 18, w - 420, sizeA + sizeB + 18};
    if (multiFilterManager == nullptr)
        return;
    buttons[kPatch]->setBounds(160, 10, buttonWidth, kButtonHeight);
    patchPanel->setBounds(margin, 26, 380, sizeA - titleOffset);
    buttons[kLower]->setBounds(62, yb, buttonWidth, kButtonHeight);
    lowerPanel->setBounds(margin, yb + 16, 185, sizeB - titleOffset);
    buttons[kUpper]->setBounds(257, yb, buttonWidth, kButtonHeight);
    upperNormalBounds = {205, yb + 16, 185, sizeB - titleOffset};
    juce::Rectangle<int> upperBounds = upperNormalBounds;
    // A resize while Lower is chosen has to keep the room for its bridge.
    if (buttons[kLower]->getToggleState())
        upperBounds.setHeight(upperBounds.getHeight() - kLowerShortening);
    upperPanel->setBounds(upperBounds);
    for (VektariTemplatePanel* b : {browser(kPatch), browser(kLower), browser(kUpper)})
        b->setBounds(kBrowserX, 28, w - 440, sizeA + sizeB - 2);
}

void VektariPresetPanel::paintSection(juce::Graphics& g, juce::Rectangle<int> panel, bool faded)
{
    const float alpha = faded ? 0.5f : 1.0f;
    const auto x = static_cast<float>(panel.getX());
    const auto y = static_cast<float>(panel.getY());
    const auto pw = static_cast<float>(panel.getWidth());
    const auto ph = static_cast<float>(panel.getHeight());
    g.setColour(lcd().darkColour.withMultipliedAlpha(alpha));
    g.fillRoundedRectangle(x, y - kSectionTop, pw - 1.0f, ph + kSectionTop, kCorner);
    g.setColour(lcd().greyColour.withMultipliedAlpha(alpha));
    g.drawRoundedRectangle(x + 1.0f, y - 6.0f, pw - 3.0f, ph + 5.0f, kCorner, 1.0f);
}

void VektariPresetPanel::paintChosenSection(juce::Graphics& g, juce::Rectangle<int> panel, Section section)
{
    const int x = panel.getX(), y = panel.getY(), w = panel.getWidth(), h = panel.getHeight();
    const int yT = y - kSectionTop;
    const int right = getWidth() - 10;
    // j1 and j2 are the top and bottom of the bridge, fT and fB those of the browser frame. The
    // bridge leaves near the section's top, except for Lower, where it leaves near the bottom. At
    // a height of 185 the lower section starts at y 85 and is 89 high, so its bridge spans 154 to
    // 169, clear of the upper section ending at 144.
    int j1 = yT + 10, j2 = yT + 30, fT = 18, fB = sizeA + sizeB + 36;
    if (section == kPatch) {
        // The frame starts level with the patch section's top edge and keeps its height.
        fT = yT;
        fB = yT + sizeA + sizeB + 18;
    } else if (section == kLower) {
        j1 = y + h - 20;
        j2 = y + h - 5;
    }
    // Clockwise from the section's top left: out along the top of the bridge, around the frame and
    // back along the bottom of the bridge, so section and browser share one outline with no line
    // between them.
    const int points[][2]
        = {{x, yT},     {x + w - 1, yT}, {x + w - 1, j1}, {kBrowserX, j1}, {kBrowserX, fT},    {right, fT},
           {right, fB}, {kBrowserX, fB}, {kBrowserX, j2}, {x + w - 1, j2}, {x + w - 1, y + h}, {x, y + h}};
    juce::Path path;
    path.startNewSubPath(static_cast<float>(points[0][0]), static_cast<float>(points[0][1]));
    for (size_t i = 1; i < std::size(points); ++i)
        path.lineTo(static_cast<float>(points[i][0]), static_cast<float>(points[i][1]));
    path.closeSubPath();
    path = path.createPathWithRoundedCorners(kCorner);
    g.setColour(lcd().darkColour.brighter(0.2f));
    g.fillPath(path);
    g.setColour(lcd().greyColour);
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

void VektariPresetPanel::paint(juce::Graphics& g)
{
    if (multiFilterManager == nullptr)
        return;
    const bool lowerFaded = !buttons[kLower]->isEnabled();
    const std::pair<Section, juce::Component*> sections[]
        = {{kPatch, patchPanel.get()}, {kLower, lowerPanel.get()}, {kUpper, upperPanel.get()}};
    for (const auto& [section, panel] : sections) {
        if (shownBrowser != nullptr && shownBrowser == browser(section))
            paintChosenSection(g, panel->getBounds(), section);
        else
            paintSection(g, panel->getBounds(), section == kLower && lowerFaded);
    }
    // A short connector above each program section, from the foot of the patch section to the
    // program's key: at a height of 185 it runs from y 59 to 70, and the key starts at 69.
    for (juce::Component* panel :
         {static_cast<juce::Component*>(lowerPanel.get()), static_cast<juce::Component*>(upperPanel.get())}) {
        const float alpha = panel == lowerPanel.get() && lowerFaded ? 0.5f : 1.0f;
        g.setColour(lcd().greyColour.withMultipliedAlpha(alpha));
        const float cx = static_cast<float>(panel->getX() + panel->getWidth() / 2);
        g.drawLine(cx, static_cast<float>(panel->getY() - 15), cx, static_cast<float>(panel->getY() - 26), 3.0f);
    }
}

} // namespace vk::gui
