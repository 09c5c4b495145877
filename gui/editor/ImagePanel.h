#pragma once
// A panel of a fixed size that shows the product's images, the first one
// at the back; without images it fills itself with a colour, or stays
// transparent. The editor's panels are these until each gets its own
// controls. Hook: the about panel replaces it.
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace vk::gui {

class ImagePanel final : public juce::Component {
public:
    ImagePanel(const juce::String& name, int width, int height, std::vector<juce::String> imageNames,
               std::optional<juce::Colour> fill = std::nullopt);

    void paint(juce::Graphics& g) override;

private:
    std::vector<juce::Image> images_;
    std::optional<juce::Colour> fill_;
};

} // namespace vk::gui
