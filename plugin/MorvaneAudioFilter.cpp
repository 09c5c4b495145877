#include "plugin/MorvaneAudioFilter.h"

#include "plugin/VendorQuery.h"
#include "plugin/midi/ControlManager.h"
#include "plugin/parameters/ParameterIndex.h"

#include "platform/Clock.h"
#include "engine/core/AnalogRandom.h"
#include "presets/MorvaneFindFolder.h"
#include "engine/core/Fixed.h"
#include "engine/core/Topology.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vk::plugin {

namespace {

juce::AudioPlayHead::PositionInfo defaultTransportInfo()
{
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(120.0);
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
    info.setTimeInSamples(0);
    info.setTimeInSeconds(0.0);
    info.setEditOriginTime(0.0);
    info.setPpqPosition(0.0);
    info.setPpqPositionOfLastBarStart(0.0);
    info.setIsPlaying(false);
    info.setIsRecording(false);
    return info;
}

// The kernel's display-data reports read 32-bit words from the record.
uint32_t reportWord(const void* data, int size, int i)
{
    uint32_t w = 0;
    if (data != nullptr && (i + 1) * 4 <= size)
        std::memcpy(&w, static_cast<const uint8_t*>(data) + i * 4, 4);
    return w;
}

// A decimal seed in the environment fixes this instance's analog randomness
// (so that tests and renders can compare output exactly); without one, or
// with anything but decimal digits, it stays random.
void fixSeedFromEnvironment(vk::SoftwareKernel& kernel)
{
    uint64_t seed = 0;
    if (parseAnalogSeed(std::getenv(kSeedEnvironmentVariable), seed))
        fixAnalogSeed(kernel.context(), seed);
}

} // namespace

// ---------------------------------------------------------------------------

void MorvaneAudioFilter::KernelIdle::timerCallback()
{
    if (kernel_ != nullptr) {
        if (kernel_->audioRan.load())
            kernel_->running.store(true);
        // The kernel's record drain (display values, LEDs, sequencer
        // position) runs here when the kernel provides it.
        kernel_->dispatchGuiRecords();
        // Effect objects the audio thread took for the first time are made
        // resident here, a few megabytes a pass: the audio block asks for
        // passes while some are left.
        kernel_->modulePools().populateTaken(kPopulateBytesPerPass);
    }
    if (owner_ != nullptr)
        owner_->idleWork();
}

void MorvaneAudioFilter::idlePass()
{
    if (idleTimer_ != nullptr)
        idleTimer_->timerCallback();
}

void MorvaneAudioFilter::idleWorkQueued()
{
    if (idleWake_ != nullptr)
        idleWake_->request();
}

void MorvaneAudioFilter::editorComing()
{
    if (shownEditor() != nullptr)
        return;
    // With no editor recorded, the drain drops the reports.
    if (kernel != nullptr)
        kernel->dispatchGuiRecords();
    editorMailbox_.clear();
}

void MorvaneAudioFilter::rememberShownEditor(juce::AudioProcessorEditor* made)
{
    shownEditor_.store(made, std::memory_order_release);
    if (idleTimer_ == nullptr)
        return;
    if (made == nullptr)
        idleTimer_->stopTimer();
    else if (!idleTimer_->isTimerRunning())
        idleTimer_->startTimer(kIdlePeriodMs);
}

MorvaneAudioFilter::MorvaneAudioFilter()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      lastTransportInfo_(defaultTransportInfo()),
      loadClock_(&platform::systemHighResClock())
{}

MorvaneAudioFilter::~MorvaneAudioFilter()
{
    kernelProgram.reset(); // normally already gone with the product's own parts
    if (kernel != nullptr)
        kernel->removeListener(this);
    if (idleTimer_ != nullptr)
        idleTimer_->stopTimer();
    idleWake_.reset();
    if (kernel != nullptr)
        kernel->releaseParts();
    softwareKernelPort_.setKernel(nullptr);
    kernel.reset();
    idleTimer_.reset();
}

