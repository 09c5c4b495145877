/*
 * Turns table values into 16-bit module words of the kernel program and back. The mappers here
 * keep no copy of the word: writes go straight to the program, and read-back looks at the program
 * again. The base class carries the names, the reference count and the default text, the Normal
 * mapper passes the value on unscaled, and the Discrete one looks a word up in its step list.
 * After a restore, both bring their word into range through the same helper, which posts nothing
 * for a word already inside it.
 */
#include "plugin/parameters/ParameterMapper.h"

#include "plugin/parameters/ValueText.h"

#include "engine/core/Fixed.h"
#include "engine/program/KernelProgram.h"

#include <algorithm>
#include <cmath>

namespace vk::plugin {

int16_t toQ14Word(float v)
{
    return floatToQ14(v, Q14Infinity::Saturate);
}

int stepOf(float v, int n)
{
    const float x = static_cast<float>(n) * v;
    if (!(x >= 1.0f)) // below 1, and NaN
        return 0;
    // A value of 1.0 lands one past the last step: with n = 4, 0.5 gives step 2, while 1.0 gives 4
    // and is brought back to 3. Testing before the cast also keeps huge values out of the int
    // conversion.
    if (x >= static_cast<float>(n))
        return std::max(n - 1, 0);
    return static_cast<int>(x);
}

void holdModuleWord(SoftwareKernelProgram& program, int part, int slot, int word, int low, int high, int storeIndex)
{
    int length = 0;
    const uint16_t* block = program.getModuleBlock(part, slot, &length);
    const int at = storeIndex == -1 ? word : storeIndex;
    if (block == nullptr || word < 0 || word >= length || at < 0 || at >= length)
        return;
    // The block stores unsigned words, so the cast restores the sign: 0xC000 must compare as
    // -16384, not 49152.
    const int w = static_cast<int16_t>(block[at]);
    // Needs low <= high. Equal ends pin the word to that one value.
    const int held = std::clamp(w, low, high);
    if (held != w)
        program.setModuleWord(part, slot, word, static_cast<int16_t>(held), storeIndex);
}

// ---------------------------------------------------------------------------

ParameterMapper::ParameterMapper(juce::String shortName, juce::String longName)
    : shortName_(std::move(shortName)),
      longName_(std::move(longName))
{}

ParameterMapper::~ParameterMapper() = default;

void ParameterMapper::release(ParameterMapper* mapper)
{
    // The count starts at 0, so releasing a mapper that no slot ever held also deletes it. It is a
    // plain int, so calls must not overlap.
    if (mapper != nullptr && --mapper->referenceCount_ <= 0)
        delete mapper;
}

juce::String ParameterMapper::getShortName(int)
{
    return shortName_;
}

juce::String ParameterMapper::getName(int)
{
    return longName_;
}

bool ParameterMapper::hasOwnValueText(int)
{
    return ownValueText_;
}

juce::String ParameterMapper::getValueText(int, float value)
{
    return formatText("%.3f", static_cast<double>(value));
}

void ParameterMapper::holdWithinReach(int) {}

// ---------------------------------------------------------------------------

ParameterMapperNormal::ParameterMapperNormal(juce::String shortName, juce::String longName,
                                             SoftwareKernelProgram& program, int moduleSlot, int word, int part)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      program_(program),
      moduleSlot_(moduleSlot),
      word_(word),
      part_(part)
{
    ownValueText_ = false;
}

void ParameterMapperNormal::setValue(int, float value)
{
    program_.setModuleParameter(part_, moduleSlot_, word_, value);
}

float ParameterMapperNormal::getValue(int)
{
    return program_.getModuleParameter(part_, moduleSlot_, word_);
}

void ParameterMapperNormal::holdWithinReach(int part)
{
    if (part == part_)
        holdModuleWord(program_, part_, moduleSlot_, word_, kQ14ReachLow, kQ14ReachHigh);
}

// ---------------------------------------------------------------------------

ParameterMapperDiscrete::ParameterMapperDiscrete(juce::String shortName, juce::String longName,
                                                 SoftwareKernelProgram& program, int part, int moduleSlot, int word,
                                                 int n)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      program_(program),
      moduleSlot_(moduleSlot),
      word_(word),
      part_(part)
{
    // At least one step, so the index from stepOf is valid in every lookup below.
    steps_.resize(static_cast<size_t>(std::max(n, 1)));
    for (size_t i = 0; i < steps_.size(); ++i)
        steps_[i] = static_cast<int>(i);
}

void ParameterMapperDiscrete::setSteps(const std::vector<int>& steps)
{
    if (steps.size() == steps_.size())
        steps_ = steps;
}

void ParameterMapperDiscrete::setValue(int, float value)
{
    // With steps 0, 5, 9 a value of 0.5 gives 1.5, step 1, and writes 5. Negative values pick the
    // first step.
    const int w = steps_[static_cast<size_t>(stepOf(value, stepCount()))];
    program_.setModuleWord(part_, moduleSlot_, word_, static_cast<int16_t>(w));
}

bool ParameterMapperDiscrete::readWord(int16_t* word) const
{
    int length = 0;
    const uint16_t* block = program_.getModuleBlock(part_, moduleSlot_, &length);
    if (block == nullptr || word_ < 0 || word_ >= length)
        return false;
    *word = static_cast<int16_t>(block[word_]);
    return true;
}

float ParameterMapperDiscrete::getValue(int)
{
    int16_t w = 0;
    if (!readWord(&w))
        return -1.0f;
    const int n = stepCount();
    // The answer is the middle of the step, so setting it again picks the same step despite
    // rounding: step 1 of 4 reads as 0.375, which gives 1.5 and step 1. Steps are narrowed as
    // setValue narrows them before the comparison.
    for (int i = 0; i < n; ++i)
        if (static_cast<int16_t>(steps_[static_cast<size_t>(i)]) == w)
            return (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
    return -1.0f;
}

void ParameterMapperDiscrete::holdWithinReach(int part)
{
    if (part != part_)
        return;
    // The list need not be sorted. With steps 0, 5, 9 a word of 12 becomes 9, but 7 stays although
    // it matches no step.
    const auto [lowest, highest] = std::minmax_element(steps_.begin(), steps_.end());
    holdModuleWord(program_, part_, moduleSlot_, word_, *lowest, *highest);
}

juce::String ParameterMapperDiscrete::getValueText(int, float value)
{
    const int w = steps_[static_cast<size_t>(stepOf(value, stepCount()))];
    if (stepCount() == 2)
        return w != 0 ? "On" : "Off";
    return formatText("%d", w);
}

} // namespace vk::plugin
