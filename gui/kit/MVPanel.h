#pragma once
// The base of nearly every panel and page: a component that may show a
// background image, stretched over its whole area.
#include <juce_gui_basics/juce_gui_basics.h>

namespace vk::gui {

class MVPanel : public juce::Component {
public:
    MVPanel() = default;
    // Keeps the image and takes its size, keeping the position.
    void setImage(const juce::Image& image);
    // The background as a shared handle (no pixel copy): the toolbar cuts
    // its button images out of it.
    juce::Image getImage() const { return image; }

    void paint(juce::Graphics& g) override;

protected:
    juce::Image image; // null: nothing drawn
};

} // namespace vk::gui
