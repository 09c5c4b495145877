#pragma once
// The synthesis kernel: owns the context, the message rings and (in the
// product class) parts, voices and global modules; renders stereo blocks of
// 32 frames on the audio thread.
#include "engine/core/AudioBufferPool.h"
#include "engine/core/EngineContext.h"
#include "engine/core/SpscRing.h"
#include "engine/graph/ModulePools.h"
#include "engine/kernel/GuiRecords.h"
#include "engine/kernel/KernelMessage.h"
#include "engine/kernel/KernelPoster.h"
#include "engine/kernel/RenderLock.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

namespace vk {

namespace platform {
class HighResClock;
class Sleeper;
} // namespace platform

// Executes command words on the kernel (audio thread, or a poster that holds
// the render lock while audio is not consuming).
class CommandInterpreter {
public:
    virtual ~CommandInterpreter() = default;
    // Executes `count` words; answers the result of the last command run
    // (-1 when a command stopped the run).
    virtual int execute(const uint16_t* words, int count) = 0;
};

// Receives the kernel's reports on the message thread.
class SoftwareKernelListener {
public:
    virtual ~SoftwareKernelListener() = default;
    virtual void moduleDataReported(int part, int slot, int selector, const void* data, int size) = 0;
    virtual void moduleValueReported(int part, int slot, int wordIndex, int unit, float value) = 0;
};

class KernelBase : public KernelMessenger {
public:
    KernelBase();
    virtual ~KernelBase();

    void* postDisplayData(int part, int group, int type, int instance, int selector, int size) override;

    virtual void releaseParts() { destroyParts(); }
    virtual void initialise();
    // Reserves `size` bytes in the kernel-to-GUI record area (audio thread).
    virtual void* allocateGuiRecord(int size) = 0;
    // Fills elements 0/1 (part 1) and 8/9 (part 2) with the parts' mix buffers.
    virtual void getOutputBuffers(float** buffers16) = 0;
    virtual void createParts() = 0;
    virtual void destroyParts() = 0;
    virtual void beginBlock() = 0;
    virtual void processGlobalModules() = 0;
    virtual void buildGlobalModules() = 0;
    // Opcode 22 for part 0: `cmd` points at command word 2.
    virtual void setGlobalModuleBlock(int slot, int blockWords, const uint16_t* cmd) = 0;
    virtual int setGlobalModuleParameter(int slot, int wordIndex, int16_t raw, float* display, int32_t* unit) = 0;

    EngineContext& context() { return context_; }
    const EngineContext& context() const { return context_; }
    AudioBufferPool& bufferPool() { return bufferPool_; }
    // Every module object of parts, voices and the global graph.
    ModulePools& modulePools() { return modulePools_; }

    void addListener(SoftwareKernelListener* l) { listeners_.insert(l); }
    void removeListener(SoftwareKernelListener* l) { listeners_.erase(l); }

    // The fixed per-slot and per-voice drift offsets.
    static const float kSlotDrift[kSlotCount];
    static const float kVoiceDrift[kVoiceCount];

protected:
    EngineContext context_;
    AudioBufferPool bufferPool_;
    ModulePools modulePools_;
    std::set<SoftwareKernelListener*> listeners_;
    // The global output stage's two output buffers (null until the global
    // modules exist).
    float* outputLeft_ = nullptr;
    float* outputRight_ = nullptr;
};

class SoftwareKernel : public KernelBase, public KernelPoster {
public:
    static constexpr int kMaxMessagesPerRender = 256;
    // A poster that finds the ring full inside a host block looks again
    // every kPostWaitMs and gives up after kPostWaitLimitMs: by the clock or
    // by the sleeps asked for (kPostWaits), whichever comes first.
    static constexpr int kPostWaitLimitMs = 500;
    static constexpr int kPostWaitMs = 1;
    static constexpr int kPostWaits = kPostWaitLimitMs / kPostWaitMs;

    explicit SoftwareKernel(platform::HighResClock* clock = nullptr, platform::Sleeper* sleeper = nullptr);
    ~SoftwareKernel() override;

    void* allocateGuiRecord(int size) override;

