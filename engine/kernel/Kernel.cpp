#include "engine/kernel/Kernel.h"

#include "platform/Clock.h"
#include "engine/kernel/Opcodes.h"
#include "engine/core/Finite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace vk {

const float KernelBase::kSlotDrift[kSlotCount]
    = {0.0028f,  0.2095f,  -0.0711f, -0.1954f, -0.3103f, -0.3066f, 0.1822f, -0.1972f, 0.0417f, -0.3491f, 0.1979f,
       -0.1216f, 0.36f,    0.3537f,  0.0936f,  -0.0034f, 0.3998f,  0.3216f, 0.1449f,  0.318f,  0.1602f,  -0.158f,
       -0.2103f, -0.1588f, 0.0341f,  0.2271f,  -0.1907f, 0.3385f,  0.0681f, -0.1296f, 0.2027f, 0.0466f,  -0.0551f,
       0.1946f,  0.1213f,  0.2948f,  0.4568f,  0.0226f,  0.3801f,  -0.327f, 0.4797f};

const float KernelBase::kVoiceDrift[kVoiceCount]
    = {-0.0467f, 0.1814f, -0.1471f, 0.5458f,  -0.0341f, 0.0285f,  0.2667f,  0.0148f,  -0.0239f, -0.2081f, 0.0736f,
       -0.334f,  0.1786f, 0.4059f,  -0.1729f, 0.2145f,  0.3135f,  -0.3984f, -0.3602f, 0.1428f,  -0.1f,    0.1725f,
       0.2039f,  0.178f,  0.3226f,  0.1672f,  0.2977f,  -0.3006f, -0.0049f, -0.0392f, -0.401f,  0.0643f};

namespace {

// Flush-to-zero and denormals-are-zero for the duration of a render.
// Writing the control register is slow (it orders the floating-point work
// around it): a thread that already flushes (a caller's own guard, or a host
// that sets the flags) writes nothing.
class ScopedNoDenormals {
public:
    ScopedNoDenormals()
    {
#if defined(__SSE__) || defined(__x86_64__)
        saved_ = _mm_getcsr();
        if ((saved_ & kFlush) != kFlush)
            _mm_setcsr(saved_ | kFlush);
#endif
    }
    ~ScopedNoDenormals()
    {
#if defined(__SSE__) || defined(__x86_64__)
        if ((saved_ & kFlush) != kFlush)
            _mm_setcsr(saved_);
#endif
    }

private:
    static constexpr unsigned kFlush = 0x8040u; // FTZ | DAZ
    unsigned saved_ = 0;
};

bool usable(double v)
{
    return std::isfinite(v) && v > 0.0;
}

} // namespace

// ---------------------------------------------------------------------------
// KernelBase

KernelBase::KernelBase()
{
    context_.bufferPool = &bufferPool_;
    context_.slotDrift = kSlotDrift;
    context_.voiceDrift = kVoiceDrift;
}

KernelBase::~KernelBase() = default;

void KernelBase::initialise()
{
    if (context_.clock != nullptr)
        context_.renderStart = context_.clock->ticks();
    context_.listener = this;
    buildGlobalModules();
    createParts();
}

void* KernelBase::postDisplayData(int part, int group, int type, int instance, int selector, int size)
{
    if (size < 0 || size > 0xFFFF)
        return nullptr;
    auto* rec = static_cast<uint8_t*>(allocateGuiRecord(size + 8));
    if (rec == nullptr)
        return nullptr;
    rec[0] = GuiRecordArea::kDataReport;
    rec[1] = static_cast<uint8_t>(part);
    rec[2] = static_cast<uint8_t>(group);
    rec[3] = static_cast<uint8_t>(type);
    rec[4] = static_cast<uint8_t>(instance);
    rec[5] = static_cast<uint8_t>(selector);
    const uint16_t sz = static_cast<uint16_t>(size);
    std::memcpy(rec + 6, &sz, 2);
    return rec + 8;
}

// ---------------------------------------------------------------------------
// SoftwareKernel
//
// Threads. The command ring has one consumer: the audio thread (render), or a
// poster that executes overflow while holding the render lock. Posters other
// than the audio thread are serialised by the producers' lock. A post from the
// audio thread itself takes no lock and never waits: it executes the messages
// already waiting and then its own, in order. A poster that finds the ring
// full waits for the audio thread only while it is processing a block (and
// gives up after half a second); otherwise it executes the oldest message
// itself.

