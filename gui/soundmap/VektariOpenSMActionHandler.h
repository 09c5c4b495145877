#pragma once
// The Sound-Map opener: a member of the toolbar. The toolbar's "Open
// SoundMap" button toggles the map's window through it, and the toolbar
// tells it whenever the current patch changes.
//
// This first form only carries the opener's interface: toggling and marking
// a patch do nothing until the map's window is built.
#include "soundmap/ISoundMapSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string_view>

namespace vk::presets {
class VektariMultiFilterManager;
}
namespace vk::plugin {
class VektariAudioFilter;
}

namespace vk::soundmap {

class VektariOpenSMActionHandler : public juce::ComponentListener, public ISoundMapWindowCloser {
public:
    VektariOpenSMActionHandler() = default;
    ~VektariOpenSMActionHandler() override;

    // Shows the map's window (made on first use) or hides it when shown.
    void toggleSoundMap(presets::VektariMultiFilterManager& patches, plugin::VektariAudioFilter& processor);
    // Marks the patch with this key in an open window.
    void showPreset(std::string_view presetKey);

    void closeSoundMapWindow() override;

    VektariOpenSMActionHandler(const VektariOpenSMActionHandler&) = delete;
    VektariOpenSMActionHandler& operator=(const VektariOpenSMActionHandler&) = delete;
};

} // namespace vk::soundmap
