/*
 * Builds the morph pad from the layout table and turns mouse gestures and marker clicks into work
 * for others. Press, drag and release go to the inherited morph methods in that order, while
 * setSnapshot supplies the sound held at a slot. Marker clicks leave as action messages, so the
 * pad loads no patch itself. Labels, markers and stored sounds share one slot number.
 */
#include "gui/soundmap/CMorpherComponent.h"

#include "gui/layout/MorphPadLayout.h"

#include "gui/images/ArtworkImages.h"

namespace vk::soundmap {

namespace {

juce::Rectangle<int> toRectangle(const PadRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

} // namespace

CMorpherComponent::CMorpherComponent(ISoundMapSupport& adapter)
    : CMorpherUtil(static_cast<juce::Component&>(*this), adapter),
      background_(artwork::getImage(kMorphPadImage))
{
    setSize(kMorphPadSize, kMorphPadSize);
    for (const PadSlot& s : kMorphPadSlots) {
        // The arrays are filled by the row's slot number, not by its place in the table, so rows
        // may stand in another order. Each slot needs a row, because the accessors and the
        // destructor dereference these pointers unchecked.
        const auto k = static_cast<size_t>(s.slot);
        setSlotPosition(s.slot, {s.pointX, s.pointY});

        auto label = std::make_unique<juce::Label>(juce::String(), "<no preset loaded>");
        label->setFont(juce::Font(kMorphPadTextHeight, juce::Font::plain));
        label->setJustificationType(juce::Justification::centredLeft);
        label->setEditable(false, false, false);
        label->setColour(juce::Label::textColourId, juce::Colour(kMorphPadTextColour));
        label->setColour(juce::Label::textWhenEditingColourId, juce::Colours::black);
        label->setColour(juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
        label->setBounds(toRectangle(s.label));
        addAndMakeVisible(*label);
        labels_[k] = std::move(label);

        auto button = std::make_unique<PresetMapButton>(nullptr, 0);
        button->setBounds(toRectangle(s.button));
        button->addListener(this);
        // Added hidden; setSnapshot makes the marker visible.
        addChildComponent(*button);
        buttons_[k] = std::move(button);
    }
    // Raised after the loop, since children added later lie above earlier ones. The false leaves
    // keyboard focus where it is.
    arrows().toFront(false);
}

CMorpherComponent::~CMorpherComponent()
{
    for (auto& b : buttons_)
        b->removeListener(this);
}

juce::Label& CMorpherComponent::slotLabel(int slot)
{
    // Out-of-range numbers are clamped: with four slots, 9 gives slot 3 and -1 gives slot 0.
    return *labels_[static_cast<size_t>(juce::jlimit(0, kMorphSlotCount - 1, slot))];
}

PresetMapButton& CMorpherComponent::slotButton(int slot)
{
    return *buttons_[static_cast<size_t>(juce::jlimit(0, kMorphSlotCount - 1, slot))];
}

void CMorpherComponent::setSnapshot(PresetMapEntry* entry, int slot)
{
    // A bad number is dropped here, not clamped as in the accessors, so it cannot overwrite the
    // snapshot of an end slot.
    if (slot < 0 || slot >= kMorphSlotCount)
        return;
    const auto k = static_cast<size_t>(slot);
    labels_[k]->setText(entry != nullptr ? juce::String::fromUTF8(entry->name) : juce::String(),
                        juce::dontSendNotification);
    // A null entry falls back to type 0 and an empty name, and the marker is still shown.
    buttons_[k]->setType(entry != nullptr ? entry->type : 0);
    buttons_[k]->setVisible(true);
    // The sound playing now, which may hold edits the stored patch lacks.
    setSlot(slot, entry, adapter_.captureParameters());
}

void CMorpherComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kBehindColour));
    if (background_.isValid())
        g.drawImage(
            background_,
            juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(kMorphPadSize), static_cast<float>(kMorphPadSize)),
            juce::RectanglePlacement::stretchToFit);
    g.setColour(juce::Colour(kMorphPadTextColour));
    g.setFont(juce::Font(kMorphPadTextHeight, juce::Font::plain));
    for (const PadSlot& s : kMorphPadSlots)
        g.drawText(juce::String(s.caption.data(), s.caption.size()), toRectangle(s.captionBox),
                   juce::Justification::centred, true);
    // Drawn last so that the line lies over the artwork and the captions.
    paintMorphLine(g);
}

void CMorpherComponent::mouseDown(const juce::MouseEvent& e)
{
    startMorph(e.position);
}

void CMorpherComponent::mouseDrag(const juce::MouseEvent& e)
{
    dragMorph(e.position);
}

void CMorpherComponent::mouseUp(const juce::MouseEvent&)
{
    endMorph();
}

void CMorpherComponent::buttonClicked(juce::Button* button)
{
    for (const PadSlot& s : kMorphPadSlots)
        if (buttons_[static_cast<size_t>(s.slot)].get() == button)
            sendActionMessage(juce::String(s.command.data(), s.command.size()));
}

} // namespace vk::soundmap