    void setSampleRate(double sampleRate);
    // Renders `frames` (always 32 from the processor) into up to two channels.
    void render(int channels, float** outputs, int frames);
    // Audio thread (see the direct entries below).
    void startTransport();
    void stopTransport();
    // Executes up to `maximum` of the messages waiting when it is called
    // (audio thread); later ones wait for the next call.
    virtual int processMessages(int maximum);

    // Tells the kernel that the calling thread is the audio thread (the
    // processor calls it at the start of every host block, so a post made
    // before the block's first render already counts as the audio thread's).
    void markAudioThread() { audioThread_.store(std::this_thread::get_id(), std::memory_order_relaxed); }
    // The start of a host block (audio thread): marks the audio thread and
    // sets the audio-ran flag. When the flag was not set yet (the first block,
    // or the first after a poster gave up waiting), the kernel starts
    // running here. Then, under the render lock, it executes what waits (the
    // kept direct entries and the messages posted before the block), so that
    // the block's MIDI comes after them: its first note finds the patch
    // built, and a note sent right after a restore or a load returned is not
    // ended by that load's all-notes-off. When a poster holds the lock, they
    // run as soon as the audio thread next takes it, before anything else.
    void beginAudioBlock();
    // The end of a host block (audio thread). Until the next beginAudioBlock
    // no block is being processed: a poster that finds the ring full then
    // runs the oldest message itself at once (a host that has stopped pulling
    // blocks never makes it wait).
    void endAudioBlock() { inBlock_.store(false, std::memory_order_release); }

    // Any thread. See the class comment in the .cpp for the rules.
    void postMessage(const KernelMessage& m) override;
    bool onAudioThread() const override { return isAudioThread(); }
    // The on-screen bend wheel at x in -1..1: opcode 36 for parts 1 and 2.
    void postPitchBend(float x);

    void setTempo(float bpm);
    float getTempo() const { return context_.tempo; }
    // Any thread: kept in atomics that each render copies into the context.
    void setDetune(float x) override;
    float getDetune() const override;
    void setMasterTune(float hz) override;
    float getMasterTune() const override { return masterTune_.load(std::memory_order_relaxed); }
    // The drift scale that the next render gives the modules.
    float driftAmount() const { return driftAmount_.load(std::memory_order_relaxed); }

    // Reference tone (440 Hz, 0.2 peak) on or off.
    std::atomic<bool> referenceTone{false};

    // Flags shared with the processor: set by the audio block callback and by
    // the idle timer; cleared by a poster that gave up waiting.
    std::atomic<bool> audioRan{false};
    std::atomic<bool> running{false};

    // The interpreter that executes command words (the product kernel sets
    // its own; tests may substitute an observer).
    void setInterpreter(CommandInterpreter* interpreter) { interpreter_ = interpreter; }
    CommandInterpreter* interpreter() const { return interpreter_; }
    // A direct entry: runs the words at once (see below); answers the
    // interpreter's result, or 0 when the run was kept for the next render.
    int executeCommands(const uint16_t* words, int count);

    // MIDI entries of the audio thread (the product kernel plays them).
    //
    // The direct entries (these, the transport and executeCommands) touch
    // what a poster executing overflow touches, so they run under the render
    // lock as render does. On the audio thread they only try it: when a
    // poster holds it, the entry is kept and runs at the start of the next
    // render, in the order the entries came. Other threads wait for the lock.
    // Made while the caller holds the lock (from inside render), they run at
    // once.
    void handleMidiNote(int status, int note, int velocity);
    void handlePitchWheel(int lsb, int msb);
    void handleAftertouch(int status, int data1, int data2);
    // Hold pedal mode of part index 0..3 (0 off, 1 hold, 2 hold with
    // single-note replacement); any thread.
    void setHoldMode(int /*part*/, int /*mode*/) override {}

    void setSleeper(platform::Sleeper* sleeper);
    void setClock(platform::HighResClock* clock);

    // Message thread: hands the published kernel-to-GUI records to the
    // listeners.
    void dispatchGuiRecords() { guiRecords_.drain(listeners_); }
    GuiRecordArea& guiRecords() { return guiRecords_; }

