#pragma once
// The oscillator and LFO controls of a layer: wave and range switches, the
// oscillator 2 low-frequency switch, the pulse-width modulation pair, and the
// LFO trigger and rise time that act on both layers.
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterMapper.h"

namespace vk {
class SoftwareKernelProgram;
}

namespace vk::plugin {

class ParameterMapping;

// A switch whose steps have names.
class ParameterMapperNamedSteps : public ParameterMapperDiscrete {
public:
    ParameterMapperNamedSteps(juce::String shortName, juce::String longName, SoftwareKernelProgram& program, int part,
                              int moduleSlot, int word, const std::vector<int>& steps, const char* const* stepNames);

    juce::String getValueText(int index, float value) override;

private:
    const char* const* stepNames_; // one per step
};

// Oscillator 1 wave (word 12 of oscillator 1): "Triangle" 3, "Saw" 0,
// "Rectangle" 1, "Square" 1. Square is the pulse at width word 0 and is not
// pulse-width modulated: the mapper remembers whether the last set chose it,
// so that the read-back (and the table's cache) keep Square apart from
// Rectangle. A pulse wave re-applies the layer's pulse-width mode and amount.
class Vco1WaveMapper : public ParameterMapperNamedSteps {
public:
    Vco1WaveMapper(juce::String shortName, juce::String longName, SoftwareKernelProgram& program, int part,
                   ParameterMapping& table);

    void setValue(int index, float value) override;
    // 3 gives 0.125, 0 gives 0.375, 1 gives 0.625 (Rectangle) or 0.875
    // (Square, by the memory); any other word -1.
    float getValue(int index) override;

    // Takes the Square memory from a value of the wave slot (after a program
    // load, from the table's cache).
    void rememberWave(float value) { square_ = stepOf(value, 4) == 3; }
    bool isSquare() const { return square_; }

private:
    ParameterMapping& table_;
    bool square_ = false;
};

// Oscillator 1 coarse range (word 7): "16'" -1, "8'" 0, "4'" 1, "2'" 2.
class Vco1Range : public ParameterMapperNamedSteps {
public:
    Vco1Range(juce::String shortName, juce::String longName, SoftwareKernelProgram& program, int part);
};

// Oscillator 2 wave (word 12): "Sine" 2, "Saw" 0, "Rectangle" 1, "Noise" 5.
class Vco2WaveMapper : public ParameterMapperNamedSteps {
public:
    Vco2WaveMapper(juce::String shortName, juce::String longName, SoftwareKernelProgram& program, int part);
};

// LFO wave (word 16 of the LFO): "Sine" 2, "Saw" 0, "Square" 1, "Noise" 5.
class LfoWaveMapper : public ParameterMapperNamedSteps {
public:
    LfoWaveMapper(juce::String shortName, juce::String longName, SoftwareKernelProgram& program, int part);
};

// LFO rate (word 8 of the LFO); the kernel reports its display text.
class LfoRateMapper : public ParameterMapperNormal {
public:
    LfoRateMapper(juce::String shortName, juce::String longName, SoftwareKernelProgram& program, int part);
};

// Oscillator 2 low-frequency mode: the raw switch to oscillator 2's word 17
// and to the noise module's word 13.
class Vco2LowFreq : public ParameterMapper {
public:
    Vco2LowFreq(juce::String shortName, juce::String longName, int part, SoftwareKernelProgram& program);

    void setValue(int index, float value) override;
    // 0.25 off, 0.75 on.
    float getValue(int index) override;
    juce::String getValueText(int index, float value) override;
    void holdWithinReach(int part) override;

private:
    int part_;
    SoftwareKernelProgram& program_;
};

// Pulse-width modulation of a layer: one object for the amount (8) and the
// mode (217) slots. Mode 0 modulates the pulse widths from the panel's
// "Env 1" (kPanelEnv1Slot), mode 2 from its "LFO" (kPanelLfoSourceSlot, the
// LFO's modulation envelope), mode 1 sets the
// width words by hand. Oscillator 2 is always controlled, oscillator 1 only
// while its wave is Rectangle; otherwise it runs at width word 0 without
// modulation.
class ParameterMapperPWMMod : public ParameterMapper {
public:
    ParameterMapperPWMMod(SoftwareKernelProgram& program, ParameterMapping& table, int part);

    void setValue(int index, float value) override;
    float getValue(int index) override;
    juce::String getShortName(int index) override;
    juce::String getName(int index) override;
    juce::String getValueText(int index, float value) override;
    // Both width words and the amounts of the connections from both
    // sources to both widths.
    void holdWithinReach(int part) override;

    int mode() const { return mode_; }

private:
    struct End {
        int slot, port;
    };
    bool exists(End source, End dest) const;
    void add(End source, End dest, int16_t amount, int extra);
    int remove(End source, End dest);
    void replace(End from, End to, End dest, int16_t amount, int extra);
    void setMode(int mode, bool pulse1);
    void setAmount(float value, bool pulse1);

    ParameterMapping& table_;
    int part_;
    End sourceA_{kPanelLfoSourceSlot, 0}; // the panel's "LFO"
    End sourceB_{kPanelEnv1Slot, 0}; // the panel's "Env 1"
    int kind_ = 0;
    End dest1_{kSlotOsc1, 2}; // oscillator 1 pulse width
    End dest2_{kSlotOsc2, 2}; // oscillator 2 pulse width
    int extraB_ = 0;
    int extraA_ = 1;
    float amount_ = 0.0f;
    int mode_ = -1; // 0 envelope, 1 manual, 2 LFO, -1 not yet known
    SoftwareKernelProgram& program_;
};

// LFO trigger button: word 5 of part gate 2 in both layers.
class ParameterMapperLFOButton : public ParameterMapper {
public:
    ParameterMapperLFOButton(juce::String shortName, juce::String longName, SoftwareKernelProgram& program);

    void setValue(int index, float value) override;
    float getValue(int index) override;
    void holdWithinReach(int part) override;

private:
    SoftwareKernelProgram& program_;
};

// LFO rise time: word 7 of modulation envelope 2 in both layers; reads the
// upper layer.
class LfoRiseTimeMapper : public ParameterMapperNormal {
public:
    explicit LfoRiseTimeMapper(SoftwareKernelProgram& program);
    ~LfoRiseTimeMapper() override;

    void setValue(int index, float value) override;
    void holdWithinReach(int part) override;

private:
    ParameterMapperNormal* lower_; // owned
};

} // namespace vk::plugin
