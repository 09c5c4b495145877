#include "PatchMappers.h"

#include "ParameterMapping.h"
#include "ValueText.h"

#include "program/KernelProgram.h"

#include <algorithm>

namespace vk::plugin {
namespace {

enum Slot : int {
    kVolume = 184,
    kBalance = 185,
    kMasterTune = 187,
    kDetune = 188,
    kUpperHold = 234,
    kLowerHold = 235,
    kPriority = 976,
    kUnisonVoices = 977,
    kPitchWheel = 978,
    kPolyphony = 1009,
};
constexpr int kPlayModeSlot = 971;

// Master tune: 0..1 spans 427..453 Hz, 440 Hz at 0.5.
constexpr float kTuneSpanHz = 26.0f;
constexpr float kTuneCentreHz = 440.0f;

float tuneHz(float value) { return (value - 0.5f) * kTuneSpanHz + kTuneCentreHz; }

// The centre of step i of n.
float centre(int i, int n) { return static_cast<float>(i) / static_cast<float>(n) + 0.5f / static_cast<float>(n); }

struct Names {
    int slot;
    const char* shortName;
    const char* longName;
};
constexpr Names kNames[] = {
    {kVolume, "Volume", "Volume"},       {kBalance, "Balance", "Balance"},    {kMasterTune, "MasTune", "Master Tune"},
    {kDetune, "MasDTune", "Detune"},     {kUpperHold, "UHhold", "Hold"},      {kLowerHold, "LHold", "Hold"},
    {kPriority, "PlPrio", "PlPrio"},     {kUnisonVoices, "UniVPN", "UniVPN"}, {kPitchWheel, "PWheel", "Pitch Wheel"},
    {kPolyphony, "Polyphon", "Polyphon"},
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
    : program_(program), table_(table)
{
}

void VektariMultiParamsMapper::setHold(int layer, float value)
{
    const bool on = value > 0.5f;
    const bool dual = stepOf(table_.cachedValue(kPlayModeSlot), 3) == VektariKernelProgram::kDual;
    program_.setHold(layer, on);
    if (!dual)
        return;
    program_.setHold(1 - layer, on);
    table_.notifyValueChanged(layer == 0 ? kLowerHold : kUpperHold, value);
}

void VektariMultiParamsMapper::setValue(int index, float value)
{
    switch (index) {
    case kVolume: program_.setVolume(value); break;
    case kBalance: program_.setBalance(value); break;
    case kMasterTune: program_.setMasterTune(tuneHz(value)); break;
    case kDetune: program_.setDetune(value); break;
    case kUpperHold: setHold(0, value); break;
    case kLowerHold: setHold(1, value); break;
    case kPriority:
        program_.setSoloPriority(stepOf(value, 3));
        program_.applyKeyModes();
        break;
    case kUnisonVoices:
        program_.setUnisonVoices(stepOf(value, 3) + 2);
        program_.applyKeyModes();
        break;
    case kPitchWheel: program_.setBendWheel(value); break;
    case kPolyphony:
        program_.setPolyphony(stepOf(value, 31) + 2);
        program_.applyKeyModes();
        break;
    default: break;
    }
}

float VektariMultiParamsMapper::getValue(int index)
{
    switch (index) {
    case kVolume: return program_.getVolume();
    case kBalance: return program_.getBalance();
    case kMasterTune: return (program_.getMasterTune() - kTuneCentreHz) / kTuneSpanHz + 0.5f;
    case kDetune: return program_.getDetune();
    case kUpperHold: return program_.getHold(0) ? 0.75f : 0.25f;
    case kLowerHold: return program_.getHold(1) ? 0.75f : 0.25f;
    case kPriority: return centre(std::min(program_.getSoloPriority(), 2), 3);
    case kUnisonVoices: return centre(std::min(program_.getUnisonVoices() - 2, 2), 3);
    case kPitchWheel: return program_.getBendWheel();
    case kPolyphony: return centre(std::min(program_.getPolyphony() - 2, 30), 31);
    default: return -1.0f;
    }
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
    if (index == kMasterTune)
        return formatText("%.2f Hz", static_cast<double>(tuneHz(value)));
    if (index == kPitchWheel)
        return formatText("%+d%%", static_cast<int>((value - 0.5f) * 200.0f));
    return ParameterMapper::getValueText(index, value);
}

} // namespace vk::plugin
