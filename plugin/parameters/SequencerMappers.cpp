/*
 * Turns the values of the step sequencer and play-mode controls into words and routes of the
 * kernel program, and reads some of them back. A mapper can serve several table slots and then
 * picks its action from the index it is given. When one control changes what another shows, it
 * calls notifyValueChanged with -1 for the other's slot, so that the value can be derived again
 * from the program. Lines printed for the manual button take a path of their own: those raised on
 * the audio thread stay queued until printQueuedSequencerLines drains them.
 */
#include "plugin/parameters/SequencerMappers.h"

#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterMapping.h"
#include "plugin/parameters/ValueText.h"

#include "engine/core/Topology.h"
#include "engine/modules/Gate.h"
#include "engine/modules/GlobalModules.h"
#include "engine/modules/StepSequencer.h"
#include "engine/program/KernelProgram.h"

#include <algorithm>
#include <cstdio>

namespace vk::plugin {
namespace {

// The trigger steps write the sequencer lane's gate words (kSeqLaneGates, a
// word per step, 1 for a step that does not trigger); the manual button
// writes part gate 3's level (kGateLevel).

const char* layerLetter(int part)
{
    return part == 1 ? "U" : "L";
}

void printLine(bool on)
{
    std::printf("Seq %s\n", on ? "On" : "Off");
}

} // namespace

SeqTrigStepMapper::SeqTrigStepMapper(ParameterMapping& table, SoftwareKernelProgram& program, int part)
    : table_(table),
      program_(program),
      part_(part)
{}

// Parts count from 1 and layers from 0, hence the subtraction: part 2 looks up its slots in layer
// 1.
int SeqTrigStepMapper::layerSlot(int upper) const
{
    return layerParameterIndex(static_cast<unsigned>(upper), part_ - 1);
}

void SeqTrigStepMapper::setValue(int index, float value)
{
    // Both layers' indices are compared as upper-layer numbers, so one set of range tests serves
    // either part, and u - kParamSeqStepTrigger1 is the step, counted from 0.
    const int u = upperParameterIndex(index);
    if (u >= kParamSeqStepTrigger1 && u < kParamSeqStepTrigger1 + kSeqStepCount) {
        // A step is marked as skipped only if its switch is off and the trigger mode is on. A
        // value of 0.0 therefore writes 1 with the mode on, but 0 with the mode off, where the
        // step has to keep triggering.
        const bool modeOn = stepOf(table_.getValue(layerSlot(kParamSeqTriggerMode)), 2) >= 1;
        const int skip = stepOf(value, 2) == 0 && modeOn ? 1 : 0;
        program_.setModuleWord(part_, kSlotStepSequencer, kSeqLaneGates + u - kParamSeqStepTrigger1,
                               static_cast<int16_t>(skip));
        return;
    }
    if (u != kParamSeqTriggerMode)
        return;
    const bool on = stepOf(value, 2) == 1;
    // Setting the mode overwrites the flags of all steps, so a pattern made with the switches does
    // not survive it, even when the same mode is set again.
    for (int k = 0; k < kSeqStepCount; ++k)
        program_.setModuleWord(part_, kSlotStepSequencer, kSeqLaneGates + k, on ? 1 : 0);
    // Only switching on needs these notices: getValue now reads each flag back as 0.25, whereas
    // with the mode off it answers -1 for every step.
    if (on)
        for (int k = 0; k < kSeqStepCount; ++k)
            table_.notifyValueChanged(layerSlot(kParamSeqStepTrigger1 + k), -1.0f);
}

float SeqTrigStepMapper::getValue(int index)
{
    const int u = upperParameterIndex(index);
    if (u < kParamSeqStepTrigger1 || u >= kParamSeqStepTrigger1 + kSeqStepCount)
        return -1.0f;
    // The mode has to come from the table's cache, because this same method answers -1 for the
    // mode's own slot.
    if (stepOf(table_.cachedValue(layerSlot(kParamSeqTriggerMode)), 2) < 1)
        return -1.0f;
    int length = 0;
    const uint16_t* b = program_.getModuleBlock(part_, kSlotStepSequencer, &length);
    const int word = kSeqLaneGates + u - kParamSeqStepTrigger1;
    // An absent block or one too short to hold the word also reads as -1, which keeps the access
    // below within the block.
    if (b == nullptr || word >= length)
        return -1.0f;
    // The flag means "skip", so the switch reads inverted. 0.75 and 0.25 are the centres of the
    // upper and lower halves, away from the border between the two steps.
    return b[word] == 0 ? 0.75f : 0.25f;
}

// Each layer has its own mapper, so a call for another part is ignored. The bounds 0 and 1 are the
// two flag values that setValue writes.
void SeqTrigStepMapper::holdWithinReach(int part)
{
    if (part != part_)
        return;
    for (int k = 0; k < kSeqStepCount; ++k)
        holdModuleWord(program_, part_, kSlotStepSequencer, kSeqLaneGates + k, 0, 1);
}

juce::String SeqTrigStepMapper::getShortName(int index)
{
    const int u = upperParameterIndex(index);
    // Steps are shown from 1 and padded to two characters: part 1 gives "USeqTg 1" for its first
    // step and "USeqTg32" for its last.
    if (u >= kParamSeqStepTrigger1 && u < kParamSeqStepTrigger1 + kSeqStepCount)
        return formatText("%sSeqTg%2d", layerLetter(part_), u - kParamSeqStepTrigger1 + 1);
    if (u == kParamSeqTriggerMode)
        return formatText("%sSeqTgMd", layerLetter(part_));
    return shortName_;
}

// ---------------------------------------------------------------------------

SeqTrigMapper::SeqTrigMapper(const juce::String& name, ParameterMapping& table, SoftwareKernelProgram& program,
                             int part)
    : ParameterMapperRouter(name, name, table, program, part, layerParameterIndex(kParamSeqTriggerSource, part - 1), -1,
                            -1, 0)
{
    // The order of these calls gives the selector's steps their meaning. The manual gate must stay
    // first, because setValue treats mode 0 as the manual one.
    addSource(kSlotPartGate3, 0);
    addSource(kSlotPartGate1, 0);
    addSource(kSlotTransportGate, 0);
    addDestination(kSlotStepSequencer, 0, 0);
}

void SeqTrigMapper::setValue(int index, float value)
{
    const int mode = stepOf(value, 3);
    // Only the change from manual to another source clears the gate: 0 to 2 does, 1 to 2 does not.
    // Without it a button left on would keep its level in the gate. previousMode_ starts at 1, so
    // a first set to mode 1 or 2 writes nothing here.
    if (mode != 0 && previousMode_ == 0)
        program_.setModuleWord(part_, kSlotPartGate3, kGateLevel, 0);
    ParameterMapperRouter::setValue(index, value);
    previousMode_ = mode;
}

// ---------------------------------------------------------------------------

ParameterMapperSeqManualButton::ParameterMapperSeqManualButton(juce::String shortName, juce::String longName,
                                                               ParameterMapping& table, SoftwareKernelProgram& program,
                                                               int part)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      table_(table),
      program_(program),
      part_(part)
{}

void ParameterMapperSeqManualButton::setValue(int, float value)
{
    const bool on = value > 0.5f;
    // The audio thread (a learned controller) must not write to the
    // console: its line waits for the idle tick. A full queue drops it.
    if (program_.onAudioThread()) {
        queued_.push(on ? 1 : 0);
        // The notice follows the push, so the idle pass it asks for can already find the entry.
        table_.notifyIdleWorkQueued();
    } else
        printLine(on);
    // The value itself goes to the gate level on either thread; the 0.5 threshold only chooses the
    // printed word.
    program_.setModuleParameter(part_, kSlotPartGate3, kGateLevel, value);
}

// The button has no read-back: the answer is -1 whatever level the gate holds.
float ParameterMapperSeqManualButton::getValue(int)
{
    return -1.0f;
}

void ParameterMapperSeqManualButton::holdWithinReach(int part)
{
    if (part == part_)
        holdModuleWord(program_, part_, kSlotPartGate3, kGateLevel, kQ14ReachLow, kQ14ReachHigh);
}

void ParameterMapperSeqManualButton::printQueued()
{
    int32_t on = 0;
    bool printed = false;
    while (queued_.pop(on)) {
        printLine(on != 0);
        printed = true;
    }
    // One flush after the loop covers all the lines, and an empty queue causes none.
    if (printed)
        std::fflush(stdout);
}

void printQueuedSequencerLines(ParameterMapping& table)
{
    for (int layer = 0; layer < 2; ++layer) {
        const int slot = layerParameterIndex(kParamSeqTriggerButton, layer);
        // The cast gives null for an empty slot or another kind of mapper, and that layer is then
        // passed over.
        if (auto* button = dynamic_cast<ParameterMapperSeqManualButton*>(table.mapperAt(slot)))
            button->printQueued();
    }
}

// ---------------------------------------------------------------------------

SeqOutConnMapper::SeqOutConnMapper(ParameterMapping& table, SoftwareKernelProgram& program, int part,
                                   int sourceSelector, int destSelector, int amountSlot, int output)
    : ParameterMapperRouter({}, {}, table, program, part, sourceSelector, destSelector, amountSlot, output),
      output_(output)
{
    // Source 0 is output port 0 and source 1 is port 1; setValue looks the port up again to decide
    // on the amount.
    addSource(kSlotStepSequencer, 0);
    addSource(kSlotStepSequencer, 1);
    // The destinations of the Galaxy and keyboard routers (VektariParameters.cpp)
    // with the sequencer's extra words.
    const int destinations[9][3]
        = {{-1, -1, 0},           {kSlotOsc1, 0, 49},    {kSlotOsc2, 0, 49},   {kSlotOsc1, 2, 1}, {kSlotOsc2, 2, 1},
           {kSlotFilter1, 1, 65}, {kSlotFilter2, 1, 65}, {kSlotFilter2, 2, 0}, {kSlotAmp, 2, 1}};
    for (const auto& d : destinations)
        addDestination(d[0], d[1], d[2]);
}

void SeqOutConnMapper::setValue(int index, float value)
{
    if (index != amountSlot_) {
        ParameterMapperRouter::setValue(index, value);
        // The amount depends on the chosen source, so it is applied again once the new route
        // stands. Without this step, a change to port 1 would not bring in the fixed amount of
        // 1.0.
        table_.applyCachedValue(amountSlot_);
        return;
    }
    const Route r = currentRoute();
    // The index is checked before it is used on sources_. With port 1 selected, an amount of 0.3
    // is replaced by 1.0; with port 0 it goes through as 0.3.
    const bool secondPort = r.c >= 0 && r.c < sourceCount_ && sources_[r.c].port == 1;
    setRouteAmount(r.c, r.e, secondPort ? 1.0f : value);
}

juce::String SeqOutConnMapper::getShortName(int index)
{
    const char* role = index == sourceSelector_ ? "S"
                       : index == destSelector_ ? "D"
                       : index == amountSlot_   ? "A"
                                                : nullptr;
    if (role == nullptr)
        return shortName_;
    return formatText("%sSqOut%1d%s", layerLetter(part_), output_ + 1, role);
}

juce::String SeqOutConnMapper::getName(int index)
{
    return index == amountSlot_ ? formatText("Ouput %d Amount", output_ + 1) : longName_;
}

// ---------------------------------------------------------------------------

juce::String keyName(int note)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The clamp keeps the remainder a valid index into names. Note 60 gives 60 % 12 = 0 and 60 /
    // 12 - 1 = 4, so "C4"; note 127 gives "G9", and anything below 0 reads as "C-1".
    note = std::clamp(note, 0, 127);
    return formatText("%s%d", names[note % 12], note / 12 - 1);
}

