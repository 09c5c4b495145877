/*
 * Carries parameter values, gestures, GUI messages and preferences between the widgets and the
 * audio processor. Writes go down through setParameter, which splits them into host parameters and
 * slots the host does not know. Values come back through notifyParameterChanged, which hands them
 * to the messenger for the registered listeners. Reads go to the processor services, or to a
 * snapshot while one lives. The constructor needs its order: the import of old settings runs last
 * because it reads and writes a preference.
 */
#include "gui/editor/MorvaneAudioFilterEditor.h"

#include "gui/kit/DisplayEventDrain.h"
#include "gui/kit/QuietSlotWrite.h"
#include "presets/MorvaneFindFolder.h"
#include "plugin/midi/ControlManager.h"
#include "plugin/midi/ControlMap.h"
#include "plugin/parameters/ParameterIndex.h"
#include "plugin/parameters/ParameterMapping.h"

#include <stdexcept>

namespace vk::gui {

namespace {

// Whether an old MIDI settings file holds a controller entry: the processor
// writes the file with the receive channel alone at every close, which is
// nothing to import.
bool holdsControllerEntry(const juce::File& file)
{
    const auto root = vk::plugin::readSettingsXml(file);
    // A file that gives no XML root, or another root tag, counts as holding no entry: the caller
    // then skips the import but still records it as done.
    if (root == nullptr || !root->getTagName().equalsIgnoreCase("MorvaneMidiMapping"))
        return false;
    for (const juce::XmlElement* e : root->getChildIterator())
        if (e->getTagName().equalsIgnoreCase("CC"))
            return true;
    return false;
}

} // namespace

MorvaneAudioFilterEditor::MorvaneAudioFilterEditor(juce::AudioProcessor& audioProcessor,
                                                   vk::plugin::ProcessorServices& processorServices)
    : juce::AudioProcessorEditor(audioProcessor),
      services_(processorServices)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The bubbles and the learn window come first, so they lie under the
    // panels until shown.
    valueBubble_ = std::make_unique<MVBubbleParamComponent>(this);
    textBubble_ = std::make_unique<MVBubbleStringComponent>();
    // addChildComponent leaves a child hidden, so nothing appears until one of the show methods
    // makes it visible.
    addChildComponent(*valueBubble_);
    addChildComponent(*textBubble_);
    midiLearnWindow_ = std::make_unique<MidiLearnWindow>(this, environment_);
    addChildComponent(*midiLearnWindow_);

    // A folder object of our own: the process-wide one is never freed.
    const presets::MorvaneFindFolder folders(presets::MorvaneFindFolder::defaultProductFolder());
    // With an empty path preferences_ stays null, and the preference methods below then work
    // without a file.
    if (const juce::String path = folders.getPluginPrefsFile(); path.isNotEmpty())
        preferences_ = std::make_unique<EditorPreferences>(juce::File(path), environment_);
    // Needs preferences_ in place. Without it the done flag cannot be kept, so the import is tried
    // again at each opening.
    importOldStyleSettings();
}

// The order matters: open gestures are ended while the editor is whole, since a host that got a
// begin waits for its end.
MorvaneAudioFilterEditor::~MorvaneAudioFilterEditor()
{
    JUCE_ASSERT_MESSAGE_THREAD
    endOpenGestures();
    // These children were given this editor or its environment at construction, so they go while
    // both still exist.
    deleteBaseChildren();
    // Then the preferences (a pending change is written) and the messenger.
    preferences_.reset();
}

// Resetting an empty pointer does nothing, so a derived class may call this first and the
// destructor may repeat it. Afterwards the bubble and learn window methods must not be called:
// they use these pointers without a check.
void MorvaneAudioFilterEditor::deleteBaseChildren()
{
    midiLearnWindow_.reset();
    textBubble_.reset();
    valueBubble_.reset();
}

void MorvaneAudioFilterEditor::importOldStyleSettings()
{
    if (getPreferenceBool(preferenceKeys::kOldStyleConfigImported, false))
        return;
    const presets::MorvaneFindFolder folders(presets::MorvaneFindFolder::defaultProductFolder());
    const juce::String path = folders.getMidiPrefsFile();
    if (path.isEmpty() || !juce::File(path).existsAsFile())
        return; // asked again at the next opening
    const juce::File file(path);
    if (holdsControllerEntry(file)) {
        // Runs inside the constructor, so an exception that got out of here would keep the editor
        // from opening.
        try {
            services_.getMidiManager().importOldStyleMapping(file);
        } catch (const std::exception&) {
            // A map of the import's name exists already: it stays as it is.
        }
    }
    // Recorded whether or not there was anything to import: the file is the
    // processor's own from now on.
    setPreferenceBool(preferenceKeys::kOldStyleConfigImported, true);
}

// ---- Registries and posting -------------------------------------------------------

void MorvaneAudioFilterEditor::addParameterListener(int id, MVParameterListener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    messenger_.addParameterListener(id, listener);
}

void MorvaneAudioFilterEditor::removeParameterListener(int id, MVParameterListener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    messenger_.removeParameterListener(id, listener);
}

