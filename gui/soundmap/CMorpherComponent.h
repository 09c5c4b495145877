#pragma once
// The morph pad: a 512 × 512 square with the browser's four snapshot slots
// at its edges (N, E, S, W), each with its patch's name and its marker.
// Pressing and dragging on the pad morphs between the stored sounds
// (CMorpherUtil); a slot's marker sends the browser its recall command
// ("FW", "FN", "FS", "FE") as an action message. Message thread only.
#include "gui/soundmap/Morphing.h"
#include "gui/soundmap/PresetMapButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace vk::soundmap {

class CMorpherComponent final : public juce::Component,
                                public CMorpherUtil,
                                public juce::ActionBroadcaster,
                                public juce::Button::Listener {
public:
    static constexpr juce::uint32 kBehindColour = 0xffffffff;

    // The adapter is not owned and outlives the pad.
    explicit CMorpherComponent(ISoundMapSupport& adapter);
    ~CMorpherComponent() override;

    // Stores a snapshot in a slot: the entry (not owned; may be null), its
    // name on the slot's label, its class on the slot's marker (then shown),
    // and the synthesizer's current values as the slot's sound.
    void setSnapshot(PresetMapEntry* entry, int slot);

    juce::Label& slotLabel(int slot);
    PresetMapButton& slotButton(int slot);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void buttonClicked(juce::Button* button) override;

private:
    // By slot number (N 0, E 1, S 2, W 3).
    std::array<std::unique_ptr<juce::Label>, kMorphSlotCount> labels_;
    std::array<std::unique_ptr<PresetMapButton>, kMorphSlotCount> buttons_;
    juce::Image background_;
};

} // namespace vk::soundmap
