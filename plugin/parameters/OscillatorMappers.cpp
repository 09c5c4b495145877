/*
 * Turns normalised control values into words and connections of a kernel program, and back again.
 * Stepped controls pick an entry from a short word list, while the pulse-width pair also rewires
 * connections from a modulation source to each oscillator's width. Oscillator 1's wave and that
 * pair depend on each other: choosing a pulse wave re-applies the cached mode and amount through
 * the table, and the pulse-width mapper reads the wave back to decide whether oscillator 1 takes
 * part. Parts here are 1 and 2, one more than the table's layer numbers.
 */
#include "plugin/parameters/OscillatorMappers.h"

#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterMapping.h"

#include "engine/core/Fixed.h"
#include "engine/core/Topology.h"
#include "engine/modules/Gate.h"
#include "engine/modules/Lfo.h"
#include "engine/modules/Noise.h"
#include "engine/modules/RiseEnvelope.h"
#include "engine/modules/Vco.h"
#include "engine/program/KernelProgram.h"

#include <algorithm>

namespace vk::plugin {
namespace {

// An oscillator's wave is the role of its port 0 (kVcoRole1), the LFO's
// likewise (kLfoRole1); oscillator 2's low-frequency switch also sets the
// kind of the noise module's port 1 (kNoiseKind2).

// Oscillator 1 wave steps: Triangle, Saw, Rectangle, Square.
constexpr int kSquareStep = 3;
constexpr int kRectangleStep = 2;
// Rectangle and Square both store this word, so the program alone cannot tell them apart.
constexpr int16_t kPulseWord = 1;

// The name arrays are indexed by step, so their order has to match the word list that the mapper
// using them passes to its constructor.
const char* const kVco1WaveNames[] = {"Triangle", "Saw", "Rectangle", "Square"};
const char* const kVco1RangeNames[] = {"16'", "8'", "4'", "2'"};
const char* const kVco2WaveNames[] = {"Sine", "Saw", "Rectangle", "Noise"};
const char* const kLfoWaveNames[] = {"Sine", "Saw", "Square", "Noise"};
// Indexed by the mode number that setMode() takes, so reordering the names would mislabel the
// modes.
const char* const kPwmModeNames[] = {"Env 1 Mod", "Manual", "LFO Mod"};

} // namespace

// Only the pointer to the names is kept, so the array must outlive the mapper and hold at least as
// many entries as there are steps.
ParameterMapperNamedSteps::ParameterMapperNamedSteps(juce::String shortName, juce::String longName,
                                                     SoftwareKernelProgram& program, int part, int moduleSlot, int word,
                                                     const std::vector<int>& steps, const char* const* stepNames)
    : ParameterMapperDiscrete(std::move(shortName), std::move(longName), program, part, moduleSlot, word,
                              static_cast<int>(steps.size())),
      stepNames_(stepNames)
{
    setSteps(steps);
}

juce::String ParameterMapperNamedSteps::getValueText(int, float value)
{
    return stepNames_[stepOf(value, stepCount())];
}

// ---------------------------------------------------------------------------

Vco1WaveMapper::Vco1WaveMapper(juce::String shortName, juce::String longName, SoftwareKernelProgram& program, int part,
                               ParameterMapping& table)
    : ParameterMapperNamedSteps(std::move(shortName), std::move(longName), program, part, kSlotOsc1, kVcoRole1,
                                {3, 0, 1, 1}, kVco1WaveNames),
      table_(table)
{}

void Vco1WaveMapper::setValue(int index, float value)
{
    ParameterMapperDiscrete::setValue(index, value);
    const int step = stepOf(value, 4);
    // Remembered before the pulse-width slots read the wave back.
    square_ = step == kSquareStep;
    // The mode goes first because the amount is written to whichever place the current mode uses.
    // For part 2 the layer is 1, so the slots are 217 + 11 = 228 and 8 + 92 = 100. Square needs
    // this pass as well: the pulse-width mapper then takes the modulation off oscillator 1 and
    // sets its width to 0.
    if (step >= kRectangleStep) {
        table_.applyCachedValue(layerParameterIndex(kParamOscPwmMode, part_ - 1));
        table_.applyCachedValue(layerParameterIndex(kParamOscPwmAmount, part_ - 1));
    }
}

// Each result is the middle of its step, (k + 0.5) / 4, so setting a value that was read back
// selects the same step again. A word that cannot be read gives -1, just like an unlisted one.
float Vco1WaveMapper::getValue(int)
{
    int16_t w = 0;
    if (!readWord(&w))
        return -1.0f;
    switch (w) {
    case 3:
        return 0.125f;
    case 0:
        return 0.375f;
    case kPulseWord:
        // After a program load square_ is stale until rememberWave() has been called, because the
        // loaded word is 1 for both waves.
        return square_ ? 0.875f : 0.625f;
    default:
        return -1.0f;
    }
}

Vco1Range::Vco1Range(juce::String shortName, juce::String longName, SoftwareKernelProgram& program, int part)
    : ParameterMapperNamedSteps(std::move(shortName), std::move(longName), program, part, kSlotOsc1, kVcoOctave,
                                {-1, 0, 1, 2}, kVco1RangeNames)
{}

// The position in the list is the step and the entry is the stored word, so 0.875 is step 3 and
// writes word 5.
Vco2WaveMapper::Vco2WaveMapper(juce::String shortName, juce::String longName, SoftwareKernelProgram& program, int part)
    : ParameterMapperNamedSteps(std::move(shortName), std::move(longName), program, part, kSlotOsc2, kVcoRole1,
                                {2, 0, 1, 5}, kVco2WaveNames)
{}

LfoWaveMapper::LfoWaveMapper(juce::String shortName, juce::String longName, SoftwareKernelProgram& program, int part)
    : ParameterMapperNamedSteps(std::move(shortName), std::move(longName), program, part, kSlotLfo, kLfoRole1,
                                {2, 0, 1, 5}, kLfoWaveNames)
{}

LfoRateMapper::LfoRateMapper(juce::String shortName, juce::String longName, SoftwareKernelProgram& program, int part)
    : ParameterMapperNormal(std::move(shortName), std::move(longName), program, kSlotLfo, kLfoRate, part)
{}

// ---------------------------------------------------------------------------

Vco2LowFreq::Vco2LowFreq(juce::String shortName, juce::String longName, int part, SoftwareKernelProgram& program)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      part_(part),
      program_(program)
{}

void Vco2LowFreq::setValue(int, float value)
{
    // The same 0 or 1 goes to both modules, which keeps the noise module in step with oscillator
    // 2.
    const auto c = static_cast<int16_t>(stepOf(value, 2));
    program_.setModuleWord(part_, kSlotOsc2, kVcoLowFrequency, c);
    program_.setModuleWord(part_, kSlotNoise, kNoiseKind2, c);
}

float Vco2LowFreq::getValue(int)
{
    int length = 0;
    const uint16_t* b = program_.getModuleBlock(part_, kSlotOsc2, &length);
    // A missing block or one too short to hold the word reads as off. The cast restores the sign,
    // so 0xFFFF becomes -1 and is clamped to 0, while a word of 5 is clamped to 1 and reads as on.
    const int w = b != nullptr && kVcoLowFrequency < length ? static_cast<int16_t>(b[kVcoLowFrequency]) : 0;
    return static_cast<float>(std::clamp(w, 0, 1)) * 0.5f + 0.25f;
}

juce::String Vco2LowFreq::getValueText(int, float value)
{
    return stepOf(value, 2) > 0 ? "On" : "Off";
}

void Vco2LowFreq::holdWithinReach(int part)
{
    if (part != part_)
        return;
    holdModuleWord(program_, part_, kSlotOsc2, kVcoLowFrequency, 0, 1);
    holdModuleWord(program_, part_, kSlotNoise, kNoiseKind2, 0, 1);
}

// ---------------------------------------------------------------------------

ParameterMapperPWMMod::ParameterMapperPWMMod(SoftwareKernelProgram& program, ParameterMapping& table, int part)
    : table_(table),
      part_(part),
      program_(program)
{}

// The lookup returns a negative number when no such connection exists, so index 0 counts as found.
bool ParameterMapperPWMMod::exists(End source, End dest) const
{
    return program_.findConnection(part_, source.slot, source.port, kind_, dest.slot, dest.port) >= 0;
}

void ParameterMapperPWMMod::add(End source, End dest, int16_t amount, int extra)
{
    program_.addConnection(part_, source.slot, source.port, kind_, dest.slot, dest.port, amount,
                           static_cast<uint16_t>(extra));
}

int ParameterMapperPWMMod::remove(End source, End dest)
{
    return program_.removeConnection(part_, source.slot, source.port, kind_, dest.slot, dest.port);
}

void ParameterMapperPWMMod::replace(End from, End to, End dest, int16_t amount, int extra)
{
    program_.replaceConnection(part_, from.slot, from.port, to.slot, to.port, kind_, dest.slot, dest.port, amount,
                               static_cast<uint16_t>(extra));
}

// Moves the modulation to the source that the mode asks for and carries the last known amount
// over. Going from LFO at 0.25 to manual removes the LFO connection and writes 0.25 as the width;
// going back zeroes the width and adds the connection with 0.25 as a Q14 word, 4096.
void ParameterMapperPWMMod::setMode(int mode, bool pulse1)
{
    mode_ = mode;
    const int16_t amt = toQ14Word(amount_);
    // Oscillator 2 comes first so that the break below skips only oscillator 1 when that one is
    // not a Rectangle.
    for (End d : {dest2_, dest1_}) {
        if (d.slot == dest1_.slot && !pulse1)
            break;
        switch (mode) {
        case 0: // from envelope 2
            program_.setModuleParameter(part_, d.slot, kVcoWidth, 0.0f);
            // A connection already coming from the wanted source is left alone, its amount
            // included. Only one from the other source is replaced, which avoids having both drive
            // the same width.
            if (exists(sourceA_, d))
                replace(sourceA_, sourceB_, d, amt, extraB_);
            else if (!exists(sourceB_, d))
                add(sourceB_, d, amt, extraB_);
            break;
        case 1: // by hand
            // A negative result means there was no envelope connection to remove, and only then is
            // the LFO connection tried.
            if (remove(sourceB_, d) < 0)
                remove(sourceA_, d);
            program_.setModuleParameter(part_, d.slot, kVcoWidth, amount_);
            break;
        default: // from the LFO
            program_.setModuleParameter(part_, d.slot, kVcoWidth, 0.0f);
            if (exists(sourceB_, d))
                replace(sourceB_, sourceA_, d, amt, extraA_);
            else if (!exists(sourceA_, d))
                add(sourceA_, d, amt, extraA_);
            break;
        }
    }
}

// The amount has two homes: the connection in modes 0 and 2, the width word in mode 1. While the
// mode is still unknown nothing is written to the program, but the value is remembered for the
// next setMode().
void ParameterMapperPWMMod::setAmount(float value, bool pulse1)
{
    const int16_t q = toQ14Word(value);
    switch (mode_) {
    case 0:
    case 2: {
        const End s = mode_ == 0 ? sourceB_ : sourceA_;
        program_.setConnectionAmount(part_, s.slot, s.port, kind_, dest2_.slot, dest2_.port, q);
        if (pulse1)
            program_.setConnectionAmount(part_, s.slot, s.port, kind_, dest1_.slot, dest1_.port, q);
        break;
    }
    case 1:
        program_.setModuleParameter(part_, dest2_.slot, kVcoWidth, value);
        if (pulse1)
            program_.setModuleParameter(part_, dest1_.slot, kVcoWidth, value);
        break;
    default:
        break; // not yet known
    }
    amount_ = value;
}

void ParameterMapperPWMMod::setValue(int index, float value)
{
    const int layer = part_ - 1;
    const float wave = table_.getValue(layerParameterIndex(kParamOsc1Wave, layer));
    // Square is also a pulse wave but does not count here, which is why the wave is read as a
    // table value and not as the raw word.
    const bool pulse1 = stepOf(wave, 4) == kRectangleStep;
    // Folding lets one object serve either layer: slots 100 and 228 of the lower layer become 8
    // and 217.
    const int folded = upperParameterIndex(index);
    if (folded == kParamOscPwmMode)
        setMode(stepOf(value, 3), pulse1);
    else if (folded == kParamOscPwmAmount)
        setAmount(value, pulse1);
    // Runs after a change to either slot and clears whatever an earlier Rectangle left on
    // oscillator 1, whichever source it came from.
    if (!pulse1) {
        if (exists(sourceB_, dest1_))
            remove(sourceB_, dest1_);
        if (exists(sourceA_, dest1_))
            remove(sourceA_, dest1_);
        program_.setModuleParameter(part_, dest1_.slot, kVcoWidth, 0.0f);
    }
}

// Reading also updates mode_ and amount_, which later calls to setMode(), setAmount() and
// getName() rely on. Only oscillator 2 is examined, since it is under control whatever oscillator
// 1's wave is.
float ParameterMapperPWMMod::getValue(int index)
{
    const int folded = upperParameterIndex(index);
    if (folded == kParamOscPwmMode) {
        mode_ = exists(sourceB_, dest2_) ? 0 : exists(sourceA_, dest2_) ? 2 : 1;
        // Gives the middle of each third: 1/6 for mode 0, 1/2 for mode 1 and 5/6 for mode 2.
        return static_cast<float>(mode_) / 3.0f + 1.0f / 6.0f;
    }
    if (folded != kParamOscPwmAmount)
        return -1.0f;
    auto amountOf = [this](End s) {
        return q14ToFloat(program_.getConnectionAmount(part_, s.slot, s.port, kind_, dest2_.slot, dest2_.port));
    };
    // The remembered mode decides where the amount is looked up, so after a program change the
    // mode slot has to be read before this one.
    switch (mode_) {
    case 0:
        amount_ = amountOf(sourceB_);
        break;
    case 2:
        amount_ = amountOf(sourceA_);
        break;
    case 1:
        amount_ = program_.getModuleParameter(part_, dest2_.slot, kVcoWidth);
        break;
    // With no mode known yet, the connections themselves show where the amount is; mode_ stays at
    // -1.
    case -1:
        if (exists(sourceB_, dest2_))
            amount_ = amountOf(sourceB_);
        else if (exists(sourceA_, dest2_))
            amount_ = amountOf(sourceA_);
        else
            amount_ = program_.getModuleParameter(part_, dest2_.slot, kVcoWidth);
        break;
    default:
        break;
    }
    return amount_;
}

void ParameterMapperPWMMod::holdWithinReach(int part)
{
    if (part != part_)
        return;
    // All four pairings of source and width are covered without consulting mode_ or the wave.
    for (End d : {dest1_, dest2_}) {
        holdModuleWord(program_, part_, d.slot, kVcoWidth, kQ14ReachLow, kQ14ReachHigh);
        for (End s : {sourceA_, sourceB_})
            program_.holdConnectionAmounts(part_, s.slot, s.port, kind_, d.slot, d.port, kQ14ReachLow, kQ14ReachHigh);
    }
}

juce::String ParameterMapperPWMMod::getShortName(int index)
{
    const char* layer = part_ == 1 ? "U" : "L";
    const int folded = upperParameterIndex(index);
    if (folded == kParamOscPwmAmount)
        return juce::String(layer) + "OscPwmM";
    if (folded == kParamOscPwmMode)
        return juce::String(layer) + "OscPwmS";
    return {};
}

// The amount's name follows the current mode and is empty until a mode has been set or read.
juce::String ParameterMapperPWMMod::getName(int index)
{
    if (upperParameterIndex(index) != kParamOscPwmAmount)
        return "VCO PW Mode";
    switch (mode_) {
    case 0:
        return "Env1 PW Mod Amount";
    case 1:
        return "PW";
    case 2:
        return "LFO PW Mod Amount";
    default:
        return {};
    }
}

juce::String ParameterMapperPWMMod::getValueText(int index, float value)
{
    if (upperParameterIndex(index) == kParamOscPwmMode)
        return kPwmModeNames[stepOf(value, 3)];
    return ParameterMapper::getValueText(index, value);
}

// ---------------------------------------------------------------------------

ParameterMapperLFOButton::ParameterMapperLFOButton(juce::String shortName, juce::String longName,
                                                   SoftwareKernelProgram& program)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      program_(program)
{}

// The control is global, so the index is ignored and the level goes to parts 1 and 2 alike.
void ParameterMapperLFOButton::setValue(int, float value)
{
    program_.setModuleParameter(1, kSlotPartGate2, kGateLevel, value);
    program_.setModuleParameter(2, kSlotPartGate2, kGateLevel, value);
}

float ParameterMapperLFOButton::getValue(int)
{
    // The button has no state to report, so it gives the same -1 that other mappers here use for
    // an unreadable value.
    return -1.0f;
}

void ParameterMapperLFOButton::holdWithinReach(int part)
{
    if (part == 1 || part == 2)
        holdModuleWord(program_, part, kSlotPartGate2, kGateLevel, kQ14ReachLow, kQ14ReachHigh);
}

// ---------------------------------------------------------------------------

LfoRiseTimeMapper::LfoRiseTimeMapper(SoftwareKernelProgram& program)
    : ParameterMapperNormal("LfoRiseT", "LFO Rise Time", program, kSlotModEnv2, kRiseEnvTime, 1),
      lower_(new ParameterMapperNormal("LfoRiseT", "LFO Rise Time", program, kSlotModEnv2, kRiseEnvTime, 2))
{}

LfoRiseTimeMapper::~LfoRiseTimeMapper()
{
    delete lower_;
}

void LfoRiseTimeMapper::setValue(int index, float value)
{
    ParameterMapperNormal::setValue(index, value);
    lower_->setValue(index, value);
}

// Both mappers receive the call because each was built for a different part.
void LfoRiseTimeMapper::holdWithinReach(int part)
{
    ParameterMapperNormal::holdWithinReach(part);
    lower_->holdWithinReach(part);
}

} // namespace vk::plugin
