#include "gui/editor/VektariAudioFilterEditor.h"

#include "gui/images/ArtworkImages.h"
#include "gui/layout/Palette.h"
#include "gui/editor/VektariControlPanel.h"
#include "gui/editor/VektariExtraPanel.h"
#include "gui/editor/VektariLearnWindowGuiResources.h"
#include "gui/editor/VektariToolbar.h"
#include "gui/kit/MVPanel.h"
#include "gui/kit/VektariLookAndFeel.h"

#include "plugin/HostStateChunk.h"
#include "presets/MorvanePresetFilterManager.h"
#include "plugin/EditorFactory.h"
#include "presets/VektariMultiFilterManager.h"
#include "plugin/midi/ControlManager.h"
#include "plugin/midi/ControlMap.h"
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterIndex.h"

#include <cmath>

namespace vk::gui {

namespace {

using namespace vk::plugin;

// The editor's values for the two-state LEDs (about panel, reference tone).
constexpr float kLedOn = 0.75f;
constexpr float kLedOff = 0.25f;

// Child sizes (the toolbar's from its placement table).
constexpr int kBackgroundHeight = 40;
constexpr int kExtraPanelHeight = 250;

struct IdRange {
    int first;
    int last;
    bool holds(int id) const { return id >= first && id <= last; }
};

// The view ids of one layer's blocks (real ids of the upper layer).
constexpr IdRange kLayerViewIds[] = {
    {0, kVoiceBlockLast},
    {kSwitchBlockFirst, kSwitchBlockLast},
    {kExtendedBlockFirst, kExtendedBlockLast},
};
// The global slots: the ids between and after the two layers' blocks.
constexpr IdRange kGlobalIds[] = {
    {kVoiceBlockLast + kVoiceBlockStride + 1, kLastHostParameter},
    {kSwitchBlockLast + kSwitchBlockStride + 1, kLastLearnableParameter},
    {kExtendedBlockLast + kExtendedBlockStride + 1, ParameterSlotCount - 1},
};

template <size_t N> bool inRanges(const IdRange (&ranges)[N], int id)
{
    for (const IdRange& r : ranges)
        if (r.holds(id))
            return true;
    return false;
}

} // namespace

void VektariAudioFilterEditor::PatchManagerListener::parameterChanged(int id, float value)
{
    if (manager != nullptr)
        manager->parameterChanged(id, value);
}

VektariAudioFilterEditor::VektariAudioFilterEditor(juce::AudioProcessor& audioProcessor,
                                                   vk::plugin::ProcessorServices& processorServices)
    : MorvaneAudioFilterEditor(audioProcessor, processorServices),
      shownPageRestores_(processorServices.displayPageRestores()), // before any child reads the page
      animator_(environment()),
      patchListener_(this)
{
    animator_.setListener(this);
    // Every component of the plug-in draws through the product's
    // look-and-feel; the learn window builds its content from the product's
    // resources, its faders on the learn minimum and maximum.
    VektariLookAndFeel::installAsDefault();
    {
        VektariLearnWindowGuiResources resources;
        midiLearnWindow().setSliderIds(GuiParamLearnMinimum, GuiParamLearnMaximum);
        midiLearnWindow().buildFromResources(&resources);
    }
    toolbar_ = std::make_unique<VektariToolbar>(this, services().getPatchFilterManager(), services(), environment());
    toolbar_->onDisplayToggled = [this](bool open) { setLcdOpen(open); };
    addAndMakeVisible(*toolbar_);
    auto background = std::make_unique<MVPanel>();
    background->setName("background");
    background->setImage(vk::artwork::getImage("backgroundStrip.png"));
    background->setSize(kWidth, kBackgroundHeight);
    background_ = std::move(background);
    addAndMakeVisible(*background_);
    extraPanel_ = std::make_unique<VektariExtraPanel>(this, services().getPatchFilterManager(), &environment());
    extraPanel_->setSize(kWidth, kExtraPanelHeight);
    addChildComponent(*extraPanel_);
    // The about panel exists before the front panel's LED (1017) reads it,
    // and lies above everything.
    aboutPanel_ = std::make_unique<VektariAboutPanel>(this);
    controlPanel_ = std::make_unique<VektariControlPanel>(this, services().getPatchFilterManager(), environment());
    addAndMakeVisible(*controlPanel_);
    addChildComponent(*aboutPanel_);

    // The patch filter manager follows the play mode and the displayed layer.
    if (presets::VektariMultiFilterManager* patches = services().getPatchFilterManager()) {
        patches->setGuiInterface(this);
        patchListener_.manager = patches;
        patchListener_.bindings.attach(kParamPlayMode);
        patchListener_.bindings.attach(GuiParamDisplayedLayer);
    }
    services().getMidiManager().addListener(this);

    lcdState_ = displayPageCode(services().getDisplayPage()) > 0 ? 1 : 0;
    layOut();
    // A page of the display area that the user selects is stored at once.
    extraPanel_->mainLcd().onTabChanged = [this] { storeEditorPage(); };
    toolbar_->setDisplayToggle(lcdState_ == 1);
}

VektariAudioFilterEditor::~VektariAudioFilterEditor()
{
    JUCE_ASSERT_MESSAGE_THREAD
    services().editorClosing(this);
    storeEditorPage();
    animator_.stopTimer();
    animator_.setListener(nullptr);
    extraPanel_->mainLcd().onTabChanged = nullptr;
    if (patchListener_.manager != nullptr) {
        patchListener_.bindings.clear();
        if (patchListener_.manager->getGuiInterface() == this)
            patchListener_.manager->setGuiInterface(nullptr);
        patchListener_.manager = nullptr;
    }
    services().getMidiManager().removeListener(this);
    // The children, the most recent first; each unregisters its widgets.
    aboutPanel_.reset();
    controlPanel_.reset();
    extraPanel_.reset();
    background_.reset();
    toolbar_.reset();
    deleteBaseChildren();
}

void VektariAudioFilterEditor::layOut()
{
    const bool open = lcdState_ == 1;
    setSize(kWidth, open ? kOpenHeight : kClosedHeight);
    toolbar_->setTopLeftPosition(0, 0);
    background_->setTopLeftPosition(0, kToolbarHeight);
    extraPanel_->setTopLeftPosition(0, kPanelTopClosed);
    extraPanel_->setVisible(open);
    controlPanel_->setTopLeftPosition(0, open ? kPanelTopOpen : kPanelTopClosed);
}

void VektariAudioFilterEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(palette::darkColour));
}

