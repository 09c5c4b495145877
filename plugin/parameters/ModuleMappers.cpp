/*
 * Translates controls whose value does not map to a single word in the plain way: one value spread
 * over two mixer levels, a two-step slope, a sync switch, and a glide amount whose target parts
 * depend on a second control. The mappers write straight to the kernel program and use the
 * parameter table where one control depends on another. The slope and sync mappers write their own
 * word first and then have the table apply the dependent control again. The portamento switch sets
 * the mode in the amount mapper and rewrites the glide words from the amount cached in the table.
 */
#include "plugin/parameters/ModuleMappers.h"

#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterMapping.h"

#include "engine/core/Fixed.h"
#include "engine/core/Topology.h"
#include "engine/modules/Keyboard.h"
#include "engine/modules/Mixer.h"
#include "engine/program/KernelProgram.h"

#include <algorithm>

namespace vk::plugin {
namespace {

// The mixer's inputs 0 and 1 are oscillators 1 and 2: their levels are
// kMixerLevel1 and kMixerLevel2 (Q14). The portamento is the keyboard
// module's glide word (kKeyGlide).

// The raw slope word by filter module slot and step: the low-pass filter
// switches 12 dB (0) and 24 dB (1); other filters write the step.
int slopeWord(int moduleSlot, int step)
{
    if (moduleSlot == kSlotFilter2)
        return step == 0 ? 0 : 1;
    return step;
}

} // namespace

// ---------------------------------------------------------------------------

ParameterMapperPanAmount::ParameterMapperPanAmount(juce::String shortName, juce::String longName,
                                                   SoftwareKernelProgram& program, int part)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      program_(program),
      part_(part)
{}

void ParameterMapperPanAmount::setValue(int, float value)
{
    // At least one level is at 1.0 for any value from 0 to 1. A value of 0.25 gives levels 1.0 and
    // 0.5, 0.75 gives 0.5 and 1.0, and at 0.5 both are 1.0, so the two halves meet without a jump.
    const bool lowerHalf = value < 0.5f;
    program_.setModuleParameter(part_, kSlotMixer, kMixerLevel1, lowerHalf ? 1.0f : 2.0f * (1.0f - value));
    program_.setModuleParameter(part_, kSlotMixer, kMixerLevel2, lowerHalf ? 2.0f * value : 1.0f);
}

float ParameterMapperPanAmount::getValue(int)
{
    const float a = program_.getModuleParameter(part_, kSlotMixer, kMixerLevel1);
    const float b = program_.getModuleParameter(part_, kSlotMixer, kMixerLevel2);
    // Level 1 at exactly 1.0 marks the lower half, where level 2 carries the position: 0.5 reads
    // as 0.25. Otherwise level 1 carries it: 0.5 gives (1 - 0.5) * 0.5 + 0.5 = 0.75. The middle
    // takes the first branch and reads 0.5.
    if (a == 1.0f)
        return b * 0.5f;
    return (1.0f - a) * 0.5f + 0.5f;
}

void ParameterMapperPanAmount::holdWithinReach(int part)
{
    if (part != part_)
        return;
    // A value of -1 falls in the lower half, where level 1 is simply 1.0. Only level 2 therefore
    // needs a range that goes below zero.
    holdModuleWord(program_, part_, kSlotMixer, kMixerLevel1, 0, kQ14One);
    holdModuleWord(program_, part_, kSlotMixer, kMixerLevel2, toQ14Word(-2.0f), kQ14One);
}

// ---------------------------------------------------------------------------

ParameterMapperIncrementFilterSlope::ParameterMapperIncrementFilterSlope(juce::String shortName, juce::String longName,
                                                                         SoftwareKernelProgram& program, int moduleSlot,
                                                                         int word, int part, ParameterMapping& table)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      program_(program),
      moduleSlot_(moduleSlot),
      word_(word),
      part_(part),
      table_(table)
{}

void ParameterMapperIncrementFilterSlope::setValue(int, float value)
{
    // The slope word must be in place before the resonance is applied again, so that the resonance
    // is set against the new slope. Layers count from 0 and their parts from 1, hence part_ - 1.
    const int w = slopeWord(moduleSlot_, stepOf(value, 2));
    program_.setModuleWord(part_, moduleSlot_, word_, static_cast<int16_t>(w));
    table_.applyCachedValue(layerParameterIndex(kParamLpfResonance, part_ - 1));
}

float ParameterMapperIncrementFilterSlope::getValue(int)
{
    int length = 0;
    const uint16_t* block = program_.getModuleBlock(part_, moduleSlot_, &length);
    // A missing block or word reads as the first step, not as -1, so the table is given a usable
    // value even then.
    if (block == nullptr || word_ < 0 || word_ >= length)
        return 0.0f;
    return static_cast<int16_t>(block[word_]) == slopeWord(moduleSlot_, 0) ? 0.0f : 1.0f;
}

juce::String ParameterMapperIncrementFilterSlope::getValueText(int, float value)
{
    return stepOf(value, 2) > 0 ? "24dB" : "12dB";
}

void ParameterMapperIncrementFilterSlope::holdWithinReach(int part)
{
    if (part != part_)
        return;
    // The two step words are sorted before use, so the range stays valid even if a filter's step 0
    // word were the larger one.
    const int step0 = slopeWord(moduleSlot_, 0);
    const int step1 = slopeWord(moduleSlot_, 1);
    holdModuleWord(program_, part_, moduleSlot_, word_, std::min(step0, step1), std::max(step0, step1));
}

// ---------------------------------------------------------------------------

LfoSyncMapper::LfoSyncMapper(juce::String shortName, juce::String longName, SoftwareKernelProgram& program, int part,
                             int moduleSlot, int word, int n, ParameterMapping& table)
    : ParameterMapperDiscrete(std::move(shortName), std::move(longName), program, part, moduleSlot, word, n),
      table_(table)
{}

void LfoSyncMapper::setValue(int index, float value)
{
    // The base class has to write the sync word first. Applying the cached rate before that would
    // convert it by the old sync setting and leave the wrong rate word behind.
    ParameterMapperDiscrete::setValue(index, value);
    table_.applyCachedValue(layerParameterIndex(kParamLfoRate, part_ - 1));
}

// ---------------------------------------------------------------------------

ParameterMapperPortamentoAmount::ParameterMapperPortamentoAmount(juce::String shortName, juce::String longName,
                                                                 SoftwareKernelProgram& program,
                                                                 ParameterMapping& table)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      program_(program),
      table_(table)
{}

void ParameterMapperPortamentoAmount::setValue(int, float value)
{
    // In mode 1 nothing is written, so moving the amount does not start a glide while the switch
    // is off. ParameterMapperPortamentoIncrement writes the amount to the parts when it is
    // switched on again.
    if (mode_ == 0 || mode_ == 2)
        program_.setModuleParameter(1, kSlotKeyboard, kKeyGlide, value);
    if (mode_ == 0)
        program_.setModuleParameter(2, kSlotKeyboard, kKeyGlide, value);
}

float ParameterMapperPortamentoAmount::getValue(int)
{
    // The glide words cannot stand in for the set amount: while the switch is off they hold 0,
    // whatever amount was chosen.
    return -1.0f;
}

void ParameterMapperPortamentoAmount::holdWithinReach(int part)
{
    // One mapper serves both layers, so there is no part_ to compare with. Calls for any other
    // part change nothing.
    if (part == 1 || part == 2)
        holdModuleWord(program_, part, kSlotKeyboard, kKeyGlide, kQ14ReachLow, kQ14ReachHigh);
}

// ---------------------------------------------------------------------------

ParameterMapperPortamentoIncrement::ParameterMapperPortamentoIncrement(juce::String shortName, juce::String longName,
                                                                       ParameterMapperPortamentoAmount* amount,
                                                                       ParameterMapping& table, int amountIndex,
                                                                       SoftwareKernelProgram& program)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      amount_(amount),
      table_(table),
      amountIndex_(amountIndex),
      program_(program)
{}

void ParameterMapperPortamentoIncrement::setValue(int, float value)
{
    // Thirds of the range give the mode: 0.2 is mode 0, 0.5 is mode 1 and 0.9 is mode 2. The
    // amount mapper learns it at once, so later amount changes go to the same parts as the writes
    // below. Without an amount mapper the glide words are still written.
    const int mode = stepOf(value, 3);
    if (amount_ != nullptr)
        amount_->setMode(mode);
    // The amount mapper cannot read back: the table answers its cached value.
    const float a = table_.getValue(amountIndex_);
    switch (mode) {
    // Part 2 is cleared explicitly, because it may still hold a glide from mode 0 and the amount
    // mapper no longer writes to it in this mode.
    case 2: // the upper layer glides
        program_.setModuleParameter(1, kSlotKeyboard, kKeyGlide, a);
        program_.setModuleWord(2, kSlotKeyboard, kKeyGlide, 0);
        break;
    case 1: // no layer glides
        // Parts are counted from 1 here, since part 0 holds the global blocks and not a layer's
        // keyboard module.
        for (int part = 1; part <= kPartCount; ++part)
            program_.setModuleWord(part, kSlotKeyboard, kKeyGlide, 0);
        break;
    default: // every part glides
        for (int part = 1; part <= kPartCount; ++part)
            program_.setModuleParameter(part, kSlotKeyboard, kKeyGlide, a);
        break;
    }
}

float ParameterMapperPortamentoIncrement::getValue(int)
{
    return 0.0f;
}

juce::String ParameterMapperPortamentoIncrement::getValueText(int, float value)
{
    // The limits lie halfway between the positions 0, 0.5 and 1. At 0 and 0.5 the text agrees with
    // the mode that setValue picks: "On" for mode 0 and "Off" for mode 1.
    if (value < 0.25f)
        return "On";
    if (value < 0.75f)
        return "Off";
    return "Up";
}

} // namespace vk::plugin