bool MorvaneAudioFilter::initialise()
{
    startMidiControl();
    kernel.reset(createKernel());
    if (kernel == nullptr)
        return false;
    fixSeedFromEnvironment(*kernel);
    kernel->initialise();
    softwareKernelPort_.setKernel(kernel.get());
    kernel->addListener(this);
    idleTimer_ = std::make_unique<KernelIdle>(kernel.get(), this);
    // The timer starts with the first editor (rememberShownEditor).
    idleWake_ = std::make_unique<IdleWake>([this] { idlePass(); });
    return true;
}

void MorvaneAudioFilter::startMidiControl()
{
    // The first instance in the process loads the control maps; every
    // instance selects the repository's current map.
    // (A folder object of our own: the process-wide one is never freed, which
    // a host that unloads the library would see as a leak.)
    const presets::MorvaneFindFolder folders(presets::MorvaneFindFolder::defaultProductFolder());
    midiManager.setConfigurationFolder(folders.getControlFolder());
}

void MorvaneAudioFilter::stepControllerRamps()
{
    if (ControlManager* controls = midiManager.controlManagerIfAny())
        controls->stepRamps(*this);
}

void MorvaneAudioFilter::setLoadClock(platform::HighResClock* clock)
{
    loadClock_ = clock != nullptr ? clock : &platform::systemHighResClock();
}

bool MorvaneAudioFilter::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet().isDisabled()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void MorvaneAudioFilter::prepareToPlay(double sampleRate, int)
{
    if (kernel != nullptr)
        kernel->setSampleRate(sampleRate); // ignores rates that are not finite and positive
}

void MorvaneAudioFilter::setReferenceTone(bool on)
{
    if (kernel != nullptr)
        kernel->referenceTone.store(on);
}

bool MorvaneAudioFilter::isReferenceToneOn() const
{
    return kernel != nullptr && kernel->referenceTone.load();
}

EditorServices* MorvaneAudioFilter::activeEditorServices()
{
    return dynamic_cast<EditorServices*>(shownEditor());
}

void MorvaneAudioFilter::forgetShownEditor(const juce::Component* going)
{
    juce::AudioProcessorEditor* current = shownEditor_.load(std::memory_order_acquire);
    if (current != nullptr && current == going
        && shownEditor_.compare_exchange_strong(current, nullptr, std::memory_order_acq_rel) && idleTimer_ != nullptr)
        idleTimer_->stopTimer(); // nothing left to show what the ticks deliver
}

// The host-parameter operations and the editor notification are in
// HostParameters.cpp.

// ---- Vendor query -------------------------------------------------------------

juce::pointer_sized_int MorvaneAudioFilter::handleVstManufacturerSpecific(juce::int32 index,
                                                                          juce::pointer_sized_int value, void* ptr,
                                                                          float opt)
{
    return answerVendorQuery(index, value, ptr, opt,
                             [this](int parameter) { return getParameterLongName(parameter).toStdString(); });
}

// ---- Kernel reports (message thread) ----------------------------------------

void MorvaneAudioFilter::moduleDataReported(int part, int slot, int, const void* data, int size)
{
    EditorServices* editor = activeEditorServices();
    if (editor == nullptr)
        return;
    const uint32_t w0 = reportWord(data, size, 0);
    // Kernel part 1 is the upper layer; the reports of any other part go to
    // the lower layer's values.
    const bool upper = part == 1;
    switch (slot) {
    case kSlotLfo: // the layer's LFO LED
        editor->notifyParameterChanged(upper ? GuiParamLfoLedUpper : GuiParamLfoLedLower,
                                       static_cast<float>(w0) * kQ14);
        break;
    case kSlotStepSequencer: { // the step sequencer's position: the middle of step / 32
        const int step = std::min(static_cast<int32_t>(w0), 31);
        editor->notifyParameterChanged(upper ? GuiParamSeqStepUpper : GuiParamSeqStepLower,
                                       static_cast<float>(step) * 0.03125f + 0.015625f);
        break;
    }
    case kSlotGalaxy: { // the Galaxy modulator's orbit points
        const int points = std::max(size, 0) >> 4;
        auto payload = std::make_unique<GuiMessagePayload>();
        payload->valueCount = 4 * points;
        payload->kind = 2;
        payload->values.resize(static_cast<size_t>(payload->valueCount));
        constexpr float q = kQ14;
        for (int i = 0; i < points; ++i) {
            payload->values[4 * i + 0] = static_cast<float>(reportWord(data, size, 4 * i + 0)) * q;
            payload->values[4 * i + 1] = static_cast<float>(reportWord(data, size, 4 * i + 1)) * q;
            payload->values[4 * i + 2] = (static_cast<float>(reportWord(data, size, 4 * i + 2)) * q - 0.5f) * 2.0f;
            payload->values[4 * i + 3] = (static_cast<float>(reportWord(data, size, 4 * i + 3)) * q - 0.5f) * 2.0f;
        }
        payload->header[0] = part - 1;
        payload->header[1] = points;
        editor->postGuiMessage(0, std::move(payload));
        break;
    }
    default:
        break;
    }
}