SoftwareKernel::SoftwareKernel(platform::HighResClock* clock, platform::Sleeper* sleeper)
{
    setClock(clock);
    setSleeper(sleeper);
    context_.counterFrequency = clock_->ticksPerSecond();
    context_.renderStart = clock_->ticks();
}

SoftwareKernel::~SoftwareKernel()
{
    drainReturnRing();
}

void SoftwareKernel::setSleeper(platform::Sleeper* sleeper)
{
    sleeper_ = sleeper != nullptr ? sleeper : &platform::systemSleeper();
}

void SoftwareKernel::setClock(platform::HighResClock* clock)
{
    clock_ = clock != nullptr ? clock : &platform::systemHighResClock();
    context_.clock = clock_;
}

void* SoftwareKernel::allocateGuiRecord(int size)
{
    return guiRecords_.reserve(size);
}

void SoftwareKernel::setSampleRate(double sr)
{
    if (!usable(sr))
        return;
    context_.setSampleRate(sr);
    context_.bufferPool = &bufferPool_;
}

void SoftwareKernel::setTempo(float bpm)
{
    if (usable(bpm))
        context_.tempo = bpm;
}

void SoftwareKernel::setMasterTune(float hz)
{
    if (usable(hz))
        masterTune_.store(hz, std::memory_order_relaxed);
}

void SoftwareKernel::setDetune(float x)
{
    if (!std::isfinite(x))
        return;
    float db;
    if (x < 0.05f)
        db = 400.0f * x - 100.0f;
    else if (x < 0.5f)
        db = 151.111115f * x - 87.5555573f;
    else
        db = 48.0f * x - 36.0f;
    driftAmount_.store(std::pow(10.0f, db / 20.0f), std::memory_order_relaxed);
}

float SoftwareKernel::getDetune() const
{
    const float amount = driftAmount_.load(std::memory_order_relaxed);
    if (!(amount > 0.0f))
        return 0.0f; // nothing set yet: the lowest setting
    const float db = 20.0f * std::log10(amount);
    if (db < -80.0f)
        return (db + 100.0f) * 0.0025f;
    if (db < -12.0f)
        return (db + 87.5555573f) / 151.111115f;
    return (db + 36.0f) / 48.0f;
}

