#pragma once
// The product kernel: four parts, 32 voices and the global graph.
#include "engine/core/SpscRing.h"
#include "engine/graph/ModulePools.h"
#include "engine/graph/Program.h"
#include "engine/graph/Voice.h"
#include "engine/kernel/Arpeggiator.h"
#include "engine/kernel/GlobalGraph.h"
#include "engine/kernel/Interpreter.h"
#include "engine/kernel/Kernel.h"

#include <atomic>
#include <memory>

namespace vk {

static_assert((kVoiceCount & (kVoiceCount - 1)) == 0, "voice(index) wraps the index with a mask");

class VektariQXKernel : public SoftwareKernel, private KernelCommandTarget {
public:
    static constexpr int kHoldRingSize = 128; // 127 usable

    explicit VektariQXKernel(platform::HighResClock* clock = nullptr, platform::Sleeper* sleeper = nullptr);
    ~VektariQXKernel() override;

    void getOutputBuffers(float** buffers16) override;
    void createParts() override;
    void destroyParts() override;
    void beginBlock() override {}
    void processGlobalModules() override;
    void buildGlobalModules() override;
    void setGlobalModuleBlock(int slot, int blockWords, const uint16_t* cmd) override;
    int setGlobalModuleParameter(int slot, int wordIndex, int16_t raw, float* display, int32_t* unit) override;

    // --- parts and voices ---------------------------------------------------

    // Part by index 0..3 (null before initialise or out of range).
    Program* part(int index) const;
    Voice& voice(int index) { return voices_[index & (kVoiceCount - 1)]; }
    // The global modules, null-terminated (filled by buildGlobalModules).
    ModuleRecord* const* globalModuleList() const { return global_.moduleList(); }
    GlobalGraph& globalGraph() { return global_; }
    // buildGlobalModules' result: 0, -1 (pool empty) or -2 (no pool).
    int globalBuildResult() const { return globalBuildResult_; }

    // Opcode 32: part number 1..4, or 0 for all parts.
    void stopParts(int partNumber) override;
    // Opcode 34: part number 1..4, or 0 for every part the part router flags.
    // Parts 3 and 4 have no mix buffers and are never built.
    void startParts(int partNumber) override;
    // Opcodes 21 / 20: part number 1..4. Parts 3 and 4 are never enabled.
    void setPartEnabled(int partNumber, bool on);
    // Opcode 36: part number 1..4 (0: nothing), bend word 0..0x8000.
    void setPartPitchBend(int partNumber, int word);
    // Opcode 40: part index 0..3, word pressure << 8 | note.
    void setPartAftertouch(int partIndex, int word);
    // All notes off for part index 0..3.
    void allNotesOff(int partIndex);

    // Live connection edits of part index 0..3 (opcodes 15, 16, 17).
    int addConnection(int partIndex, int index, const uint16_t* external) override;
    int removeConnection(int partIndex, int index) override;
    int replaceConnection(int partIndex, int index, const uint16_t* external) override;

    // Opcode 18's effect: status (channel nibble = part index), note,
    // velocity. Control change 123 silences the part; notes go to the part
    // unless the arpeggiator takes them, and reach its key list when in the
    // part's key range.
    void executeMidiEvent(int status, int note, int velocity);
    // Note-on (0x9n, velocity > 0) or note-off (0x8n, or 0x9n with velocity 0)
    // for part index n. Answers the note-on's result (0 otherwise).
    int dispatchNote(int status, int note, int velocity);

    void setHoldMode(int part, int mode) override;
    int holdMode(int part) const;
    // Queued note-offs of a part's hold ring.
    int heldNoteOffs(int part) const;

    // Fills `order` with the voices to render this block; answers the count.
    int orderVoices();

    ArpeggiatorState& arpeggiator() { return arpeggiator_; }

    // The pitch wheel's opcode-36 word: ((msb << 7) | lsb) - 8192 mapped to 0..32766.
    static int pitchWheelWord(int lsb, int msb);

protected:
    // The direct entries: host notes, pitch wheel, pressure and transport.
    void playMidiNote(int status, int note, int velocity) override;
    void playPitchWheel(int lsb, int msb) override;
    void playAftertouch(int status, int data1, int data2) override;
    // Transport start and stop set the transport gate's level.
    void playTransport(bool start) override;