void MorvaneAudioFilterEditor::addGuiMessageListener(int id, MVGuiMessageListener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    messenger_.addGuiMessageListener(id, listener);
}

void MorvaneAudioFilterEditor::removeGuiMessageListener(int id, MVGuiMessageListener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    messenger_.removeGuiMessageListener(id, listener);
}

void MorvaneAudioFilterEditor::idleTick()
{
    deliverWaitingDisplayEvents();
}

void MorvaneAudioFilterEditor::postGuiMessage(int id, std::unique_ptr<vk::plugin::GuiMessagePayload> payload)
{
    messenger_.postGuiMessage(id, std::move(payload));
}

// Has no message thread assert, as with postGuiMessage, because it may be called from other
// threads; it touches nothing but the messenger.
void MorvaneAudioFilterEditor::notifyParameterChanged(int id, float value)
{
    // Bus ids run from 0 to 1020 inclusive; one outside that range is dropped without a word.
    if (id < 0 || id > kLastBusId)
        return;
    messenger_.postParameterValue(id, value);
}

vk::plugin::MorvaneMidiManagerInterface* MorvaneAudioFilterEditor::getMidiManager()
{
    return &services_.getMidiManager();
}

// ---- Parameters -------------------------------------------------------------------

void MorvaneAudioFilterEditor::setParameter(ParameterGesture gesture, int index, float value,
                                            const MVParameterListener*)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!vk::plugin::isParameterSlot(index))
        return;
    // Only the host's parameters have gestures; the framework has no slot for
    // the others.
    const bool hostParameter = index < juce::jmin(processor.getNumParameters(), vk::plugin::kHostParameterCount);
    // The bitset has a place for host parameters only, so each use of slot below tests
    // hostParameter first.
    const auto slot = static_cast<size_t>(index);
    switch (gesture) {
    case ParameterGesture::Begin:
        if (hostParameter && !openGestures_[slot]) {
            // Marked before the processor is told, so a call that comes back in during the begin
            // already finds the gesture open. Begin, Begin, End reaches the processor as one begin
            // and one end.
            openGestures_.set(slot);
            processor.beginParameterChangeGesture(index);
        }
        break;
    case ParameterGesture::End:
        // An End whose Begin was never passed on, or was ended already, stops here.
        if (hostParameter && openGestures_[slot]) {
            openGestures_.reset(slot);
            processor.endParameterChangeGesture(index);
        }
        break;
    case ParameterGesture::Set:
        // The processor echoes the value to this editor (notifyParameterChanged);
        // the host hears it as automation.
        if (hostParameter)
            processor.setParameterNotifyingHost(index, value);
        else
            setSlotQuietly(index, value);
        break;
    default:
        break;
    }
}

void MorvaneAudioFilterEditor::setSlotQuietly(int slot, float value)
{
    writeSlotQuietly(processor, slot, value);
}

// Leaves the set empty, so a second call sends nothing and no gesture is ended twice.
void MorvaneAudioFilterEditor::endOpenGestures()
{
    for (size_t i = 0; i < openGestures_.size(); ++i)
        if (openGestures_[i])
            processor.endParameterChangeGesture(static_cast<int>(i));
    openGestures_.reset();
}

// Answers in this order: 0 for an index that is no slot, the innermost living snapshot's value,
// then a fresh read from the processor.
float MorvaneAudioFilterEditor::getParameter(int index)
{
    if (!vk::plugin::isParameterSlot(index))
        return 0.0f;
    if (snapshot_ != nullptr)
        return (*snapshot_)[static_cast<size_t>(index)];
    float value = 0.0f;
    // The same read as the snapshot's, with lists of one element; it does not wait for the model
    // lock, so a widget cannot stall the message thread behind a host thread.
    services_.readParametersWithoutWaiting({&index, 1}, {&value, 1});
    return value;
}

MorvaneAudioFilterEditor::ParameterSnapshot::ParameterSnapshot(MorvaneAudioFilterEditor& editor)
    : editor_(editor),
      outer_(editor.snapshot_)
{
    JUCE_ASSERT_MESSAGE_THREAD
    static const std::array<int, vk::plugin::ParameterSlotCount> kEverySlot = [] {
        // Entry i holds slot number i. The list is built once and shared by later snapshots.
        std::array<int, vk::plugin::ParameterSlotCount> slots{};
        for (size_t i = 0; i < slots.size(); ++i)
            slots[i] = static_cast<int>(i);
        return slots;
    }();
    // values_ starts uninitialised, so it is filled before snapshot_ points at it; the other way
    // round, getParameter could answer from garbage.
    editor.services_.readParametersWithoutWaiting(kEverySlot, values_);
    editor.snapshot_ = &values_;
}

MorvaneAudioFilterEditor::ParameterSnapshot::~ParameterSnapshot()
{
    // Snapshots must end in the reverse order of their making, as scoped locals do. With A made
    // first and B inside it, B's end brings A back and A's end restores null.
    editor_.snapshot_ = outer_;
}

juce::String MorvaneAudioFilterEditor::getParameterName(int id)
{
    return services_.getParameterLongName(id);
}

