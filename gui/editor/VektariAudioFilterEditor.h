#pragma once
// The product editor: the window the host opens. From the top: the toolbar
// (1016 x 24 at (0, 0)), the background strip (1014 x 40 at (0, 24)), the
// extra panel with the display area (1014 x 250 at (0, 64), shown while the
// display area is open) and the front panel (1014 x 418), at (0, 314) with
// the display area open (window 1014 x 738) and over the hidden extra panel
// at (0, 64) with it closed (window 1014 x 488); the about panel (739 x 183)
// over everything, in the middle, while shown. The window's own fill is the
// dark colour; the 6 pixels below the front panel show it.
//
// One layer is shown at a time (GuiParamDisplayedLayer): widgets bind to
// the upper layer's indices (view ids) and the editor maps them onto the
// displayed layer both ways (ParameterIndex.h); values of the other layer
// are dropped on their way in. Edits mark the current program of the
// displayed layer, or the current patch, modified. The editor's own ids
// 1011-1020 are kept here (see setParameter and getParameter).
//
// The display page (GuiParamEditorPage, the processor's page value) opens
// the display area when int(10 x value) is above 0 and picks the main LCD's
// tab; the page is stored back when the area opens or closes, when the tab
// changes and when the editor goes. A page that the host restored while the
// editor is open (effSetChunk) is shown at the next idle tick: the area
// opens or closes as the toolbar's button would, on the restored tab; until
// then the editor stores no page over it.
#include "gui/editor/MorvaneAudioFilterEditor.h"
#include "gui/editor/VektariAboutPanel.h"
#include "gui/editor/VektariControlPanel.h"
#include "gui/editor/VektariExtraPanel.h"
#include "gui/editor/VektariToolbar.h"
#include "gui/kit/MVComponentAnimator.h"
#include "gui/kit/ParameterAttachment.h"

#include "plugin/midi/MorvaneMidiManager.h"

#include <atomic>

namespace vk::presets {
class MorvanePresetFilterManager;
class VektariMultiFilterManager;
} // namespace vk::presets

namespace vk::gui {

class VektariAudioFilterEditor final : public MorvaneAudioFilterEditor,
                                       public MVComponentAnimatorListener,
                                       public vk::plugin::MorvaneMidiManagerListener {
public:
    static constexpr int kWidth = 1014;
    static constexpr int kClosedHeight = 488;
    static constexpr int kOpenHeight = 738;
    static constexpr int kPanelTopClosed = 64;
    static constexpr int kPanelTopOpen = 314;

    VektariAudioFilterEditor(juce::AudioProcessor& processor, vk::plugin::ProcessorServices& services);
    ~VektariAudioFilterEditor() override;

    // ---- MVGuiInterface, by view id ----
    void setParameter(ParameterGesture gesture, int id, float value,
                      const MVParameterListener* writer = nullptr) override;
    float getParameter(int id) override;
    // Any thread: a real index (or an editor id); a value of the layer not
    // shown is dropped, one of the lower layer arrives under its view id.
    void notifyParameterChanged(int id, float value) override;
    juce::String getParameterText(int id) override;
    bool hasOwnValueText(int id) override;
    bool isParameterLearnable(int id) override;
    void openMidiLearnWindow(juce::Component* control, int id) override;

    // ---- EditorServices (message thread) ----
    // The displayed layer's values, at once: 1016 with the layer, then every
    // view id of the layer blocks in rising order. Nothing for the other
    // layer.
    void refreshLayerParameters(int layer) override;
    // The global values at once, in rising order.
    void refreshGlobalParameters() override;
    // Sets 1018 to the page shown: displayPageValue(code), code 0 while the
    // display area is closed. Nothing while a restored page waits to be shown.
    void storeEditorPage() override;
    // The framework's display events, then a restored page not shown yet.
    void idleTick() override;

    // Opens or closes the display area (the toolbar's button): the window
    // takes its open size at once and the front panel slides to its place
    // (1000 ms, eased); a press while it moves turns it from where it is.
    void setLcdOpen(bool open);
    // The front panel's movement ended: a closed area hides the extra panel
    // and shrinks the window.
    void animationFinished() override;
    void showAboutPanel(bool show);

    // MorvaneMidiManagerListener: the bend wheel follows the MIDI input.
    void pitchBendChanged(float value) override;

    void paint(juce::Graphics& g) override;

    int getDisplayedLayer() const { return displayedLayer_.load(std::memory_order_relaxed); }
    bool isLcdOpen() const { return lcdState_ == 1; }
    VektariToolbar& toolbar() { return *toolbar_; }
    juce::Component& background() { return *background_; }
    VektariExtraPanel& extraPanel() { return *extraPanel_; }
    VektariMainLcdPanel& mainLcd();
    MVComponentAnimator& animator() { return animator_; }
    VektariControlPanel& controlPanel() { return *controlPanel_; }
    VektariAboutPanel& aboutPanel() { return *aboutPanel_; }
    VektariLearnButtons& learnButtons() { return toolbar_->getLearnButtons(); }

private:
    // The patch filter manager hears the play mode and the displayed layer.
    struct PatchManagerListener final : MVParameterListener {
        explicit PatchManagerListener(MVGuiInterface* bus)
            : bindings(bus, *this)
        {}
        void parameterChanged(int id, float value) override;
        vk::presets::VektariMultiFilterManager* manager = nullptr;
        ParameterAttachments bindings;
    };

    void setGuiOnlyParameter(int id, float value);
    float getGuiOnlyParameter(int id);
    // The filter manager whose current preset an edit of `viewId` changes,
    // or null.
    vk::presets::MorvanePresetFilterManager* managerEditedBy(int viewId);
    void layOut();
    // Shows the page of the last host restore, when it has not been shown.
    void showRestoredPage();

    std::unique_ptr<VektariToolbar> toolbar_;
    std::unique_ptr<juce::Component> background_;
    std::unique_ptr<VektariControlPanel> controlPanel_;
    std::unique_ptr<VektariExtraPanel> extraPanel_;
    std::unique_ptr<VektariAboutPanel> aboutPanel_;
    // Written on the message thread only; read by notifyParameterChanged on
    // any thread.
    std::atomic<int> displayedLayer_{0};
    // -1 while building, then 0 closed, 1 open.
    int lcdState_ = -1;
    // The processor's count of restored pages when this editor last showed
    // the stored page (ProcessorServices::displayPageRestores).
    uint32_t shownPageRestores_ = 0;
    MVComponentAnimator animator_;
    PatchManagerListener patchListener_;
};

} // namespace vk::gui
