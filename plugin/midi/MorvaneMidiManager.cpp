/*
 * Carries MIDI between the host, the editor and the control maps. On the audio thread each block
 * rebuilds one event list from on-screen keyboard notes and filtered host MIDI, while small
 * display events are packed into 32-bit words and queued. On the message thread a timer unpacks
 * those words and calls the listeners. Controllers take a separate path through handleController
 * to the hand-off. The learn and map calls forward to the control manager, which the constructor
 * creates and the destructor withdraws from the atomics before freeing it.
 */
#include "plugin/midi/MorvaneMidiManager.h"

#include "plugin/midi/ControlManager.h"

#include "platform/Clock.h"
#include "presets/FileReplace.h"

#include <algorithm>

namespace vk::plugin {

namespace {

struct DisplayMessage final : juce::Message {
    DisplayMessage(int t, int x, int y)
        : type(t),
          a(x),
          b(y)
    {}
    int type, a, b;
};

int dataByte(const juce::MidiMessageMetadata& m, int i)
{
    return i < m.numBytes ? (m.data[i] & 0x7F) : 0;
}

bool isNoteDown(int status, int velocity)
{
    // A note-on with velocity 0 is a release in MIDI, so status 0x90 alone is not enough.
    return (status & 0xF0) == 0x90 && velocity != 0;
}

} // namespace

MorvaneMidiManager::MorvaneMidiManager(platform::MillisecondClock* clock)
    : nrpnParser_(std::make_unique<MidiNRPNHandler>(this))
{
    setClock(clock);
    listeners_.reserve(8);
    getControlManager();
}

MorvaneMidiManager::~MorvaneMidiManager()
{
    // The timer stops first so that no tick reaches a half-destroyed object. Clearing the atomics
    // does not wait for a controller call already running, so the audio thread must be done with
    // this object by now.
    stopTimer();
    handOff_.store(nullptr);
    controlManager_.store(nullptr);
    ownedControlManager_.reset(); // releases the repository (the last release saves the maps)
}

void MorvaneMidiManager::setClock(platform::MillisecondClock* clock)
{
    clock_ = clock != nullptr ? clock : &platform::systemMillisecondClock();
}

void MorvaneMidiManager::addListener(MorvaneMidiManagerListener* listener)
{
    if (listener == nullptr || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
        return;
    if (listeners_.empty()) {
        // What was queued while nobody listened is old news (the ticks
        // dropped it while they ran without listeners).
        int32_t word = 0;
        while (displayQueue_.pop(word)) {}
        startTimer(kTimerMs);
    }
    listeners_.push_back(listener);
}

void MorvaneMidiManager::removeListener(MorvaneMidiManagerListener* listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    // Nobody to deliver to: no ticks.
    if (listeners_.empty())
        stopTimer();
}

void MorvaneMidiManager::postKeyboardNote(int note, bool down)
{
    const int32_t status = down ? 0x90 : 0x80;
    // Packed as status, note, velocity from the low byte up: note 60 down becomes 0x403C90. The
    // release carries velocity 64 as well, so the status tells the two apart.
    keyboardQueue_.push(status | ((note & 0xFF) << 8) | (64 << 16));
}

void MorvaneMidiManager::pushDisplayEvent(int type, int data1, int data2)
{
    displayQueue_.push((type & 0xFF) | ((data1 & 0xFF) << 8) | ((data2 & 0xFF) << 16));
}

void MorvaneMidiManager::clockTick()
{
    // MIDI clock sends 24 ticks per quarter note, so the rest runs once per beat.
    if (++clockCount_ < 24)
        return;
    const auto now = static_cast<uint32_t>(clock_->milliseconds());
    // Zero marks a slot not yet filled, so the first tempo comes on the fourth beat, after 96
    // ticks.
    if (beatTimes_[0] != 0) {
        const uint32_t span = now - beatTimes_[0]; // three beats
        // 180000 is three beats of 60000 ms: a span of 1500 ms gives 120 BPM. A zero span keeps
        // the old tempo and avoids a division by zero.
        if (span != 0)
            clockTempo_.store(180000.0 / static_cast<double>(span), std::memory_order_relaxed);
    }
    clockCount_ = 0;
    beatTimes_[0] = beatTimes_[1];
    beatTimes_[1] = beatTimes_[2];
    beatTimes_[2] = now;
}

void MorvaneMidiManager::preprocessMidi(const juce::MidiBuffer& hostMidi)
{
    blockEvents_.clear();

    int32_t word = 0;
    // Keyboard notes go in first, at sample 0. They skip the channel filter and do not count as
    // host activity.
    while (keyboardQueue_.pop(word)) {
        const juce::uint8 bytes[3]
            = {static_cast<juce::uint8>(word & 0xFF), static_cast<juce::uint8>((word >> 8) & 0xFF),
               static_cast<juce::uint8>((word >> 16) & 0xFF)};
        blockEvents_.add(bytes, 3, 0);
        pushDisplayEvent(MidiEventKeyState, bytes[1], isNoteDown(bytes[0], bytes[2]) ? 1 : 0);
    }

    const int channel = receiveChannel_.load(std::memory_order_relaxed);
    bool kept = false;
    for (const auto event : hostMidi) {
        if (event.numBytes < 1 || event.data == nullptr)
            continue;
        const int status = event.data[0];
        if (channel != 0) {
            // Channels count from 1 here: status 0x92 is channel 3. System messages have no
            // channel and get 0, so once a channel is chosen none of them passes, the clock
            // included.
            const int eventChannel = status >= 0xF0 ? 0 : (status & 0x0F) + 1;
            if (eventChannel != channel)
                continue;
        }
        if (status == 0xF8) {
            clockTick();
            continue;
        }
        const int d1 = dataByte(event, 1);
        const int d2 = dataByte(event, 2);
        bool keep = true;
        switch (status & 0xF0) {
        case 0x80:
        case 0x90:
            pushDisplayEvent(MidiEventKeyState, d1, isNoteDown(status, d2) ? 1 : 0);
            break;
        case 0xE0: {
            // The first data byte is the low half: 0 and 64 make 8192, the centre. The bend is
            // then cut into 7-bit halves again to fit the queue word.
            const int bend = d1 + 128 * d2;
            pushDisplayEvent(MidiEventPitchBend, bend & 0x7F, bend >> 7);
            break;
        }
        case 0xA0:
        case 0xD0:
            break;
        case 0xB0:
            // Controller 123 is All Notes Off; 0xFF comes out of the signed unpacking as note -1.
            if (d1 == 123)
                pushDisplayEvent(MidiEventKeyState, 0xFF, 0);
            break;
        case 0xF0:
            keep = status == 0xFA || status == 0xFC;
            break;
        default: // program change and the rest
            keep = false;
            break;
        }
        if (keep) {
            blockEvents_.add(event.data, event.numBytes, event.samplePosition);
            kept = true;
        }
    }
    // One activity event per block, however many messages were kept, spares the queue.
    if (kept)
        pushDisplayEvent(MidiEventActivity, 0, 0);
}

void MorvaneMidiManager::handleController(int number, int value)
{
    // Numbers from 128 up are NRPNs shifted by nrpnReceived: NRPN 130 arrives as 258 and leaves as
    // type 2, number 130.
    const int type = number < 128 ? 1 : 2;
    const int controller = number < 128 ? number : number - 128;
    const float v = static_cast<float>(value) / 127.0f;
    // MIDI learn (while learning) and the current control map, each only
    // when the control lock can be taken without waiting.
    try {
        if (ControllerHandOff* handOff = handOff_.load(std::memory_order_acquire))
            handOff->controllerReceived(type, controller, v);
    } catch (...) {
        // A controller whose handling fails has no effect.
    }
}

void MorvaneMidiManager::deliverDisplayEvents()
{
    int32_t word = 0;
    while (displayQueue_.pop(word)) {
        const int type = word & 0xFF;
        // Signed bytes turn 0xFF into -1, the every-key-up note; pitch bend is instead read
        // unsigned and rebuilt as 14 bits below.
        const auto d1 = static_cast<int8_t>((word >> 8) & 0xFF);
        const auto d2 = static_cast<int8_t>((word >> 16) & 0xFF);
        if (type == MidiEventPitchBend)
            handleMessage(DisplayMessage(type, ((word >> 8) & 0xFF) + 128 * ((word >> 16) & 0xFF), 0));
        else
            handleMessage(DisplayMessage(type, d1, d2));
    }
}

void MorvaneMidiManager::handleMessage(const juce::Message& message)
{
    const auto* m = dynamic_cast<const DisplayMessage*>(&message);
    if (m == nullptr)
        return;
    // The loop walks the list itself, so a listener must not add or remove listeners from within a
    // callback.
    for (MorvaneMidiManagerListener* l : listeners_) {
        switch (m->type) {
        case MidiEventActivity:
            l->midiActivity();
            break;
        case MidiEventKeyState:
            l->keyStateChanged(m->a, m->b);
            break;
        case MidiEventPitchBend:
            // Bend 8192 gives 0.5, and the top value 16383 stays just under 1.
            l->pitchBendChanged(static_cast<float>(m->a) * (1.0f / 16384.0f));
            break;
        default:
            break;
        }
    }
}

// ---- MIDI learn and control maps (message thread) ---------------------------

ControlManager* MorvaneMidiManager::getControlManager()
{
    if (ownedControlManager_ == nullptr) {
        ownedControlManager_ = std::make_unique<ControlManager>(this);
        // Published only after construction; the release stores pair with the acquire loads, so
        // the audio thread sees a complete object.
        controlManager_.store(ownedControlManager_.get(), std::memory_order_release);
        handOff_.store(ownedControlManager_.get(), std::memory_order_release);
    }
    return ownedControlManager_.get();
}

void MorvaneMidiManager::assignController(int type, int number, int parameter)
{
    if (ControlManager* cm = controlManagerIfAny())
        cm->assignController(type, number, parameter);
}

void MorvaneMidiManager::clearAssignment(int parameter)
{
    if (ControlManager* cm = controlManagerIfAny())
        cm->clearAssignment(parameter);
}

int MorvaneMidiManager::getControllerType(int parameter)
{
    ControlManager* cm = controlManagerIfAny();
    return cm != nullptr && cm->currentMap != nullptr ? cm->currentMap->getControllerType(parameter) : 0;
}

int MorvaneMidiManager::getControllerNumber(int parameter)
{
    ControlManager* cm = controlManagerIfAny();
    return cm != nullptr && cm->currentMap != nullptr ? cm->currentMap->getControllerNumber(parameter) : -1;
}

void MorvaneMidiManager::setLearnMinimum(float value)
{
    if (ControlManager* cm = controlManagerIfAny())
        cm->setLearnMinimum(value);
}

void MorvaneMidiManager::setLearnMaximum(float value)
{
    if (ControlManager* cm = controlManagerIfAny())
        cm->setLearnMaximum(value);
}

float MorvaneMidiManager::getMinimum(int type, int number, int parameter)
{
    ControlManager* cm = controlManagerIfAny();
    if (cm == nullptr)
        return 0.0f;
    // Only a full type, number and parameter can be looked up in the map; with type 0 or a
    // negative number the manager's pending value is answered instead.
    if (cm->currentMap != nullptr && type != 0 && number >= 0 && parameter >= 0)
        return cm->currentMap->getMinimum(type, number, parameter);
    return cm->pendingMinimum;
}

float MorvaneMidiManager::getMaximum(int type, int number, int parameter)
{
    ControlManager* cm = controlManagerIfAny();
    if (cm == nullptr)
        return 0.0f;
    if (cm->currentMap != nullptr && type != 0 && number >= 0 && parameter >= 0)
        return cm->currentMap->getMaximum(type, number, parameter);
    return cm->pendingMaximum;
}

bool MorvaneMidiManager::isLearning()
{
    ControlManager* cm = controlManagerIfAny();
    return cm != nullptr && cm->learning.load();
}

void MorvaneMidiManager::startLearning(int parameter)
{
    if (ControlManager* cm = controlManagerIfAny())
        cm->startLearning(parameter);
}

void MorvaneMidiManager::stopLearning()
{
    if (ControlManager* cm = controlManagerIfAny())
        cm->stopLearning();
}

void MorvaneMidiManager::setConfigurationFolder(const juce::String& path)
{
    auto repository = ControlMapRepositorySingleton::getInstance();
    if (repository == nullptr)
        return;
    ControlMapRepository& maps = repository->object;
    // Without a usable folder the maps stay in memory: no other folder is
    // ever read or written in its place. The folder is kept all the same, so
    // that a store says why it could not be made.
    const juce::File folder = juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
    const bool usable = folder != juce::File() && presets::makeFolder(folder).wasOk();
    if (!maps.loaded && folder != juce::File())
        maps.folder = folder.getFullPathName();
    // The repository is shared across the process, so the loaded flag lets only one successful
    // call read the maps. After an unusable folder it stays false and a later call can try again.
    if (!maps.loaded && usable) {
        maps.loadAll();
        maps.loaded = true;
    }
    if (ControlManager* cm = controlManagerIfAny())
        if (ControlMap* current = maps.getCurrentMap())
            cm->selectMapByName(current->getName());
}

bool MorvaneMidiManager::importOldStyleMapping(const juce::File& file)
{
    const auto root = readSettingsXml(file);
    // Checked before anything changes, so a rejected file leaves the channel and the maps as they
    // were.
    if (root == nullptr || !root->getTagName().equalsIgnoreCase("MorvaneMidiMapping"))
        return false;
    ControlManager* cm = getControlManager();
    cm->createMap("Imported old-style MIDI template");
    const int channel = root->getIntAttribute("channel", 0);
    // A channel outside 0 to 16, such as 17, falls back to 0, which receives all channels.
    setMidiChannel(channel >= 0 && channel <= 16 ? channel : 0);
    for (const juce::XmlElement* e : root->getChildIterator()) {
        if (!e->getTagName().equalsIgnoreCase("CC"))
            continue;
        const int c = e->getIntAttribute("cc_number", -1);
        const int p = e->getIntAttribute("param_number", -1);
        // An entry without cc_number reads as -1 and is skipped, as is one whose parameter lies
        // outside the controllable range.
        if (c >= 0 && p >= kFirstControlledParameter && p <= kLastControlledParameter)
            cm->assignController(c < 128 ? ControllerTypeCC : ControllerTypeNRPN, c, p);
    }
    cm->saveCurrentMap();
    return true;
}

bool MorvaneMidiManager::saveSettings(const juce::File& file)
{
    juce::XmlElement root("MorvaneMidiMapping");
    // Uses the root tag and channel attribute that importOldStyleMapping reads; controller
    // assignments are not written here.
    root.setAttribute("channel", getMidiChannel());
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    const std::string text = root.toString(format).toStdString();
    return presets::writeFileReplacing(file, text.data(), text.size()).wasOk();
}

int MorvaneMidiManager::showMidiChannelMenu(juce::LookAndFeel* lookAndFeel)
{
    if (lookAndFeel != nullptr)
        channelMenu_.setLookAndFeel(lookAndFeel);
    channelMenu_.clear();
    const int channel = getMidiChannel();
    // Item ids are the channel plus 1, because JUCE answers 0 for a dismissed menu: id 1 is All,
    // id 17 is channel 16.
    channelMenu_.addItem(1, "All", true, channel == 0);
    for (int i = 1; i <= 16; ++i)
        channelMenu_.addItem(i + 1, juce::String(i), true, channel == i);
#if JUCE_MODAL_LOOPS_PERMITTED
    const int r = channelMenu_.show();
    if (r > 0)
        setMidiChannel(r - 1);
#endif
    return getMidiChannel();
}

} // namespace vk::plugin
