#include "gui/soundmap/VektariOpenSMActionHandler.h"

#include "gui/soundmap/CPresetBrowser.h"
#include "gui/soundmap/MapFiles.h"
#include "gui/soundmap/VektariSoundMapAdapter.h"

#include "presets/MorvanePreset.h"
#include "presets/VektariMultiFilterManager.h"

namespace vk::soundmap {

VektariOpenSMActionHandler::VektariOpenSMActionHandler() = default;

VektariOpenSMActionHandler::~VektariOpenSMActionHandler()
{
    // A rebuild's worker is told first, so that it stops while the window
    // goes.
    const bool rebuilding = adapter_ != nullptr && adapter_->isRebuilding();
    if (rebuilding)
        adapter_->rebuildGate().abandon();
    delete closing_.getComponent();
    if (window_ != nullptr) {
        window_->removeComponentListener(this);
        window_->removeFromDesktop();
        window_.reset();
    }
    if (rebuilding)
        adapter_->rebuildGate().waitForWorkers(); // never leaves it running into what goes next
    // An orphaned adapter may outlive the editor whose bus it writes over.
    if (adapter_ != nullptr)
        adapter_->useBus(nullptr);
    VektariSoundMapAdapter::releaseAfterRebuild(std::move(adapter_));
}

gui::EditorEnvironment& VektariOpenSMActionHandler::environment()
{
    if (environment_ != nullptr)
        return *environment_;
    if (ownEnvironment_ == nullptr)
        ownEnvironment_ = std::make_unique<gui::EditorEnvironment>();
    return *ownEnvironment_;
}

void VektariOpenSMActionHandler::toggleSoundMap(presets::VektariMultiFilterManager& patches,
                                                plugin::ProcessorServices& processor)
{
    if (adapter_ == nullptr) {
        adapter_ = std::make_unique<VektariSoundMapAdapter>(patches, processor, this);
        adapter_->useBus(bus_);
    }
    if (window_ == nullptr) {
        // A factory map just installed gets its background before the view
        // reads it.
        drawFactoryMapBackground(adapter_->presetCachePath(), adapter_->mapBackgroundPath(false));
        gui::EditorEnvironment& shared = environment();
        window_ = std::make_unique<CPresetBrowserWindow>(*adapter_, shared.prompts(), shared.clock());
        window_->addToDesktop();
        window_->setTopLeftPosition(kWindowX, kWindowY);
        window_->addComponentListener(this);
        // The patch playing now, as a patch change would show it ("<preset>"
        // stays when it is not on the map).
        if (presets::MorvanePreset* current = patches.getCurrentPreset())
            showPreset(current->getId().toStdString());
        window_->browser().revealCurrent();
        window_->setVisible(true);
        return;
    }
    if (window_->isVisible()) {
        window_->setVisible(false);
        return;
    }
    // Patch changes made while it was hidden, or a scroll before, may have
    // left the current patch's marker out of sight.
    window_->browser().revealCurrent();
    window_->setVisible(true);
}

void VektariOpenSMActionHandler::useBus(MVGuiInterface* bus)
{
    bus_ = bus;
    if (adapter_ != nullptr)
        adapter_->useBus(bus);
}

void VektariOpenSMActionHandler::showPreset(std::string_view presetKey)
{
    if (adapter_ == nullptr || window_ == nullptr || !isMapPresetKey(presetKey))
        return;
    window_->browser().selectPresetById(presetIdFromKey(presetKey));
}

void VektariOpenSMActionHandler::closeSoundMapWindow()
{
    if (window_ == nullptr)
        return;
    window_->removeComponentListener(this);
    // The caller's callback is still on the stack: the window goes once it
    // has returned. The opener's teardown deletes it first when it comes
    // sooner; then the posted step finds nothing.
    CPresetBrowserWindow* w = window_.release();
    delete closing_.getComponent();
    closing_ = w;
    juce::MessageManager::callAsync(
        [pending = juce::Component::SafePointer<juce::Component>(w)] { delete pending.getComponent(); });
}

} // namespace vk::soundmap
