#pragma once
// The Sound Map browser's instrument selector: a toggle per instrument
// class with its marker, and one "all" / "none" button whose face shows the
// next action. It publishes a 12-bit mask of the classes shown (bit t:
// class t) to its change listeners. Shift-clicking a class's toggle shows
// that class alone. Message thread only.
#include "gui/soundmap/PresetMapButton.h"
#include "gui/soundmap/SoundMapTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>

namespace vk::soundmap {

class CInstSelectorComponent final : public juce::Component,
                                     public juce::ChangeBroadcaster,
                                     public juce::Button::Listener {
public:
    CInstSelectorComponent();
    ~CInstSelectorComponent() override;

    // The classes shown; the change listeners read it.
    std::uint32_t getMask() const { return mask_; }

    // Shows or hides class `type` (Shift held: shows that class alone) and
    // tells every change listener at once.
    void setTypeVisible(int type, bool on);
    // Toggle k takes bit k of `mask`, without notifications.
    void setToggleStates(std::uint32_t mask);

    juce::ToggleButton& toggle(int type) { return *toggles_[static_cast<size_t>(type)]; }
    PresetMapButton& icon(int type) { return *icons_[static_cast<size_t>(type)]; }
    juce::ImageButton& allButton() { return *all_; }
    juce::ImageButton& noneButton() { return *none_; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

private:
    std::uint32_t mask_ = kAllInstrumentTypesMask;
    std::unique_ptr<juce::ImageButton> all_;
    std::unique_ptr<juce::ImageButton> none_;
    std::array<std::unique_ptr<juce::ToggleButton>, kInstrumentTypeCount> toggles_;
    std::array<std::unique_ptr<PresetMapButton>, kInstrumentTypeCount> icons_;
};

} // namespace vk::soundmap
