#pragma once
// The arpeggiator: a global function of the kernel. It collects the keys that
// reach the parts it is routed to and, once per step, plays one of them (up,
// down, up and down, or at random, over its octave range) to those parts in
// place of the keys themselves. Its settings are the clock record decoded
// from global block 40; everything runs on the audio thread.
#include "engine/core/EngineContext.h"

#include <cstdint>

namespace vk {

// The arpeggiator clock record (the words of modules/GlobalModules.h's
// ArpeggiatorWord).
struct ArpeggiatorClock {
    int32_t upper = 0; // non-zero: plays part index 0
    int32_t lower = 0; // non-zero: plays part index 1
    int32_t mode = 0; // 0 up, 1 down, 2 up and down, 3 random
    int32_t range = 0; // octaves added above the keys
    float rate = 37.5f; // steps per minute
    float division = -8.0f; // tempo-sync division code of the same control
    int32_t sync = 0; // non-zero: steps follow the tempo
    int32_t word3 = 0; // stored by set-one, read by nothing
};

enum ArpeggiatorMode : int32_t { kArpUp = 0, kArpDown = 1, kArpUpDown = 2, kArpRandom = 3 };

// Release requests of a part (render step 6).
enum ArpeggiatorRequest : int32_t { kArpNoRequest = 0, kArpRelease = 1, kArpReleaseReplay = 2 };

class ArpeggiatorState {
public:
    static constexpr int kSlots = 32;
    static constexpr int kParts = 4;
    // Velocity of the keys played again when the routing of a part goes off.
    static constexpr int kReplayVelocity = 85;

    void setContext(EngineContext* ctx) { ctx_ = ctx; }

    // Block 40 apply-all (`cmd` points at command word 2) and set-one.
    void apply(int blockWords, const uint16_t* cmd);
    void set(int wordIndex, int16_t raw, float* display, int32_t* unit);
    // Steps per minute of a 0..1 rate control.
    static float rateOf(float v);

    // Start parts: forgets the keys, resets the step clock and attaches the
    // clock record.
    void reset();
    bool attached() const { return attached_; }

    // A note event of part index 0..3 (status nibble 8 or 9).
    void updateKeys(int partIndex, int statusNibble, int key, int velocity);
    // Empties the key list (all notes off); the last note still gets its
    // note-off on the next tick.
    void clearKeys();

    // Once per block: the routing hand-over, the step clock and the step's
    // note-off and note-on (opcode-18 images with channel 0; 0 when none).
    void tick(uint32_t* noteOff, uint32_t* noteOn);
    // One step of the current mode: the note (which may lie above 127) and
    // its velocity.
    int nextNote(int* velocity);

    // Whether the arpeggiator takes the notes of part index i.
    bool routes(int partIndex) const;
    // Takes (and clears) the release request of part index i.
    int takeRequest(int partIndex);

    const ArpeggiatorClock& clock() const { return clock_; }
    int count() const { return count_; }
    int position() const { return position_; }
    int octave() const { return octave_; }
    int lastNote() const { return lastNote_; }
    // Key and velocity i of the compacted list (0 <= i < count()).
    int key(int i) const { return listKeys_[i]; }
    int velocity(int i) const { return listVelocities_[i]; }
    // The step length in samples at the current rate, tempo and sample rate
    // (at least 1).
    double stepLength() const;

private:
    void forgetKeys();

    EngineContext* ctx_ = nullptr;
    ArpeggiatorClock clock_{};
    bool attached_ = false;
    int32_t previousUpper_ = 0;
    int32_t previousLower_ = 0;
    int32_t requests_[kParts] = {};
    uint8_t slotKeys_[kSlots] = {};
    uint8_t slotVelocities_[kSlots] = {};
    uint8_t listKeys_[kSlots] = {};
    uint8_t listVelocities_[kSlots] = {};
    int32_t count_ = 0;
    int32_t previousCount_ = 0;
    int32_t position_ = -1;
    int32_t octave_ = 0;
    int32_t direction_ = 1;
    int32_t firstStep_ = 1;
    int32_t lastNote_ = -1;
    double phase_ = 0.0; // samples
    int32_t running_ = 1;
    uint32_t random_ = 0;
};

} // namespace vk
