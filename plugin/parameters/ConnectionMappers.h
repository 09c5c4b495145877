#pragma once
// Mappers whose value is the amount, the presence or the source of
// modulation connections.
#include "plugin/parameters/ParameterMapper.h"

namespace vk {
class SoftwareKernelProgram;
}

namespace vk::plugin {

class ParameterMapping;

// A connection of one part: (source slot, port) -> (destination slot,
// input), with the kind telling apart connections between the same ports.
struct ConnectionRef {
    int part = 0;
    int sourceSlot = 0;
    int sourcePort = 0;
    int kind = 0;
    int destSlot = 0;
    int destInput = 0;
};

// Program-model access by ConnectionRef.
int findConnection(const SoftwareKernelProgram& program, const ConnectionRef& c);
// The amount in Q14, or false when the connection is absent.
bool connectionAmount(const SoftwareKernelProgram& program, const ConnectionRef& c, int16_t* amount);
void setConnectionAmount(SoftwareKernelProgram& program, const ConnectionRef& c, int16_t amount);
// The amounts of the part's connections with c's endpoints within the Q14
// words of -1 .. 1 (holdWithinReach), when `part` is c's.
void holdConnectionAmount(SoftwareKernelProgram& program, const ConnectionRef& c, int part);

// The amount of one connection.
class ParameterMapperConnectionAmount : public ParameterMapper {
public:
    ParameterMapperConnectionAmount(juce::String shortName, juce::String longName, SoftwareKernelProgram& program,
                                    const ConnectionRef& connection, int extra);

    void setValue(int index, float value) override;
    // The connection's amount; the last value set while it is absent (0 at
    // first).
    float getValue(int index) override;
    void holdWithinReach(int part) override;

private:
    SoftwareKernelProgram& program_;
    ConnectionRef connection_;
    float lastValue_ = 0.0f;
    int extra_; // kept for the connection's owner; the amount alone is edited
};

// Oscillator modulation by the LFO or an envelope: connection A reaches
// oscillator 1, B oscillator 2. The mode (set by ParameterMapperOscMod3Switch)
// chooses which of them carry the amount: 0 B only, 1 both, 2 A only.
class ParameterMapperOscModAmount : public ParameterMapper {
public:
    ParameterMapperOscModAmount(juce::String shortName, juce::String longName, SoftwareKernelProgram& program,
                                const ConnectionRef& a, const ConnectionRef& b, int extraA, int extraB);

    void setValue(int index, float value) override;
    // The amount of the connection that carries it (A, or B in mode 0); 0
    // when that connection is absent.
    float getValue(int index) override;
    void holdWithinReach(int part) override;

    void setMode(int mode) { mode_ = mode; }
    int mode() const { return mode_; }

private:
    SoftwareKernelProgram& program_;
    ConnectionRef a_;
    ConnectionRef b_;
    int extraA_;
    int extraB_;
    float lastValue_ = 0.0f;
    int mode_ = 1;
};

// "VCO Mod Select": three steps (0 "VCO 2", 1 "VCO 1 & 2", 2 "VCO 1") set
// the mode of the layer's LFO and envelope modulation amounts and re-apply
// their slots (6 and 7 of the layer).
class ParameterMapperOscMod3Switch : public ParameterMapper {
public:
    ParameterMapperOscMod3Switch(juce::String shortName, juce::String longName, ParameterMapperOscModAmount* lfoAmount,
                                 ParameterMapperOscModAmount* envAmount, int part, ParameterMapping& table);

    void setValue(int index, float value) override;
    float getValue(int index) override;
    juce::String getValueText(int index, float value) override;

private:
    ParameterMapperOscModAmount* lfoAmount_; // not owned
    ParameterMapperOscModAmount* envAmount_; // not owned
    int part_;
    ParameterMapping& table_;
};

// The amount of a modulation whose source can be switched: the selector
// chooses which of two connections carries it.
class ParameterMapper2ConnectionAmount : public ParameterMapper {
public:
    ParameterMapper2ConnectionAmount(juce::String shortName, juce::String longName, SoftwareKernelProgram& program,
                                     const ConnectionRef& first, const ConnectionRef& second, int extra);

    void setValue(int index, float value) override;
    // The selected connection's amount; the last amount set while it is
    // absent (16000 in Q14 at first).
    float getValue(int index) override;
    // Both connections' amounts (the switch moves the amount between them).
    void holdWithinReach(int part) override;

    void setSelector(int selector) { selector_ = selector; }
    int selector() const { return selector_; }

private:
    const ConnectionRef& selected() const { return selector_ == 0 ? first_ : second_; }

    SoftwareKernelProgram& program_;
    ConnectionRef first_;
    ConnectionRef second_;
    int selector_ = 0;
    int cachedAmount_ = 16000; // Q14
    int extra_;
};

// "Filter envelope modulation source": moves the modulation connection from
// the source of step 0 to the source of step 1 (or back), keeping kind,
// destination and amount.
class ParameterMapper2ConnectionSwitch : public ParameterMapper {
public:
    struct Source {
        int slot;
        int port;
    };

    ParameterMapper2ConnectionSwitch(juce::String shortName, juce::String longName, SoftwareKernelProgram& program,
                                     int part, Source step1, Source step0, int kind, int destSlot, int destInput,
                                     int extra, ParameterMapper2ConnectionAmount* amount);

    void setValue(int index, float value) override;
    // 0 while the connection from the step-0 source exists, else 1; the
    // amount mapper then reads that step's connection.
    float getValue(int index) override;
    juce::String getValueText(int index, float value) override;

    int currentStep() const { return currentStep_; }

private:
    ConnectionRef from(Source s) const { return {part_, s.slot, s.port, kind_, destSlot_, destInput_}; }

    SoftwareKernelProgram& program_;
    int part_;
    Source step1_;
    Source step0_;
    int kind_;
    int destSlot_;
    int destInput_;
    int extra_;
    int currentStep_ = 2; // not yet known
    ParameterMapper2ConnectionAmount* amount_; // not owned; may be null
};

// Envelope keyboard follow: on adds the keyboard's follow output (1,1) to
// inputs 2, 3 and 5 of the envelope at 0x4000; off removes them.
class KeyFollow2EnvMapper : public ParameterMapper {
public:
    KeyFollow2EnvMapper(juce::String shortName, juce::String longName, ParameterMapping& table,
                        SoftwareKernelProgram& program, int envelopeSlot, int part);

    void setValue(int index, float value) override;
    // 0.75 while the connection to input 2 exists, else 0.25.
    float getValue(int index) override;
    juce::String getValueText(int index, float value) override;
    // The three connections' amounts at the 1.0 that switching on makes.
    void holdWithinReach(int part) override;

private:
    ConnectionRef toInput(int input) const;

    ParameterMapping& table_;
    SoftwareKernelProgram& program_;
    int envelopeSlot_;
    int part_;
};

} // namespace vk::plugin
