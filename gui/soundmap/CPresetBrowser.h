#pragma once
// The Sound Map's window and its content, the browser. The browser owns
// every control of the map (bar, map view in its viewport, list, morph pad,
// navigator, zoom slider and buttons, instrument selector) and holds the
// browsing state: the current map patch, a back and a forward history, the
// four snapshot slots and which view is shown. Its children report to it by
// command strings (bar, morph pad, zoom buttons), by a change message (the
// selector) and through IPresetSelector (list, markers, map view).
//
// Every entry pointer it keeps points into the map view's entry vector,
// which never changes while the browser lives. Message thread only.
#include "platform/Clock.h"
#include "gui/kit/UiPrompts.h"
#include "gui/kit/ViewportNavigator.h"
#include "gui/soundmap/CInstSelectorComponent.h"
#include "gui/soundmap/CMorpherComponent.h"
#include "gui/soundmap/CPresetBrowserBar.h"
#include "gui/soundmap/CPresetListComponent.h"
#include "gui/soundmap/CPresetMapComponent.h"
#include "gui/soundmap/PresetSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

namespace vk::soundmap {

class CPresetBrowser : public juce::Component,
                       public juce::ChangeListener,
                       public juce::ActionListener,
                       public IPresetSelector,
                       public juce::Slider::Listener,
                       public juce::Button::Listener {
public:
    // The browser's size: the three views and the selector end at 542 and
    // 541, so the content is 542 high (at 514 their lowest 28 pixels could
    // never be seen).
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 542;
    static constexpr float kMinZoom = 0.5f;
    static constexpr float kMaxZoom = 5.0f;
    static constexpr const char* kNotEnoughTitle = "Not Enough Snapshots";
    static constexpr const char* kNotEnoughText
        = "You have to take at least two snapshots before entering the morphing view";

    struct ZoomButton {
        std::string_view command;
        const char* normalImage;
        const char* pressedImage;
    };
    static constexpr int kZoomButtonWidth = 34;
    static constexpr int kZoomButtonHeight = 23;
    static constexpr std::array<ZoomButton, 4> kZoomButtons = {{
        {command::kZoomOut, "zoomOut.png", "zoomOutPressed.png"},
        {command::kZoomIn, "zoomIn.png", "zoomInPressed.png"},
        {command::kZoomActual, "zoomActual.png", "zoomActualPressed.png"},
        {command::kZoomFit, "zoomFit.png", "zoomFitPressed.png"},
    }};

    // None of the three is owned; all outlive the browser.
    CPresetBrowser(ISoundMapSupport& adapter, gui::UiPrompts& prompts,
                   const platform::MillisecondClock& clock = platform::systemMillisecondClock());
    ~CPresetBrowser() override;

    // Makes the entry current, loading it unless it is loaded already. A
    // call made while one runs returns at once.
    virtual void setCurrentPreset(PresetMapEntry* entry, bool alreadyLoaded);
    // Selection with history, without loading.
    virtual void selectLoadedPreset(PresetMapEntry* entry);
    // The first map entry with this id becomes current (with history, no
    // load); nothing when none has it.
    void selectPresetById(int64_t id);
    // Slot 0..3: the current entry into the slot (nothing without one).
    void storeSnapshot(int slot);
    // A filled slot's entry loaded and made current (no history change); an
    // empty slot stores.
    void recallSnapshot(int slot);
    // Scrolls the map, at its zoom, so that the current patch's marker shows
    // whole: centred on it (as far as the map's edges allow) unless it shows
    // whole already. Nothing without a current patch or a map. The opener
    // calls it at each showing of the window.
    void revealCurrent();

    // ---- IPresetSelector ----
    void selectPreset(PresetMapEntry* entry) override;
    // Asks the adapter to close the window; the caller returns at once.
    void closeBrowser() override;

    // The command strings (exact match); any other does nothing. The
    // history buttons are refreshed after each.
    void actionListenerCallback(const juce::String& message) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // ---- State, for the window's owner and tests ----
    // The viewport's content when it is the map, else null.
    CPresetMapComponent* map() const;
    PresetMapEntry* current() const { return current_; }
    const std::vector<PresetMapEntry*>& backHistory() const { return back_; }
    const std::vector<PresetMapEntry*>& forwardHistory() const { return forward_; }
    const CPresetListComponent::SnapshotSlots& snapshots() const { return snapshots_; }
    CPresetListComponent& list() { return *list_; }
    CMorpherComponent& morpher() { return *morpher_; }
    gui::Viewport& viewport() { return *viewport_; }
    CInstSelectorComponent& selector() { return *selector_; }
    CMapNavigator& navigator() { return *navigator_; }
    juce::Slider& zoomSlider() { return *zoomSlider_; }
    CPresetBrowserBar& bar() { return *bar_; }
    juce::ImageButton& zoomButton(int index) { return *zoomButtons_.at(static_cast<size_t>(index)); }

private:
    void select(PresetMapEntry* entry, bool alreadyLoaded);
    void showView(juce::Component& view);
    void zoomBy(double value);
    void refreshHistoryButtons();

    ISoundMapSupport& adapter_;
    gui::UiPrompts& prompts_;
    // The browsing state; the histories go after every child.
    std::vector<PresetMapEntry*> back_;
    std::vector<PresetMapEntry*> forward_;
    PresetMapEntry* current_ = nullptr;
    CPresetListComponent::SnapshotSlots snapshots_{};
    int selecting_ = 0;

    // Declared in the reverse of their teardown: the navigator goes first
    // (it detaches itself from the viewport's listeners), the zoom buttons
    // last.
    std::array<std::unique_ptr<juce::ImageButton>, 4> zoomButtons_;
    std::unique_ptr<CPresetBrowserBar> bar_;
    std::unique_ptr<juce::Slider> zoomSlider_;
    std::unique_ptr<CInstSelectorComponent> selector_;
    std::unique_ptr<gui::Viewport> viewport_;
    std::unique_ptr<CMorpherComponent> morpher_;
    std::unique_ptr<CPresetListComponent> list_;
    std::unique_ptr<CMapNavigator> navigator_;
};

// The window titled "Sound MAP": white, a close button only, not
// resizable, the system's title bar, sized to its browser. Its close button
// only hides it.
class CPresetBrowserWindow final : public juce::DocumentWindow {
public:
    static constexpr const char* kTitle = "Sound MAP";

    CPresetBrowserWindow(ISoundMapSupport& adapter, gui::UiPrompts& prompts,
                         const platform::MillisecondClock& clock = platform::systemMillisecondClock());
    ~CPresetBrowserWindow() override;

    CPresetBrowser& browser() { return *browser_; }
    void closeButtonPressed() override;

private:
    CPresetBrowser* browser_; // the owned content
};

} // namespace vk::soundmap