    KernelMessageRing& commandRing() { return commandRing_; }
    KernelMessageRing& returnRing() { return returnRing_; }

protected:
    // The direct entries' work, run under the render lock (the product
    // kernel plays them).
    virtual void playMidiNote(int /*status*/, int /*note*/, int /*velocity*/) {}
    virtual void playPitchWheel(int /*lsb*/, int /*msb*/) {}
    virtual void playAftertouch(int /*status*/, int /*data1*/, int /*data2*/) {}
    virtual void playTransport(bool /*start*/) {}
    // Executes words with the interpreter; the caller holds the render lock
    // (or is a poster executing overflow under it).
    int runCommands(const uint16_t* words, int count);

    // Render steps filled by the product kernel.
    virtual void arpeggiatorTick() {}
    // Note delivery, the part passes and the voices (steps between the
    // arpeggiator tick and the global modules).
    virtual void renderParts(int frames) {}
    // Frees voices that finished during this block.
    virtual void freeFinishedVoices() {}
    // Publishes the kernel-to-GUI records written during this block.
    virtual void publishGuiRecords() { guiRecords_.publish(); }

    bool isAudioThread() const;

private:
    void postFromAudioThread(const KernelMessage& m);
    // Audio thread, holding the render lock: executes the messages that
    // waited for audio to start when beginAudioBlock could not.
    void runStartMessages();
    // Audio thread, holding the render lock: the start messages, the kept
    // direct entries, then the waiting messages and the audio thread's own
    // deferred posts (what a render does before it renders), inside the
    // caller's flush guard.
    void runWaitingWork();
    // Audio thread: whether runWaitingWork would find anything to run.
    bool workWaiting() const;
    // Audio thread, holding the render lock: runs the waiting messages and
    // then the audio thread's own posts that found the lock taken.
    void runDeferredAudioPosts();

    // A direct entry kept for the next render.
    struct DirectEntry {
        enum Kind : uint8_t { Commands, MidiNote, PitchWheel, Aftertouch, Transport } kind;
        int16_t count; // Commands: the word count
        int a, b, c; // the entry's arguments
        uint16_t words[4]; // Commands: the command words (a direct command is short)
    };
    // Takes the render lock for a direct entry. Locked: the caller runs the
    // entry and unlocks; Nested: the caller already holds it (a direct entry
    // made from inside render or a command run) and runs the entry at once;
    // Kept: the entry waits for the next render.
    enum class DirectAccess { Locked, Nested, Kept };
    DirectAccess enterDirect(const DirectEntry& e);
    void leaveDirect(DirectAccess a)
    {
        if (a == DirectAccess::Locked)
            renderLock_.unlock();
    }
    void runDirect(const DirectEntry& e);
    // A direct entry other than a command run: at once, or kept.
    void runDirectEntry(const DirectEntry& e);
    void runKeptDirectEntries();
    void executeAndReturn(const KernelMessage& m);
    void drainReturnRing();

    CommandInterpreter* interpreter_ = nullptr;
    platform::HighResClock* clock_ = nullptr;
    platform::Sleeper* sleeper_ = nullptr;

    KernelMessageRing commandRing_;
    KernelMessageRing returnRing_;
    std::mutex producersLock_; // serialises posters other than the audio thread
    RenderLock renderLock_; // held by render; posters executing overflow take it
    std::atomic<std::thread::id> audioThread_{};
    std::atomic<float> masterTune_{440.0f}; // copied into the context by render
    std::atomic<float> driftAmount_{0.0f};
    uint64_t toneFrame_ = 0; // reference-tone frame counter (per kernel)
    KernelMessage scratch_; // consumer-side message (audio thread or lock holder)
    KernelMessage returnScratch_;
    // Posts of the audio thread made while a poster held the render lock.
    // The audio thread is this ring's only producer and only consumer, so it
    // never competes with the posters for a slot of the command ring.
    KernelMessageRing audioDeferred_;
    KernelMessage deferredScratch_;
    // Direct entries kept while a poster held the render lock (audio thread
    // only: it both keeps and runs them).
    static constexpr int kKeptEntries = 256; // 255 usable
    SpscRing<DirectEntry, kKeptEntries - 1> kept_;
    // Set by beginAudioBlock, cleared by endAudioBlock: the audio thread is
    // processing a host block, and a poster facing a full ring waits for it.
    std::atomic<bool> inBlock_{false};
    // Set by beginAudioBlock when it starts the kernel; cleared once the
    // waiting messages ran (audio thread only).
    bool startPending_ = false;
    GuiRecordArea guiRecords_;
};

} // namespace vk