void MorvaneAudioFilter::moduleValueReported(int part, int slot, int wordIndex, int unit, float value)
{
    if (EditorServices* editor = activeEditorServices())
        editor->showModuleValue(part, slot, wordIndex, unit, value);
}

// ---- Block processing (audio thread) -----------------------------------------

void MorvaneAudioFilter::renderFrames(float* const* outputs, int n)
{
    int offset = 0;
    while (n > 0) {
        if (carryOver_ > 0) {
            const int m = std::min(n, carryOver_);
            const int from = kBlockFrames - carryOver_;
            std::memcpy(outputs[0] + offset, renderBuffer_[0] + from, sizeof(float) * static_cast<size_t>(m));
            std::memcpy(outputs[1] + offset, renderBuffer_[1] + from, sizeof(float) * static_cast<size_t>(m));
            carryOver_ -= m;
            n -= m;
            offset += m;
        } else {
            kernelPort_->render(channelPointers_);
            carryOver_ = kBlockFrames;
        }
    }
}

void MorvaneAudioFilter::sendAllNotesOff()
{
    for (int part = 0; part < kPartCount; ++part) {
        const uint16_t words[2] = {static_cast<uint16_t>((0xB0 + part) * 256 + 18), 123};
        kernelPort_->executeCommands(words, 2);
    }
}

void MorvaneAudioFilter::dispatchMidiEvent(const juce::MidiMessageMetadata& event)
{
    if (event.numBytes < 1 || event.data == nullptr)
        return;
    const int s = event.data[0];
    const int d1 = event.numBytes > 1 ? (event.data[1] & 0x7F) : 0;
    const int d2 = event.numBytes > 2 ? (event.data[2] & 0x7F) : 0;
    switch (s & 0xF0) {
    case 0x80:
    case 0x90:
        kernelPort_->handleMidiNote(s, d1, d2);
        return;
    case 0xA0:
    case 0xD0:
        kernelPort_->handleAftertouch(s, d1, d2);
        return;
    case 0xE0:
        kernelPort_->handlePitchWheel(d1, d2);
        return;
    case 0xB0:
        if (d1 == 123) {
            sendAllNotesOff();
        } else if (!midiManager.nrpnParser().handleController(d1, d2)) {
            midiManager.handleController(d1, d2);
        }
        return;
    default:
        break;
    }
    if (s == 0xFA)
        kernelPort_->startTransport();
    else if (s == 0xFC)
        kernelPort_->stopTransport();
    // Program change, clock, continue, system exclusive...: ignored.
}

