#pragma once
// The Sound-Map opener: a member of the toolbar. The toolbar's "Open
// SoundMap" button toggles the map's window through it, and the toolbar
// tells it whenever the current patch changes.
//
// The first toggle makes the adapter (kept until the opener goes) and the
// window "Sound MAP" at (20, 50), showing the current patch as a patch
// change would (showPreset); later toggles show or hide the same window,
// which keeps its browsing state while hidden. Each showing scrolls the map,
// at its zoom, to the current patch's marker when it is out of sight
// (CPresetBrowser::revealCurrent). Before a window is made, a
// factory map installed without its background gets it drawn
// (drawFactoryMapBackground). The adapter's
// closeBrowser (after a map rebuild) drops the window: the next toggle
// makes a new one on the new map files.
//
// Teardown: the window goes first, then the adapter. A rebuild still open
// below the teardown (its progress window's loop) is told to stop, and its
// worker waited for, before the adapter is handed to the rebuild's end,
// which frees it (VektariSoundMapAdapter::releaseAfterRebuild). Message
// thread only.
#include "gui/kit/EditorEnvironment.h"
#include "gui/soundmap/ISoundMapSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string_view>

class MVGuiInterface;

namespace vk::presets {
class VektariMultiFilterManager;
}
namespace vk::plugin {
class ProcessorServices;
}

namespace vk::soundmap {

class CPresetBrowserWindow;
class VektariSoundMapAdapter;

class VektariOpenSMActionHandler : public juce::ComponentListener, public ISoundMapWindowCloser {
public:
    static constexpr int kWindowX = 20;
    static constexpr int kWindowY = 50;

    VektariOpenSMActionHandler();
    ~VektariOpenSMActionHandler() override;

    // Shows the map's window (made on first use) or hides it when shown.
    void toggleSoundMap(presets::VektariMultiFilterManager& patches, plugin::ProcessorServices& processor);
    // Marks the patch with this key in the window (shown or hidden): it
    // becomes current with a history entry, without a load. A key that is
    // not a map patch's changes nothing.
    void showPreset(std::string_view presetKey);

    // Drops the window at once and deletes it once the current callback has
    // returned.
    void closeSoundMapWindow() override;

    // The prompts and the clock that the window's controls use (not owned;
    // it outlives the opener): the toolbar hands over its editor's. Without
    // one, a window takes the framework's prompts and the system clock.
    void useEnvironment(gui::EditorEnvironment* environment) { environment_ = environment; }

    // The editor's bus that the adapter writes the synthesizer's parameters
    // over (not owned; it outlives the opener): the toolbar hands over its
    // editor's. Without one, the adapter writes them itself.
    void useBus(MVGuiInterface* bus);

    CPresetBrowserWindow* window() const { return window_.get(); }
    VektariSoundMapAdapter* adapter() const { return adapter_.get(); }

    VektariOpenSMActionHandler(const VektariOpenSMActionHandler&) = delete;
    VektariOpenSMActionHandler& operator=(const VektariOpenSMActionHandler&) = delete;

private:
    gui::EditorEnvironment& environment();

    std::unique_ptr<VektariSoundMapAdapter> adapter_;
    std::unique_ptr<CPresetBrowserWindow> window_;
    // A closed window whose deletion is still waiting in the message queue.
    juce::Component::SafePointer<juce::Component> closing_;
    gui::EditorEnvironment* environment_ = nullptr;
    MVGuiInterface* bus_ = nullptr;
    std::unique_ptr<gui::EditorEnvironment> ownEnvironment_;
};

} // namespace vk::soundmap
