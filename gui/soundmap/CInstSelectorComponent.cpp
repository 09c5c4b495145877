/*
 * Turns clicks on a set of toggles and on an all/none pair into one bit mask that listeners read
 * after a change message. buttonClicked receives the clicks: the pair rewrites the whole mask,
 * while a toggle goes through setTypeVisible, which edits one bit or, with Shift held, replaces
 * the mask. mask_ is the state that counts; the toggles mirror it and are updated silently, so a
 * redraw does not come back as a click. A toggle's change reaches listeners before the call
 * returns, whereas the pair's is posted and arrives later from the message loop.
 */
#include "gui/soundmap/CInstSelectorComponent.h"

#include "gui/layout/BrowserLayout.h"

#include "gui/images/ArtworkImages.h"

namespace vk::soundmap {

namespace {

// The constructor reads kToggles by index, and that index is also the class's bit in the mask:
// "Bass" in row 2 answers to bit 2, value 4. Moving a row therefore gives its text to another
// class.
struct ToggleText {
    const char* name;
    const char* text;
    const char* tooltip;
};

// By class, 0..11.
constexpr std::array<ToggleText, kInstrumentTypeCount> kToggles = {{
    {"none button", "Other", "Hide/Show Other Presets"},
    {"pad button", "Pad", "Hide/Show Pad Presets"},
    {"bass button", "Bass", "Hide/Show Bass Presets"},
    {"lead button", "Lead", "Hide/Show Lead Presets"},
    {"EFX button", "EFX", "Hide/Show EFX Presets"},
    {"FM button", "FM", "Hide/Show FM Presets"},
    {"brass button", "Brass", "Hide/Show Brass Presets"},
    {"percussive button", "Percussive", "Hide/Show Percussive Presets"},
    {"sequence button", "Sequence", "Hide/Show Sequence/Arp Presets"},
    {"strings button", "Strings", "Hide/Show Strings Presets"},
    {"guitar button", "Guitar", "Hide/Show Guitar Presets"},
    {"kbd button", "Keyboard", "Hide/Show Keyboard Presets"},
}};

juce::Rectangle<int> toRectangle(const StripRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

// An image button without a hover effect.
std::unique_ptr<juce::ImageButton> makePairButton(const char* name, const char* tooltip, const char* normalImage,
                                                  const char* pressedImage)
{
    auto b = std::make_unique<juce::ImageButton>(name);
    const juce::Colour none(0x00000000);
    const juce::Image normal = artwork::getImage(normalImage);
    // The first flag keeps the button from taking the image's size, because resized() sets its
    // bounds; the images scale to fit those and keep their proportions.
    b->setImages(false, true, true, normal, 1.0f, none, normal, 1.0f, none, artwork::getImage(pressedImage), 1.0f,
                 none);
    b->setTooltip(tooltip);
    return b;
}

} // namespace

CInstSelectorComponent::CInstSelectorComponent()
{
    all_ = makePairButton("all", "Select all instrument types", kSelectAllImage, kSelectAllPressedImage);
    none_ = makePairButton("none", "Unselect all instrument types", kSelectNoneImage, kSelectNonePressedImage);
    // Both buttons get the same bounds, so the order of adding decides which one is seen and takes
    // the clicks.
    for (juce::ImageButton* b : {all_.get(), none_.get()}) { // "none" above "all"
        b->addListener(this);
        addAndMakeVisible(*b);
    }
    for (int k = 0; k < kInstrumentTypeCount; ++k) {
        const ToggleText& t = kToggles[static_cast<size_t>(k)];
        auto toggle = std::make_unique<juce::ToggleButton>(t.text);
        toggle->setName(t.name);
        toggle->setTooltip(t.tooltip);
        toggle->setColour(juce::ToggleButton::textColourId, juce::Colour(kSelectorToggleTextColour));
        // Starts on to match mask_, which begins with every class shown.
        toggle->setToggleState(true, juce::dontSendNotification);
        toggle->addListener(this);
        addAndMakeVisible(*toggle);
        toggles_[static_cast<size_t>(k)] = std::move(toggle);
    }
    // Above the toggles; a click on one does nothing.
    for (int k = 0; k < kInstrumentTypeCount; ++k) {
        auto icon = std::make_unique<PresetMapButton>(nullptr, k);
        addAndMakeVisible(*icon);
        icons_[static_cast<size_t>(k)] = std::move(icon);
    }
    // Must stay last: setSize calls resized() at once, and that dereferences every button, toggle
    // and icon.
    setSize(600, 400);
}

CInstSelectorComponent::~CInstSelectorComponent()
{
    all_->removeListener(this);
    none_->removeListener(this);
    for (auto& t : toggles_)
        t->removeListener(this);
}

void CInstSelectorComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kSelectorBackgroundColour));
}

void CInstSelectorComponent::resized()
{
    all_->setBounds(toRectangle(kSelectorAllNone));
    none_->setBounds(toRectangle(kSelectorAllNone));
    for (int k = 0; k < kInstrumentTypeCount; ++k) {
        toggles_[static_cast<size_t>(k)]->setBounds(toRectangle(selectorToggleBounds(k)));
        icons_[static_cast<size_t>(k)]->setBounds(toRectangle(selectorIconBounds(k)));
    }
}

void CInstSelectorComponent::setToggleStates(std::uint32_t mask)
{
    for (int k = 0; k < kInstrumentTypeCount; ++k)
        toggles_[static_cast<size_t>(k)]->setToggleState((mask >> k & 1u) != 0, juce::dontSendNotification);
}

void CInstSelectorComponent::setTypeVisible(int type, bool on)
{
    // The & 31 keeps the shift within the 32-bit mask, since a shift by 32 or more is undefined.
    // Type 3 gives 8.
    const std::uint32_t bit = 1u << (static_cast<unsigned>(type) & 31u);
    // Shift ignores `on`. A click on a shown class has already switched its toggle off, so
    // setToggleStates turns it back on and clears the others: type 2 leaves the mask at 4.
    if (juce::ModifierKeys::getCurrentModifiers().isShiftDown()) {
        mask_ = bit;
        setToggleStates(bit);
    } else {
        // The toggle is not touched here, since the click that led here has already switched it.
        mask_ = on ? (mask_ | bit) : (mask_ & ~bit);
    }
    sendSynchronousChangeMessage();
}

void CInstSelectorComponent::buttonClicked(juce::Button* button)
{
    if (button == all_.get()) {
        mask_ = kAllInstrumentTypesMask;
        setToggleStates(mask_);
        none_->setVisible(true);
        sendChangeMessage();
        return;
    }
    if (button == none_.get()) {
        mask_ = 0;
        setToggleStates(mask_);
        none_->setVisible(false); // reveals "all" below it
        sendChangeMessage();
        return;
    }
    for (int k = 0; k < kInstrumentTypeCount; ++k)
        if (button == toggles_[static_cast<size_t>(k)].get()) {
            // The toggle flips before its listeners are called, so this is the new state.
            setTypeVisible(k, button->getToggleState());
            return;
        }
}

} // namespace vk::soundmap
