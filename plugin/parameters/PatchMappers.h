#pragma once
// The patch-level values that the program model (and through it the
// kernel) keeps rather than module words: volume, balance, master tune,
// detune, the two hold switches, voice priority, unison voices, the pitch
// wheel and polyphony. One object serves all ten slots.
#include "plugin/parameters/ParameterMapper.h"

namespace vk {
class VektariKernelProgram;
}

namespace vk::plugin {

class ParameterMapping;

class VektariMultiParamsMapper : public ParameterMapper {
public:
    VektariMultiParamsMapper(VektariKernelProgram& program, ParameterMapping& table);

    void setValue(int index, float value) override;
    float getValue(int index) override;
    juce::String getShortName(int index) override;
    juce::String getName(int index) override;
    juce::String getValueText(int index, float value) override;
    // The output stage's volume and layer level words within 0 .. 1.0 (the
    // rest lives in the program model and the kernel, not in words).
    void holdWithinReach(int part) override;

private:
    // Hold of one layer; in Dual (the play mode last set or read) both
    // layers hold and the other switch's slot follows.
    void setHold(int layer, float value);

    VektariKernelProgram& program_;
    ParameterMapping& table_;
};

} // namespace vk::plugin
