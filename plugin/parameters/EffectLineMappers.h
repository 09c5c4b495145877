#pragma once
// The layers' effect slots. Each layer has a pre effect (between the mixer
// and filter 1) and a post effect (between filter 2 and the amplifier); a
// slot holds one of six types, each a module of its own in each position,
// and choosing a type rewires the chain through that module. The slot's 117
// indices (48-69 and 249-343 of the upper pre slot, folded) mean what the
// selected type says: one EffectSelectorMapper serves them all and forwards
// to the mapper of the current type.
#include "ParameterMapper.h"

#include <atomic>
#include <vector>

namespace vk {
class SoftwareKernelProgram;
}

namespace vk::plugin {

class ParameterMapping;

// Keeps exactly one route from the line source to the line destination:
// straight, or through one of a group of optional modules.
class ModuleSelectorMapper : public ParameterMapper {
public:
    static constexpr int kMaxOptions = 16;

    ModuleSelectorMapper(SoftwareKernelProgram& program, int part, int sourceSlot, int sourcePort, int destSlot,
                         int destInput);

    // A module slot of -1 stands for the straight line.
    void addOption(int moduleSlot, int input, int output);

    // Option step(v, count): when it is not connected, every connected
    // option is disconnected and it is connected.
    void setValue(int index, float value) override;
    // The first connected option's step centre; 0 when none is.
    float getValue(int index) override;

    bool connected(int k) const;
    int optionCount() const { return optionCount_; }

protected:
    struct Option {
        int slot, input, output;
    };
    void disconnect(int k);
    void connect(int k);
    // Whether choosing option k (with `more` connections besides the
    // chain) keeps the part's connection table within its capacity.
    bool fits(int k, int more) const;

    SoftwareKernelProgram& program_;
    int part_;
    int sourceSlot_, sourcePort_;
    int destSlot_, destInput_;
    int optionCount_ = 0;
    Option options_[kMaxOptions] = {};
};

// How an effect control's value becomes module edits.
enum class EffectOp {
    Word,      // Q14 word
    Step,      // raw step word of n steps
    StepExact, // raw step + offset; reads -1 outside the steps
    Amount,    // amount of the modulation connections of an input
    Source,    // modulation source of an input (then re-applies an amount)
};

enum class EffectText {
    Plain,   // "%.3f"
    Percent, // "%.1f%%" of 100v
    DelayMs, // "%.1f ms" of 3500v
    RateHz,  // "%.2f%% Hz" of 5v
    Stages,  // "%d Stages" of step(v, 4) + 1
};

// One control of an effect type at its folded index.
struct EffectParam {
    int folded;
    EffectOp op;
    int word;          // word, or input for Amount and Source
    int steps = 0;     // Step and StepExact
    int offset = 0;    // StepExact
    int amountSlot = 0; // Source: the folded amount slot to re-apply
    juce::String name;
    bool ownText = true;
    EffectText text = EffectText::Plain;
};

// The mapper of one effect type in one effect slot, driven by its table of
// controls. Indices the type does not list: set does nothing, read gives -1,
// the long name is empty.
class EffectLineMapper : public ParameterMapper {
public:
    EffectLineMapper(ParameterMapping& table, SoftwareKernelProgram& program, int layer, int effectSlot, int module,
                     const std::vector<EffectParam>& params);

    void setValue(int index, float value) override;
    float getValue(int index) override;
    juce::String getName(int index) override;
    bool hasOwnValueText(int index) override;
    juce::String getValueText(int index, float value) override;

    // When the type is chosen, and when another replaces it.
    virtual void activate() {}
    virtual void deactivate() {}

    int module() const { return module_; }

protected:
    const EffectParam* find(int index) const;
    int part() const { return layer_ + 1; }
    bool sourceConnected(int k, int input) const;
    void selectSource(int input, float value, int amountSlot);
    float sourceValue(int input) const;
    void setModAmount(int input, float value);
    float modAmount(int input) const;
    bool readWord(int word, int16_t* out) const;

    ParameterMapping& table_;
    SoftwareKernelProgram& program_;
    int layer_;
    int effectSlot_;
    int module_;
    const std::vector<EffectParam>& params_;
};

class EffectChorusFlangerMapper : public EffectLineMapper {
public:
    EffectChorusFlangerMapper(ParameterMapping& table, SoftwareKernelProgram& program, int layer, int effectSlot,
                              int module);
};
class EffectDistoMapper : public EffectLineMapper {
public:
    EffectDistoMapper(ParameterMapping& table, SoftwareKernelProgram& program, int layer, int effectSlot, int module);
};
class EffectParamEQMapper : public EffectLineMapper {
public:
    EffectParamEQMapper(ParameterMapping& table, SoftwareKernelProgram& program, int layer, int effectSlot, int module);
};
class EffectPhaserMapper : public EffectLineMapper {
public:
    EffectPhaserMapper(ParameterMapping& table, SoftwareKernelProgram& program, int layer, int effectSlot, int module);
};
// The note gate feeds the ring modulator's input 0 while it is chosen.
class EffectRingModMapper : public EffectLineMapper {
public:
    EffectRingModMapper(ParameterMapping& table, SoftwareKernelProgram& program, int layer, int effectSlot, int module);
    void activate() override;
    void deactivate() override;
    bool gateConnected() const;
};

// One effect slot of one layer: the type selector (folded 249) and the
// forwarding of every other index to the current type.
class EffectSelectorMapper : public ModuleSelectorMapper {
public:
    static constexpr int kTypeCount = 6;
    static constexpr int kRingModType = 5;

    EffectSelectorMapper(ParameterMapping& table, SoftwareKernelProgram& program, int layer, int effectSlot);
    ~EffectSelectorMapper() override;

    void setValue(int index, float value) override;
    float getValue(int index) override;
    juce::String getShortName(int index) override;
    juce::String getName(int index) override;
    bool hasOwnValueText(int index) override;
    juce::String getValueText(int index, float value) override;

    int currentType() const { return currentType_; }

private:
    EffectLineMapper* current() const { return mappers_[currentType_]; }
    // The type change to t fits into the part's connection table.
    bool typeChangeFits(int t) const;

    ParameterMapping& table_;
    int layer_;
    int effectSlot_;
    std::atomic<int> currentType_{0}; // atomic: texts are asked without the lock (ParameterMapping)
    EffectLineMapper* mappers_[kTypeCount] = {}; // entry 0 (no effect) stays null; owned
};

} // namespace vk::plugin
