#pragma once
// Mappers that write module words in a shape of their own: the oscillator
// mixer's pan, the filter slope, the LFO sync switch and the portamento pair.
#include "plugin/parameters/ParameterMapper.h"

namespace vk {
class SoftwareKernelProgram;
}

namespace vk::plugin {

class ParameterMapping;

// The oscillator mixer (module slot 9): below 0.5 oscillator 1 stays at full
// level (word 7 = 1.0) and oscillator 2 rises (word 8 = 2v); above, 2 stays
// full and 1 falls (word 7 = 2(1 - v)).
class ParameterMapperPanAmount : public ParameterMapper {
public:
    ParameterMapperPanAmount(juce::String shortName, juce::String longName, SoftwareKernelProgram& program, int part);

    void setValue(int index, float value) override;
    float getValue(int index) override;
    // Word 7 within 0 .. 1.0, word 8 within -2.0 .. 1.0 (2v for v = -1).
    void holdWithinReach(int part) override;

private:
    SoftwareKernelProgram& program_;
    int part_;
};

// "Filter slope": two steps write the raw slope word (11) of the filter,
// then the layer's resonance (slot 13) is re-applied.
class ParameterMapperIncrementFilterSlope : public ParameterMapper {
public:
    ParameterMapperIncrementFilterSlope(juce::String shortName, juce::String longName, SoftwareKernelProgram& program,
                                        int moduleSlot, int word, int part, ParameterMapping& table);

    void setValue(int index, float value) override;
    // 0 while the word is the step-0 word, else 1.
    float getValue(int index) override;
    juce::String getValueText(int index, float value) override;
    void holdWithinReach(int part) override;

private:
    SoftwareKernelProgram& program_;
    int moduleSlot_;
    int word_;
    int part_;
    ParameterMapping& table_;
};

// "LFO Sync": a two-step switch that re-applies the layer's LFO rate (slot 0)
// after every set, so the rate is read in its new unit.
class LfoSyncMapper : public ParameterMapperDiscrete {
public:
    LfoSyncMapper(juce::String shortName, juce::String longName, SoftwareKernelProgram& program, int part,
                  int moduleSlot, int word, int n, ParameterMapping& table);

    void setValue(int index, float value) override;

private:
    ParameterMapping& table_;
};

// "Portamento" (slot 248): the keyboard's glide word (module slot 1, word 20)
// in the parts the portamento switch chooses: mode 0 parts 1 and 2, mode 2
// part 1 only, mode 1 none. It cannot read back (the table keeps the value).
class ParameterMapperPortamentoAmount : public ParameterMapper {
public:
    ParameterMapperPortamentoAmount(juce::String shortName, juce::String longName, SoftwareKernelProgram& program,
                                    ParameterMapping& table);

    void setValue(int index, float value) override;
    float getValue(int index) override;
    // The layers' glide words (which the switch also writes, with this
    // mapper's value or 0).
    void holdWithinReach(int part) override;

    void setMode(int mode) { mode_ = mode; }
    int mode() const { return mode_; }

private:
    SoftwareKernelProgram& program_;
    ParameterMapping& table_;
    int mode_ = 0;
};

// "Portamento Switch" (slot 247): thirds choose the amount mapper's mode and
// write the current portamento (or 0) to the glide words at once. The texts
// switch at 0.25 and 0.75: "On", "Off", "Up".
class ParameterMapperPortamentoIncrement : public ParameterMapper {
public:
    ParameterMapperPortamentoIncrement(juce::String shortName, juce::String longName,
                                       ParameterMapperPortamentoAmount* amount, ParameterMapping& table,
                                       int amountIndex, SoftwareKernelProgram& program);

    void setValue(int index, float value) override;
    float getValue(int index) override;
    juce::String getValueText(int index, float value) override;

private:
    ParameterMapperPortamentoAmount* amount_; // not owned
    ParameterMapping& table_;
    int amountIndex_;
    SoftwareKernelProgram& program_;
};

} // namespace vk::plugin