PlayModeMapper::PlayModeMapper(ParameterMapping& table, VektariKernelProgram& program)
    : table_(table),
      program_(program)
{}

void PlayModeMapper::setValue(int index, float value)
{
    switch (index) {
    case kParamPlayMode:
        program_.setPlayMode(stepOf(value, 3));
        // Both the key-assign and the arpeggiator selector are announced, since either may read
        // differently under the new play mode.
        table_.notifyValueChanged(kParamKeyAssign, -1.0f);
        table_.notifyValueChanged(kParamArpMode, -1.0f);
        break;
    case kParamSplitKey:
        program_.setSplitPoint(stepOf(value, 128));
        break;
    case kParamArpMode:
        program_.setArpeggiatorMode(stepOf(value, 5));
        // Called after the setter so that it works on the new mode. The notice that follows names
        // the other selector of the pair, because choosing one mode can change the other.
        program_.applyKeyModes();
        table_.notifyValueChanged(kParamKeyAssign, -1.0f);
        break;
    // The key-assign slot has no case of its own and arrives here, as would any other index this
    // mapper were stored under.
    default:
        program_.setKeyAssignMode(stepOf(value, 5));
        program_.applyKeyModes();
        table_.notifyValueChanged(kParamArpMode, -1.0f);
        break;
    }
}