void MorvaneAudioFilter::followTransport()
{
    double tempo = lastTransportInfo_.getBpm().orFallback(120.0);
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (juce::AudioPlayHead* head = getPlayHead())
        position = head->getPosition();

    if (position.hasValue()) {
        // The position record changes every block; only the playing state
        // makes an edge.
        const bool wasPlaying = lastTransportInfo_.getIsPlaying();
        const bool playing = position->getIsPlaying();
        if (playing && !wasPlaying)
            kernelPort_->startTransport();
        else if (!playing && wasPlaying)
            kernelPort_->stopTransport();
        const auto bpm = position->getBpm();
        if (bpm.hasValue() && std::isfinite(*bpm) && *bpm > 0.0) {
            tempo = *bpm;
        } else if (midiManager.getMidiClockTempo() > 0.0) {
            tempo = std::floor(midiManager.getMidiClockTempo() + 0.5);
        }
        lastTransportInfo_ = *position;
        lastTransportInfo_.setBpm(tempo);
    } else {
        // No play head, or no position from it: defaults, no stop sent.
        lastTransportInfo_ = defaultTransportInfo();
        tempo = 120.0;
        const double clockTempo = midiManager.getMidiClockTempo();
        if (clockTempo > 0.0 && std::isfinite(clockTempo))
            tempo = std::floor(clockTempo + 0.5);
        lastTransportInfo_.setBpm(tempo);
    }
    kernelPort_->setTempo(static_cast<float>(tempo));
}

void MorvaneAudioFilter::updateCpuLoad(int64_t startTicks, int frames)
{
    const double perSecond = static_cast<double>(loadClock_->ticksPerSecond());
    const double sampleRate = getSampleRate();
    if (!(perSecond > 0.0) || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return;
    const auto elapsedMs
        = static_cast<float>(static_cast<double>(loadClock_->ticks() - startTicks) * 1000.0 / perSecond);
    const auto blockMs = static_cast<float>(frames / (sampleRate / 1000.0));
    if (!(blockMs > 0.0f) || !std::isfinite(blockMs))
        return; // an empty block has no load
    const float load
        = (elapsedMs / blockMs * 0.2f + static_cast<float>(cpuLoad.load(std::memory_order_relaxed)) * 0.008f) * 100.0f;
    if (std::isfinite(load) && load < 2.0e9f && load > -2.0e9f)
        cpuLoad.store(static_cast<int>(load), std::memory_order_relaxed);
}

void MorvaneAudioFilter::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The load is the editor's meter: without an editor shown the clock is
    // not read (two reads a block, each costing as much as a hundred
    // instructions on some machines).
    const bool metered = shownEditor() != nullptr;
    const int64_t start = metered ? loadClock_->ticks() : 0;
    beginAudioBlock();
    kernelPort_->markAudioRan();
    followTransport();
    midiManager.preprocessMidi(midi);

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    float* left = channels > 0 ? buffer.getWritePointer(0) : nullptr;
    float* right = channels > 1 ? buffer.getWritePointer(1) : nullptr;
    for (int c = 2; c < channels; ++c)
        buffer.clear(c, 0, n);

    const BlockEventList& events = midiManager.blockEvents();
    auto next = events.cbegin();
    const auto end = events.cend();

    float sliceLeft[kBlockFrames];
    float sliceRight[kBlockFrames];
    float* slice[2] = {sliceLeft, sliceRight};
    for (int offset = 0; offset < n; offset += kBlockFrames) {
        const int frames = std::min(kBlockFrames, n - offset);
        const int sliceEnd = offset + frames;
        stepControllerRamps();
        while (next != end && (*next).samplePosition < sliceEnd) {
            dispatchMidiEvent(*next);
            ++next;
        }
        if (carryOver_ == 0 && frames == kBlockFrames && left != nullptr && right != nullptr && left != right) {
            // A whole slice on the render grid: straight into the host's channels.
            float* const direct[2] = {left + offset, right + offset};
            kernelPort_->render(direct);
            continue;
        }
        renderFrames(slice, frames);
        if (left != nullptr)
            std::memcpy(left + offset, sliceLeft, sizeof(float) * static_cast<size_t>(frames));
        if (right != nullptr)
            std::memcpy(right + offset, sliceRight, sizeof(float) * static_cast<size_t>(frames));
    }
    // Events at or after the block's end are never dispatched.
    kernelPort_->endAudioBlock();
    if (kernel != nullptr && kernel->modulePools().populateWanted())
        idleWorkQueued();

    if (metered)
        updateCpuLoad(start, n);
}

} // namespace vk::plugin
