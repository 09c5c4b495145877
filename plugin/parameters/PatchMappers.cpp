/*
 * Turns patch-level slot values of 0 to 1 into settings of the program model and reads them back
 * on the same scale. setValue picks the setter by slot index, and getValue undoes the scaling,
 * returning the middle of a step for stepped settings so that the value sits clear of the step's
 * edges. Hold is the one setting that also looks at another slot: the cached play mode decides
 * whether one layer or both are switched. Names and value texts come from a small table and from
 * the same tuning formula the setter uses.
 */
#include "plugin/parameters/PatchMappers.h"

#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterMapping.h"
#include "plugin/parameters/ValueText.h"

#include "engine/core/Fixed.h"
#include "engine/core/Topology.h"
#include "engine/modules/GlobalModules.h"
#include "engine/program/KernelProgram.h"

#include <algorithm>

namespace vk::plugin {
namespace {

// Master tune: 0..1 spans 427..453 Hz, 440 Hz at 0.5.
constexpr float kTuneSpanHz = 26.0f;
constexpr float kTuneCentreHz = 440.0f;

float tuneHz(float value)
{
    return (value - 0.5f) * kTuneSpanHz + kTuneCentreHz;
}

// The centre of step i of n.
float centre(int i, int n)
{
    // For three steps the centres are 1/6, 1/2 and 5/6: step 1 gives 1/3 + 1/6 = 0.5.
    return static_cast<float>(i) / static_cast<float>(n) + 0.5f / static_cast<float>(n);
}

struct Names {
    int slot;
    const char* shortName;
    const char* longName;
};
// Patch-level preset records carry the short names and are matched by exact name, so changing a
// spelling here, even an odd one, would keep stored records from finding their slot. The two holds
// share a long name but need distinct short ones.
constexpr Names kNames[] = {
    {kParamVolume, "Volume", "Volume"},           {kParamBalance, "Balance", "Balance"},
    {kParamMasterTune, "MasTune", "Master Tune"}, {kParamDetune, "MasDTune", "Detune"},
    {kParamUpperHold, "UHhold", "Hold"},          {kParamLowerHold, "LHold", "Hold"},
    {kParamNotePriority, "PlPrio", "PlPrio"},     {kParamUnisonVoices, "UniVPN", "UniVPN"},
    {kParamPitchWheel, "PWheel", "Pitch Wheel"},  {kParamPolyphony, "Polyphon", "Polyphon"},
};

const Names* namesOf(int index)
{
    for (const Names& n : kNames)
        if (n.slot == index)
            return &n;
    return nullptr;
}

} // namespace

VektariMultiParamsMapper::VektariMultiParamsMapper(VektariKernelProgram& program, ParameterMapping& table)
    : program_(program),
      table_(table)
{}

void VektariMultiParamsMapper::setHold(int layer, float value)
{
    const bool on = value > 0.5f;
    // The play mode comes from the table's cache, not from the program.
    const bool dual = stepOf(table_.cachedValue(kParamPlayMode), 3) == VektariKernelProgram::kDual;
    program_.setHold(layer, on);
    if (!dual)
        return;
    program_.setHold(1 - layer, on);
    // The other switch's listener gets the raw value, not the on/off state, so both slots show the
    // same position.
    table_.notifyValueChanged(layer == 0 ? kParamLowerHold : kParamUpperHold, value);
}

void VektariMultiParamsMapper::setValue(int index, float value)
{
    switch (index) {
    case kParamVolume:
        program_.setVolume(value);
        break;
    case kParamBalance:
        program_.setBalance(value);
        break;
    case kParamMasterTune:
        program_.setMasterTune(tuneHz(value));
        break;
    case kParamDetune:
        program_.setDetune(value);
        break;
    case kParamUpperHold:
        setHold(0, value);
        break;
    case kParamLowerHold:
        setHold(1, value);
        break;
    case kParamNotePriority:
        program_.setSoloPriority(stepOf(value, 3));
        program_.applyKeyModes();
        break;
    case kParamUnisonVoices:
        // Steps 0 to 2 stand for 2 to 4 voices. The count is set before applyKeyModes so that the
        // call works with the new one.
        program_.setUnisonVoices(stepOf(value, 3) + 2);
        program_.applyKeyModes();
        break;
    case kParamPitchWheel:
        program_.setBendWheel(value);
        break;
    case kParamPolyphony:
        program_.setPolyphony(stepOf(value, 31) + 2);
        program_.applyKeyModes();
        break;
    default:
        break;
    }
}

float VektariMultiParamsMapper::getValue(int index)
{
    switch (index) {
    case kParamVolume:
        return program_.getVolume();
    case kParamBalance:
        return program_.getBalance();
    case kParamMasterTune:
        // Inverse of tuneHz: 446.5 Hz gives 6.5 / 26 + 0.5 = 0.75.
        return (program_.getMasterTune() - kTuneCentreHz) / kTuneSpanHz + 0.5f;
    case kParamDetune:
        return program_.getDetune();
    case kParamUpperHold:
        // 0.75 and 0.25 lie on either side of setHold's 0.5 threshold, so writing the value back
        // keeps the state.
        return program_.getHold(0) ? 0.75f : 0.25f;
    case kParamLowerHold:
        return program_.getHold(1) ? 0.75f : 0.25f;
    case kParamNotePriority:
        return centre(std::min(program_.getSoloPriority(), 2), 3);
    case kParamUnisonVoices:
        return centre(std::min(program_.getUnisonVoices() - 2, 2), 3);
    case kParamPitchWheel:
        return program_.getBendWheel();
    case kParamPolyphony:
        // Polyphony 2 to 32 maps to steps 0 to 30; a larger count reads as the top step.
        return centre(std::min(program_.getPolyphony() - 2, 30), 31);
    default:
        return -1.0f;
    }
}

void VektariMultiParamsMapper::holdWithinReach(int part)
{
    if (part != 0)
        return;
    for (int word : {kOutputVolume, kOutputPart1Level, kOutputPart2Level})
        holdModuleWord(program_, 0, kSlotOutputStage, word, 0, kQ14One);
}

juce::String VektariMultiParamsMapper::getShortName(int index)
{
    const Names* n = namesOf(index);
    return n != nullptr ? juce::String(n->shortName) : juce::String();
}

juce::String VektariMultiParamsMapper::getName(int index)
{
    const Names* n = namesOf(index);
    return n != nullptr ? juce::String(n->longName) : juce::String();
}

juce::String VektariMultiParamsMapper::getValueText(int index, float value)
{
    if (index == kParamMasterTune)
        return formatText("%.2f Hz", static_cast<double>(tuneHz(value)));
    // 0.75 shows as +50%. The cast drops the fraction towards zero, so 0.503 shows as +0%.
    if (index == kParamPitchWheel)
        return formatText("%+d%%", static_cast<int>((value - 0.5f) * 200.0f));
    return ParameterMapper::getValueText(index, value);
}

} // namespace vk::plugin