// ---- Parameters by view id ---------------------------------------------------------

void VektariAudioFilterEditor::setParameter(ParameterGesture gesture, int id, float value,
                                            const MVParameterListener* writer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (id < 0 || id > kLastBusId)
        return;
    // The value comes back to the id's listeners, the writer aside.
    const MVParameterMessenger::WriteScope write(messenger(), id, writer);
    if (id >= ParameterSlotCount) {
        // A knob's begin carries value 0: the editor's own values take the
        // sets and the final value of the end only.
        if (gesture == ParameterGesture::Set || gesture == ParameterGesture::End)
            setGuiOnlyParameter(id, value);
        return;
    }
    MorvaneAudioFilterEditor::setParameter(gesture, layerParameterIndex(static_cast<unsigned>(id), getDisplayedLayer()),
                                           value);
    if (gesture != ParameterGesture::Begin && gesture != ParameterGesture::End && gesture != ParameterGesture::Set)
        return;
    if (presets::MorvanePresetFilterManager* manager = managerEditedBy(id))
        manager->setModified(manager->getCurrentPreset(), true, true);
}

float VektariAudioFilterEditor::getParameter(int id)
{
    if (id < 0 || id > kLastBusId)
        return 0.0f;
    if (id >= ParameterSlotCount)
        return getGuiOnlyParameter(id);
    return MorvaneAudioFilterEditor::getParameter(layerParameterIndex(static_cast<unsigned>(id), getDisplayedLayer()));
}