juce::String MorvaneAudioFilterEditor::getParameterText(int index)
{
    // The empty string for an index that is no slot also keeps showValueBubble from showing such
    // an id.
    return vk::plugin::isParameterSlot(index) ? processor.getParameterText(index) : juce::String();
}

bool MorvaneAudioFilterEditor::hasOwnValueText(int index)
{
    return services_.requestParameterDisplay(index);
}

bool MorvaneAudioFilterEditor::isParameterLearnable(int index)
{
    const bool learnable = vk::plugin::isParameterSlot(index) && services_.isParameterLearnable(index);
    // Asking has a visible effect: a yes hides the value bubble. openMidiLearnWindow asks the
    // services directly and so leaves the bubble alone.
    if (learnable)
        hideValueBubble();
    return learnable;
}

// ---- Bubbles ------------------------------------------------------------------------

void MorvaneAudioFilterEditor::showTextBubble(const juce::String& text, juce::Component* near)
{
    textBubble_->setText(text);
    textBubble_->placeAt(near);
    // The bubbles were added first and lie at the back, so each showing must raise them; false
    // leaves the keyboard focus where it is.
    textBubble_->toFront(false);
    textBubble_->setVisible(true);
}

void MorvaneAudioFilterEditor::setTextBubbleText(const juce::String& text)
{
    textBubble_->setText(text);
}

void MorvaneAudioFilterEditor::hideTextBubble()
{
    textBubble_->setText({});
    textBubble_->setVisible(false);
}

void MorvaneAudioFilterEditor::showValueBubble(int id, juce::Component* near)
{
    valueBubble_->setParameterId(id);
    valueBubble_->placeAt(near);
    valueBubble_->toFront(false);
    // An id that lacks a name or a text gets no bubble, and one already on screen from an earlier
    // call is hidden.
    valueBubble_->setVisible(getParameterName(id).isNotEmpty() && getParameterText(id).isNotEmpty());
}

void MorvaneAudioFilterEditor::hideValueBubble()
{
    // The id -1 means that no parameter is followed; showModuleValue then drops the values that
    // still arrive.
    valueBubble_->setParameterId(-1);
    valueBubble_->setVisible(false);
}

void MorvaneAudioFilterEditor::showModuleValue(int, int moduleSlot, int parameterWord, int unitCode, float value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const int id = valueBubble_->getParameterId();
    vk::plugin::ParameterMapping* table = services_.getParameterTable();
    // A parameter with its own value text keeps it: the raw module value must not replace it.
    if (id < 0 || table == nullptr || valueBubble_->hasOwnValueText())
        return;
    // The bubble's id is a view id: the upper layer's slot has the same
    // module slot and word as the lower one's.
    if (table->isMapperBoundTo(id, moduleSlot, parameterWord))
        valueBubble_->setModuleValue(value, unitCode);
}

// ---- MIDI learn ---------------------------------------------------------------------

void MorvaneAudioFilterEditor::openMidiLearnWindow(juce::Component* control, int index)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!vk::plugin::isParameterSlot(index) || !services_.isParameterLearnable(index))
        return;
    // The window is placed, bound to its parameter and refreshed while learning is already on, and
    // only then shown, so it never appears with the previous parameter.
    midiLearnWindow_->placeNextTo(control, this);
    midiLearnWindow_->setParameter(index);
    // Learning is on (the window opens on a learn press); a processor
    // without a stored map takes one here, so what is learned is kept.
    if (vk::plugin::ControlManager* controls = services_.getMidiManager().getControlManager())
        controls->startLearning(index);
    midiLearnWindow_->refresh();
    midiLearnWindow_->toFront(true);
    midiLearnWindow_->setVisible(true);
}

void MorvaneAudioFilterEditor::closeMidiLearnWindow()
{
    midiLearnWindow_->setVisible(false);
}

// ---- Preferences --------------------------------------------------------------------

juce::String MorvaneAudioFilterEditor::getPreferenceString(const juce::String& key, const juce::String& defaultValue)
{
    // Without a preferences file the caller's default stands, and the setters drop their value, so
    // what was set is not read back.
    return preferences_ != nullptr ? preferences_->getValue(key, defaultValue) : defaultValue;
}

int MorvaneAudioFilterEditor::getPreferenceInt(const juce::String& key, int defaultValue)
{
    return preferences_ != nullptr ? preferences_->getIntValue(key, defaultValue) : defaultValue;
}

bool MorvaneAudioFilterEditor::getPreferenceBool(const juce::String& key, bool defaultValue)
{
    return preferences_ != nullptr ? preferences_->getBoolValue(key, defaultValue) : defaultValue;
}

void MorvaneAudioFilterEditor::setPreferenceString(const juce::String& key, const juce::String& value)
{
    if (preferences_ != nullptr)
        preferences_->setValue(key, value);
}

void MorvaneAudioFilterEditor::setPreferenceInt(const juce::String& key, int value)
{
    if (preferences_ != nullptr)
        preferences_->setValue(key, value);
}

void MorvaneAudioFilterEditor::setPreferenceBool(const juce::String& key, bool value)
{
    if (preferences_ != nullptr)
        preferences_->setValue(key, value);
}

} // namespace vk::gui
