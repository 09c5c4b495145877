#pragma once
// The product's look of the MIDI-learn window: its look-and-feel and the
// images of the artwork table.
#include "gui/images/ArtworkImages.h"
#include "gui/kit/MidiLearnWindow.h"
#include "gui/kit/VektariLookAndFeel.h"

namespace vk::gui {

class VektariLearnWindowGuiResources final : public MidiLearnGuiResourcesGetter {
public:
    juce::LookAndFeel* getLookAndFeel() override { return &VektariLookAndFeel::getInstance(); }
    juce::Image getBackgroundImage() override { return vk::artwork::getImage("learnBackground.png"); }
    juce::Image getClearButtonImages() override { return vk::artwork::getImage("learnClear.png"); }
    juce::Image getCloseButtonImages() override { return vk::artwork::getImage("learnClose.png"); }
    juce::Image getSliderThumbImages() override { return vk::artwork::getImage("learnThumbs.png"); }
    juce::Image getSliderTrackImage() override { return vk::artwork::getImage("learnTrack.png"); }
};

} // namespace vk::gui