void VektariAudioFilterEditor::notifyParameterChanged(int id, float value)
{
    if (id < 0 || id > kLastBusId)
        return;
    const int layer = parameterLayer(id); // -1 for the global slots and the editor's ids
    if (layer >= 0 && layer != getDisplayedLayer())
        return;
    MorvaneAudioFilterEditor::notifyParameterChanged(upperParameterIndex(id), value);
}

juce::String VektariAudioFilterEditor::getParameterText(int id)
{
    return MorvaneAudioFilterEditor::getParameterText(
        layerParameterIndex(static_cast<unsigned>(id), getDisplayedLayer()));
}

bool VektariAudioFilterEditor::hasOwnValueText(int id)
{
    return MorvaneAudioFilterEditor::hasOwnValueText(
        layerParameterIndex(static_cast<unsigned>(id), getDisplayedLayer()));
}

bool VektariAudioFilterEditor::isParameterLearnable(int id)
{
    return MorvaneAudioFilterEditor::isParameterLearnable(
        layerParameterIndex(static_cast<unsigned>(id), getDisplayedLayer()));
}

void VektariAudioFilterEditor::openMidiLearnWindow(juce::Component* control, int id)
{
    MorvaneAudioFilterEditor::openMidiLearnWindow(control,
                                                  layerParameterIndex(static_cast<unsigned>(id), getDisplayedLayer()));
}

presets::MorvanePresetFilterManager* VektariAudioFilterEditor::managerEditedBy(int viewId)
{
    if (inRanges(kLayerViewIds, viewId)) {
        if (getDisplayedLayer() == 0)
            return services().getUpperFilterManager();
        return services().getLowerFilterManager();
    }
    if (inRanges(kGlobalIds, viewId))
        return services().getPatchFilterManager();
    return nullptr;
}

// ---- The editor's own ids ------------------------------------------------------------

void VektariAudioFilterEditor::setGuiOnlyParameter(int id, float value)
{
    switch (id) {
    case GuiParamReferenceTone:
        services().setReferenceTone(value > 0.5f);
        break;
    case GuiParamDisplayedLayer: {
        if (!std::isfinite(value))
            break;
        const int layer = juce::jlimit(0, 1, static_cast<int>(juce::jlimit(0.0f, 1.0f, value) * 2.0f));
        if (layer != getDisplayedLayer()) {
            displayedLayer_.store(layer, std::memory_order_relaxed);
            refreshLayerParameters(layer);
        }
        break;
    }
    case GuiParamAboutVisible:
        showAboutPanel(value > 0.5f);
        break;
    case GuiParamEditorPage:
        services().setDisplayPage(value);
        break;
    case GuiParamLearnMinimum:
        services().getMidiManager().getControlManager()->setLearnMinimum(value);
        break;
    case GuiParamLearnMaximum:
        services().getMidiManager().getControlManager()->setLearnMaximum(value);
        break;
    default: // 1010, the LED and step ids: they only come from the processor
        break;
    }
}

float VektariAudioFilterEditor::getGuiOnlyParameter(int id)
{
    switch (id) {
    case GuiParamReferenceTone:
        return services().isReferenceToneOn() ? kLedOn : kLedOff;
    case GuiParamDisplayedLayer:
        return static_cast<float>(getDisplayedLayer());
    case GuiParamAboutVisible:
        return aboutPanel_->isVisible() ? kLedOn : kLedOff;
    case GuiParamEditorPage:
        return services().getDisplayPage();
    case GuiParamLearnMinimum:
    case GuiParamLearnMaximum: {
        // The assignment being learned, from the current map when the learn
        // state names one completely; else the value kept for it.
        ControlManager* controls = services().getMidiManager().getControlManager();
        const juce::ScopedLock lock(controlLock());
        const bool minimum = id == GuiParamLearnMinimum;
        const ControlMap* map = controls->currentMap;
        if (map != nullptr && controls->learnControllerType != ControllerTypeNone
            && controls->learnControllerNumber >= 0 && controls->learnParameter >= 0) {
            const int type = controls->learnControllerType;
            const int number = controls->learnControllerNumber;
            const int parameter = controls->learnParameter;
            return minimum ? map->getMinimum(type, number, parameter) : map->getMaximum(type, number, parameter);
        }
        return minimum ? controls->pendingMinimum : controls->pendingMaximum;
    }
    default:
        return 0.0f;
    }
}

