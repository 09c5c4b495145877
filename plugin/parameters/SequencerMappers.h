#pragma once
// The layer's step sequencer controls (per-step trigger switches and their
// mode, the clock source, the manual trigger button, the three outputs) and
// the patch's play-mode controls.
#include "plugin/parameters/RoutingMappers.h"

#include "plugin/midi/CALockFreeQueue.h"

namespace vk {
class SoftwareKernelProgram;
class VektariKernelProgram;
} // namespace vk

namespace vk::plugin {

class ParameterMapping;

// The 32 step-trigger switches (482-513) and the trigger mode (589) of a
// layer. Sequencer word 87 + k is step k's skip flag: with the mode off every
// step triggers; switching it on marks every step skipped and each switch
// then lets its step trigger.
class SeqTrigStepMapper : public ParameterMapper {
public:
    SeqTrigStepMapper(ParameterMapping& table, SoftwareKernelProgram& program, int part);

    void setValue(int index, float value) override;
    // A step reads 0.75 (triggers) or 0.25 while the mode is on, else -1.
    float getValue(int index) override;
    juce::String getShortName(int index) override;
    // The skip flags within 0 .. 1.
    void holdWithinReach(int part) override;

private:
    int layerSlot(int upper) const;

    ParameterMapping& table_;
    SoftwareKernelProgram& program_;
    int part_;
};

// What clocks the sequencer (578): part gate 3 (the manual button), part
// gate 1 or the transport gate, routed to the sequencer's input 0. Leaving
// the manual mode releases the manual gate.
class SeqTrigMapper : public ParameterMapperRouter {
public:
    SeqTrigMapper(const juce::String& name, ParameterMapping& table, SoftwareKernelProgram& program, int part);

    void setValue(int index, float value) override;

private:
    int previousMode_ = 1;
};

// The manual sequencer trigger (221): word 5 of part gate 3. Every set prints
// "Seq On" or "Seq Off"; on the audio thread the line waits in a queue until
// the idle tick prints it (printQueued).
class ParameterMapperSeqManualButton : public ParameterMapper {
public:
    // The table hears of lines queued by the audio thread (the idle pass
    // prints them).
    ParameterMapperSeqManualButton(juce::String shortName, juce::String longName, ParameterMapping& table,
                                   SoftwareKernelProgram& program, int part);

    void setValue(int index, float value) override;
    float getValue(int index) override;
    void holdWithinReach(int part) override;

    // Message thread: prints the lines queued by the audio thread.
    void printQueued();

private:
    ParameterMapping& table_;
    SoftwareKernelProgram& program_;
    int part_;
    CALockFreeQueue<16> queued_; // 1 "On", 0 "Off"
};

// Prints the manual-trigger lines queued by both layers' buttons (221, 232).
void printQueuedSequencerLines(ParameterMapping& table);

// Sequencer output n (0..2): its source (586 + n: output port 0 or 1), its
// destination (583 + n, nine choices) and its amount (45 + n). The second
// output port always gets the amount 1.0.
class SeqOutConnMapper : public ParameterMapperRouter {
public:
    SeqOutConnMapper(ParameterMapping& table, SoftwareKernelProgram& program, int part, int sourceSelector,
                     int destSelector, int amountSlot, int output);

    void setValue(int index, float value) override;
    juce::String getShortName(int index) override;
    juce::String getName(int index) override;

private:
    int output_;
};

// The name of MIDI note `note` (0-127), middle C (60) being "C4" as in the
// rest of the project: "C-1" to "G9", sharps as "#".
juce::String keyName(int note);

// Play mode (971), split key (972), key-assign mode (973) and arpeggiator
// mode (974). A key-assign mode turns the arpeggiator off; an arpeggiator
// mode clears the key-assign mode except in Split. The listener re-reads the
// other slot of the pair. The split key is named "Split" and reads as its
// key's name ("C4" for note 60), which the split marker's bubble shows.
class PlayModeMapper : public ParameterMapper {
public:
    PlayModeMapper(ParameterMapping& table, VektariKernelProgram& program);

    void setValue(int index, float value) override;
    float getValue(int index) override;
    juce::String getShortName(int index) override;
    juce::String getName(int index) override;
    juce::String getValueText(int index, float value) override;
    // The arpeggiator's mode and layer words. (The key ranges and the
    // layers' assign words that it also writes are written again after
    // every read, when the play mode is re-applied.)
    void holdWithinReach(int part) override;

private:
    ParameterMapping& table_;
    VektariKernelProgram& program_;
};

} // namespace vk::plugin