bool SoftwareKernel::isAudioThread() const
{
    return audioThread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

int SoftwareKernel::runCommands(const uint16_t* words, int count)
{
    if (interpreter_ == nullptr || count <= 0)
        return 0;
    return interpreter_->execute(words, count);
}

void SoftwareKernel::executeAndReturn(const KernelMessage& m)
{
    runCommands(m.words.data(), m.wordCount);
    returnRing_.push(m); // a full return ring drops the copy
}

int SoftwareKernel::processMessages(int maximum)
{
    // Only what waits now: a poster that goes on pushing while this runs (a
    // host's parameter thread in the middle of a sweep over every parameter)
    // would otherwise keep the audio thread here at the poster's pace. What
    // comes later runs at the next look, as a message that arrives just after
    // a look always has.
    const int waiting = std::min(maximum, commandRing_.size());
    int taken = 0;
    while (taken < waiting && commandRing_.pop(scratch_)) {
        ++taken;
        executeAndReturn(scratch_);
    }
    return taken;
}

void SoftwareKernel::drainReturnRing()
{
    while (returnRing_.pop(returnScratch_)) {}
}

void SoftwareKernel::postMessage(const KernelMessage& m)
{
    if (isAudioThread()) {
        postFromAudioThread(m);
        return;
    }

    std::lock_guard<std::mutex> producers(producersLock_);

    // While the audio thread is inside a block it empties the ring at its
    // next render, a 32-frame slice away: wait for that, looking again every
    // millisecond. Between blocks (a host that stopped pulling them, or has
    // not pulled the next yet) nobody would: do not wait.
    if (running.load()) {
        const int64_t start = clock_->ticks();
        const int64_t limit = clock_->ticksPerSecond() * kPostWaitLimitMs / 1000;
        int waits = 0;
        bool overdue = false;
        while (commandRing_.full() && inBlock_.load(std::memory_order_acquire) && waits < kPostWaits && !overdue) {
            sleeper_->sleepMs(kPostWaitMs);
            ++waits;
            overdue = clock_->ticks() - start >= limit; // sleeps overrun on a loaded machine
        }
        if (waits == kPostWaits || overdue) {
            audioRan.store(false);
            running.store(false);
        }
    }

    if (commandRing_.full()) {
        // Audio is not consuming: execute the oldest message here, under the
        // render lock so that a render cannot run at the same time.
        renderLock_.lock();
        if (commandRing_.pop(scratch_))
            executeAndReturn(scratch_);
        renderLock_.unlock();
    }

    commandRing_.push(m);
    drainReturnRing();
}

void SoftwareKernel::postPitchBend(float x)
{
    const float v = std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
    const auto word = static_cast<uint16_t>((v + 1.0f) * 16384.0f);
    KernelMessage m;
    m.words[0] = 1 << 8 | kOpPitchBend;
    m.words[1] = word;
    m.words[2] = 2 << 8 | kOpPitchBend;
    m.words[3] = word;
    m.setWordCount(4);
    m.kind = MessageKind::RawCommand;
    postMessage(m);
}

void SoftwareKernel::beginAudioBlock()
{
    markAudioThread();
    inBlock_.store(true, std::memory_order_release);
    if (!audioRan.load(std::memory_order_relaxed)) {
        audioRan.store(true);
        running.store(true);
        startPending_ = true;
    }
    // Most blocks find nothing waiting: then neither the lock nor the
    // flush guard is taken (a message posted after this look runs at the
    // block's first render, as one posted during the block does).
    if (!workWaiting())
        return;
    if (renderLock_.tryLock()) {
        ScopedNoDenormals noDenormals;
        runWaitingWork();
        renderLock_.unlock();
    }
}

bool SoftwareKernel::workWaiting() const
{
    return startPending_ || !kept_.empty() || !audioDeferred_.empty()
           || (running.load(std::memory_order_relaxed) && !commandRing_.empty());
}

void SoftwareKernel::runWaitingWork()
{
    runStartMessages();
    runKeptDirectEntries();
    if (!audioDeferred_.empty())
        runDeferredAudioPosts();
    else if (running.load(std::memory_order_relaxed))
        processMessages(kMaxMessagesPerRender);
}

void SoftwareKernel::runStartMessages()
{
    if (!startPending_)
        return;
    startPending_ = false;
    ScopedNoDenormals noDenormals;
    processMessages(kMaxMessagesPerRender);
}

void SoftwareKernel::postFromAudioThread(const KernelMessage& m)
{
    if (renderLock_.tryLock()) {
        // We are the consumer: run what waits, then this message, in order.
        runStartMessages();
        runDeferredAudioPosts();
        runCommands(m.words.data(), m.wordCount);
        renderLock_.unlock();
    } else {
        // A poster holds the render lock (executing overflow, and about to
        // push its own message): the command ring is its to fill. Keep this
        // message for the next render.
        audioDeferred_.push(m);
    }
}

void SoftwareKernel::runDeferredAudioPosts()
{
    runKeptDirectEntries();
    processMessages(kMaxMessagesPerRender);
    while (audioDeferred_.pop(deferredScratch_))
        runCommands(deferredScratch_.words.data(), deferredScratch_.wordCount);
}

// ---------------------------------------------------------------------------
// Direct entries

SoftwareKernel::DirectAccess SoftwareKernel::enterDirect(const DirectEntry& e)
{
    if (renderLock_.heldByCaller())
        return DirectAccess::Nested;
    if (!isAudioThread()) {
        renderLock_.lock();
        return DirectAccess::Locked;
    }
    if (renderLock_.tryLock()) {
        runStartMessages();
        runKeptDirectEntries(); // they came first
        return DirectAccess::Locked;
    }
    kept_.push(e); // a full store drops the entry
    return DirectAccess::Kept;
}

void SoftwareKernel::runDirect(const DirectEntry& e)
{
    switch (e.kind) {
    case DirectEntry::Commands: {
        // Into a full-size array: the interpreter reads a command whole.
        uint16_t w[KernelMessage::kMaxWords] = {};
        std::copy_n(e.words, 4, w);
        runCommands(w, e.count);
        break;
    }
    case DirectEntry::MidiNote:
        playMidiNote(e.a, e.b, e.c);
        break;
    case DirectEntry::PitchWheel:
        playPitchWheel(e.a, e.b);
        break;
    case DirectEntry::Aftertouch:
        playAftertouch(e.a, e.b, e.c);
        break;
    case DirectEntry::Transport:
        playTransport(e.a != 0);
        break;
    }
}

void SoftwareKernel::runKeptDirectEntries()
{
    DirectEntry e;
    while (kept_.pop(e))
        runDirect(e);
}

int SoftwareKernel::executeCommands(const uint16_t* words, int count)
{
    if (words == nullptr || count <= 0)
        return 0;
    count = std::min(count, KernelMessage::kMaxWords);
    // Only short runs are kept (the processor's own commands are); a longer
    // one that finds the lock taken is dropped.
    DirectEntry e{DirectEntry::Commands, 0, 0, 0, 0, {}};
    if (count <= 4) {
        e.count = static_cast<int16_t>(count);
        std::copy_n(words, count, e.words);
    }
    const DirectAccess access = enterDirect(e);
    if (access == DirectAccess::Kept)
        return 0;
    // The interpreter reads a command that starts inside the count whole:
    // it reads from a full-size copy of the caller's words (zeros after
    // them), never past the words the caller gave.
    uint16_t copy[KernelMessage::kMaxWords];
    std::copy_n(words, count, copy);
    std::fill(copy + count, copy + KernelMessage::kMaxWords, uint16_t{0});
    const int result = runCommands(copy, count);
    leaveDirect(access);
    return result;
}

void SoftwareKernel::runDirectEntry(const DirectEntry& e)
{
    const DirectAccess access = enterDirect(e);
    if (access == DirectAccess::Kept)
        return;
    runDirect(e);
    leaveDirect(access);
}

void SoftwareKernel::handleMidiNote(int status, int note, int velocity)
{
    runDirectEntry({DirectEntry::MidiNote, 0, status, note, velocity, {}});
}

void SoftwareKernel::handlePitchWheel(int lsb, int msb)
{
    runDirectEntry({DirectEntry::PitchWheel, 0, lsb, msb, 0, {}});
}

void SoftwareKernel::handleAftertouch(int status, int data1, int data2)
{
    runDirectEntry({DirectEntry::Aftertouch, 0, status, data1, data2, {}});
}

void SoftwareKernel::startTransport()
{
    runDirectEntry({DirectEntry::Transport, 0, 1, 0, 0, {}});
}

void SoftwareKernel::stopTransport()
{
    runDirectEntry({DirectEntry::Transport, 0, 0, 0, 0, {}});
}

void SoftwareKernel::render(int channels, float** outputs, int frames)
{
    audioThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    frames = frames < 0 ? 0 : frames;

    for (int c = 0; c < channels; ++c)
        if (outputs != nullptr && outputs[c] != nullptr)
            std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));

    if (!renderLock_.tryLock())
        return; // a poster is executing messages: this slice stays silent

    {
        ScopedNoDenormals noDenormals;
        context_.renderStart = clock_->ticks();
        context_.tuningReference = masterTune_.load(std::memory_order_relaxed);
        context_.driftAmount = driftAmount_.load(std::memory_order_relaxed);

        runWaitingWork();

        beginBlock();
        arpeggiatorTick();
        renderParts(frames);
        processGlobalModules();

        const float gain = std::pow(10.0f, 0.45f);
        const int n = frames < kBlockFrames ? frames : kBlockFrames;
        if (outputLeft_ != nullptr && outputRight_ != nullptr) {
            for (int i = 0; i < n; ++i) {
                outputLeft_[i] *= gain;
                outputRight_[i] *= gain;
            }
            // Whatever a damaged patch did upstream, what leaves is finite.
            zeroNonFinite(outputLeft_, kBlockFrames);
            zeroNonFinite(outputRight_, kBlockFrames);
            if (channels >= 1 && outputs[0] != nullptr)
                std::memcpy(outputs[0], outputLeft_, sizeof(float) * static_cast<size_t>(n));
            if (channels >= 2 && outputs[1] != nullptr)
                std::memcpy(outputs[1], outputRight_, sizeof(float) * static_cast<size_t>(n));
        }

        if (referenceTone.load(std::memory_order_relaxed)) {
            const double period = context_.samplePeriod;
            for (int i = 0; i < frames; ++i) {
                const float t
                    = 0.2f * static_cast<float>(std::sin(static_cast<double>(toneFrame_) * 6.283 * 440.0 * period));
                ++toneFrame_;
                if (channels >= 1 && outputs[0] != nullptr)
                    outputs[0][i] += t;
                if (channels >= 2 && outputs[1] != nullptr)
                    outputs[1][i] += t;
            }
        }

        freeFinishedVoices();
        publishGuiRecords();
    }
    renderLock_.unlock();
}

} // namespace vk