    void renderParts(int frames) override;
    void freeFinishedVoices() override;

    // Whether the part router flags part index i on (start of all parts).
    bool partRouterFlag(int partIndex) const;

    // The arpeggiator's hooks into the render loop and note handling.
    // Render step 5: ticks the arpeggiator while its clock record is
    // attached.
    void arpeggiatorTick() override;
    // Start parts resets the arpeggiator and attaches its clock record.
    virtual void resetArpeggiator();
    // Render step 6 for one part: the arpeggiator's release request or its
    // tick's notes (delivered through dispatchNote).
    virtual void deliverArpeggiatorNotes(int partIndex);
    // Whether the arpeggiator takes part index i's notes.
    virtual bool arpeggiatorRoutes(int partIndex) const;
    // A note event for the arpeggiator's key list (key in the part's range).
    virtual void arpeggiatorUpdateKeys(int partIndex, int statusNibble, int key, int velocity);
    // All notes off also empties the arpeggiator's key list, so that no
    // stuck key keeps playing; the last note played gets its note-off on the
    // next tick.
    virtual void clearArpeggiatorKeys(int partIndex);
    // The arpeggiator clock record's block (global slot 40; `cmd` points at
    // command word 2) and its set-one.
    virtual void applyArpeggiatorBlock(int blockWords, const uint16_t* cmd);
    virtual void setArpeggiatorParameter(int wordIndex, int16_t raw, float* display, int32_t* unit);

private:
    // KernelCommandTarget: what the interpreter's other opcodes do.
    void setPartParameter(int partIndex, int slot, int wordIndex, int16_t raw, float* display, int32_t* unit) override;
    void setGlobalParameter(int slot, int wordIndex, int16_t raw, float* display, int32_t* unit) override;
    void reportValue(int part, int group, int type, int instance, int wordIndex, int unit, float value) override;
    void setConnectionAmount(int partIndex, int index, int16_t amount) override;
    void setConnectionExtra(int partIndex, int index, uint16_t extra) override;
    void midiEvent(int status, int note, int velocity) override;
    void enablePart(int partIndex, bool enabled) override;
    void applyPartBlock(int partIndex, int slot, int blockWords, const uint16_t* cmd) override;
    void applyGlobalBlock(int slot, int blockWords, const uint16_t* cmd) override;
    int partNoteOn(int partIndex, int note, int velocity) override;
    bool partNoteOff(int partIndex, int note) override;
    void partHook(int partIndex, uint16_t a, uint16_t b) override;
    void pitchBendWord(int partIndex, int word) override;
    void aftertouchWord(int partIndex, int word) override;

    // Opcode-18 command images of held note-offs (the audio thread both
    // queues and releases them).
    using HoldRing = SpscRing<uint32_t, kHoldRingSize - 1>;

    void executeImage(uint32_t image);
    bool isArpeggiatorKey(int note) const;
    void serviceHoldReleases();

    ArpeggiatorState arpeggiator_;
    // The arpeggiator tick's note-off and note-on images (0: none).
    uint32_t arpeggiatorOff_ = 0;
    uint32_t arpeggiatorOn_ = 0;
    GlobalGraph global_{context_, modulePools_};
    KernelInterpreter interpreter_{*this};
    int globalBuildResult_ = 0;
    std::unique_ptr<Program> parts_[kPartCount];
    Voice voices_[kVoiceCount];
    // Bit v set: voice v is not free (the voices keep it as their state
    // changes).
    uint32_t busyVoices_ = 0;
    Voice* order_[kVoiceCount] = {};
    int orderCount_ = 0;

    std::atomic<int> holdModes_[kPartCount] = {};
    // Hold off from another thread: the audio thread drains the ring.
    std::atomic<bool> holdRelease_[kPartCount] = {};
    HoldRing holdRings_[kPartCount];
};

} // namespace vk