float PlayModeMapper::getValue(int index)
{
    switch (index) {
    case kParamPlayMode:
        // Each value returned is the centre of its step: play mode 1 gives 1/3 + 1/6 = 0.5, and
        // split note 60 gives 60/128 + 1/256, which is 60.5/128. The min calls hold a larger
        // number from the program at the last step.
        return static_cast<float>(std::min(program_.getPlayMode(), 2)) / 3.0f + 1.0f / 6.0f;
    case kParamSplitKey:
        return static_cast<float>(std::min(program_.getSplitPoint(), 127)) / 128.0f + 1.0f / 256.0f;
    case kParamKeyAssign:
        return static_cast<float>(std::min(program_.getKeyAssignMode(), 4)) / 5.0f + 0.1f;
    case kParamArpMode:
        return static_cast<float>(std::min(program_.getArpeggiatorMode(), 4)) / 5.0f + 0.1f;
    default:
        return -1.0f;
    }
}

void PlayModeMapper::holdWithinReach(int part)
{
    // The arpeggiator is addressed in part 0, so there is nothing to hold for the layers' parts.
    if (part != 0)
        return;
    holdModuleWord(program_, 0, kSlotArpeggiator, kArpClockMode, 0, 3); // modes 1-4 less 1
    holdModuleWord(program_, 0, kSlotArpeggiator, kArpClockUpper, 0, 1);
    holdModuleWord(program_, 0, kSlotArpeggiator, kArpClockLower, 0, 1);
}

juce::String PlayModeMapper::getShortName(int index)
{
    switch (index) {
    case kParamPlayMode:
        return "MultiMod";
    case kParamSplitKey:
        return "SplitKey";
    case kParamKeyAssign:
        return "PolyMod";
    case kParamArpMode:
        return "ArpegMod";
    default:
        return shortName_;
    }
}

juce::String PlayModeMapper::getName(int index)
{
    return index == kParamSplitKey ? juce::String("Split") : longName_;
}

juce::String PlayModeMapper::getValueText(int index, float value)
{
    if (index == kParamSplitKey)
        return keyName(stepOf(value, 128));
    return ParameterMapper::getValueText(index, value);
}

} // namespace vk::plugin