// ---- Refreshes --------------------------------------------------------------------------

void VektariAudioFilterEditor::refreshLayerParameters(int layer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (layer != getDisplayedLayer())
        return;
    const ParameterSnapshot snapshot(*this);
    messenger().dispatchParameterValue(GuiParamDisplayedLayer, static_cast<float>(layer));
    for (const IdRange& r : kLayerViewIds)
        for (int id = r.first; id <= r.last; ++id)
            messenger().dispatchParameterValue(id, getParameter(id));
}

void VektariAudioFilterEditor::refreshGlobalParameters()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const ParameterSnapshot snapshot(*this);
    for (const IdRange& r : kGlobalIds)
        for (int id = r.first; id <= r.last; ++id)
            messenger().dispatchParameterValue(id, getParameter(id));
}

// ---- Page, display area, about panel -------------------------------------------------------

void VektariAudioFilterEditor::storeEditorPage()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (services().displayPageRestores() != shownPageRestores_)
        return; // the restored page is shown (and stored) at the next tick
    const int code = lcdState_ == 1 ? extraPanel_->mainLcd().getCurrentPageCode() : 0;
    setParameter(ParameterGesture::Set, GuiParamEditorPage, displayPageValue(juce::jmin(code, 9)));
}

void VektariAudioFilterEditor::setLcdOpen(bool open)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const int state = open ? 1 : 0;
    if (state == lcdState_)
        return;
    lcdState_ = state;
    if (open)
        extraPanel_->setVisible(true);
    // The panel turns from where it is: it is put at its start only when it
    // rests (a press while it moves retargets the movement).
    if (!animator_.isAnimating())
        controlPanel_->setTopLeftPosition(0, open ? kPanelTopClosed : kPanelTopOpen);
    setSize(kWidth, kOpenHeight);
    animator_.animateComponent(controlPanel_.get(),
                               controlPanel_->getBounds().withY(open ? kPanelTopOpen : kPanelTopClosed), 0.0, 0.0);
    storeEditorPage();
}

void VektariAudioFilterEditor::idleTick()
{
    MorvaneAudioFilterEditor::idleTick();
    showRestoredPage();
}

void VektariAudioFilterEditor::showRestoredPage()
{
    const uint32_t restores = services().displayPageRestores();
    if (restores == shownPageRestores_)
        return;
    // The page is read after the count: a restore that comes meanwhile
    // counts again and is shown at the next tick.
    const int code = displayPageCode(services().getDisplayPage());
    setLcdOpen(code > 0);
    toolbar_->setDisplayToggle(code > 0);
    if (code > 0)
        mainLcd().showPageCode(code);
    shownPageRestores_ = restores;
}

VektariMainLcdPanel& VektariAudioFilterEditor::mainLcd()
{
    return extraPanel_->mainLcd();
}

void VektariAudioFilterEditor::animationFinished()
{
    if (lcdState_ != 0)
        return;
    extraPanel_->setVisible(false);
    setSize(kWidth, kClosedHeight);
}

void VektariAudioFilterEditor::showAboutPanel(bool show)
{
    aboutPanel_->setTopLeftPosition(getWidth() / 2 - aboutPanel_->getWidth() / 2,
                                    getHeight() / 2 - aboutPanel_->getHeight() / 2);
    aboutPanel_->setVisible(show);
    notifyParameterChanged(GuiParamAboutVisible, show ? kLedOn : kLedOff);
}

void VektariAudioFilterEditor::pitchBendChanged(float value)
{
    notifyParameterChanged(kParamPitchWheel, value);
}

} // namespace vk::gui

namespace vk::plugin {

juce::AudioProcessorEditor* createProductEditor(juce::AudioProcessor& processor, ProcessorServices& services)
{
    return new vk::gui::VektariAudioFilterEditor(processor, services);
}

} // namespace vk::plugin
