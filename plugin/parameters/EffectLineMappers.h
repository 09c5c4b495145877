#pragma once
// The layers' effect slots. Each layer has a pre effect (between the mixer
// and filter 1) and a post effect (between filter 2 and the amplifier); a
// slot holds one of six types, each a module of its own in each position,
// and choosing a type rewires the chain through that module. The slot's 117
// indices (48-69 and 249-343 of the upper pre slot, folded) mean what the
// selected type says: one EffectSelectorMapper serves them all and forwards
// to the mapper of the current type (the shared machinery:
// EffectTypeMapper.h).
#include "plugin/parameters/EffectTypeMapper.h"
#include "plugin/parameters/ParameterMapper.h"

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
    // Every option's connections' amounts at the 1.0 that connecting makes
    // (its effect slot's selector, which owns it, asks for it).
    void holdWithinReach(int part) override;
    // The module slot of option k (-1: the straight line).
    int optionSlot(int k) const { return options_[k].slot; }
    // Whether choosing option k (with `more` connections besides the
    // chain) keeps the part's connection table within its capacity.
    bool fits(int k, int more) const;

protected:
    struct Option {
        int slot, input, output;
    };
    void disconnect(int k);
    void connect(int k);

    SoftwareKernelProgram& program_;
    int part_;
    int sourceSlot_, sourcePort_;
    int destSlot_, destInput_;
    int optionCount_ = 0;
    Option options_[kMaxOptions] = {};
};

// The mapper of one effect type in one effect slot: the type's module in
// the layer's part, its words and the modulation connections of its inputs,
// by the rows of the type's description (effects/EffectDescriptions.h).
class EffectLineMapper : public EffectTypeMapper {
public:
    EffectLineMapper(ParameterMapping& table, SoftwareKernelProgram& program, int layer, int effectSlot, int module,
                     const std::vector<EffectParam>& params);

    int module() const { return module_; }

protected:
    int part() const { return layer_ + 1; }
    int fold(int index) const override;
    void setQ14(int word, float value) override;
    float getQ14(int word) const override;
    void setRaw(int word, int16_t raw) override;
    bool readRaw(int word, int16_t* out) const override;
    void setModAmount(int input, float value) override;
    float modAmount(int input) const override;
    void selectSource(int input, float value, int amountSlot) override;
    float sourceValue(int input) const override;
    int modelPart() const override { return part(); }
    void holdRaw(int word, int low, int high) override;
    // The amounts from every source a Source row offers.
    void holdModAmounts(int input) override;
    bool sourceConnected(int k, int input) const;

    ParameterMapping& table_;
    SoftwareKernelProgram& program_;
    int layer_;
    int effectSlot_;
    int module_;
};

// The note gate feeds the ring modulator's input 0 while it is chosen.
class EffectRingModMapper : public EffectLineMapper {
public:
    EffectRingModMapper(ParameterMapping& table, SoftwareKernelProgram& program, int layer, int effectSlot, int module,
                        const std::vector<EffectParam>& params);
    void activate() override;
    void deactivate() override;
    bool gateConnected() const;
    // Also the gate's amount at the 1.0 that choosing the type makes.
    void holdWithinReach(int part) override;
};

// One effect slot of one layer: the type selector (folded 249) rewires the
// slot's chain through the chosen type's module; every other index goes to
// the current type's mapper.
class EffectSelectorMapper : public EffectTypeSelector {
public:
    static constexpr int kTypeCount = 6;
    static constexpr int kRingModType = 5;

    EffectSelectorMapper(ParameterMapping& table, SoftwareKernelProgram& program, int layer, int effectSlot);

    juce::String getShortName(int index) override;
    // Every type's words and the chain's connections.
    void holdWithinReach(int part) override;

private:
    bool isTypeSlot(int index) const override;
    void selectType(int index, float value) override;
    float readType(int index) override;
    // The type change to t fits into the part's connection table.
    bool typeChangeFits(int t) const;

    ParameterMapping& table_;
    ModuleSelectorMapper chain_;
    int layer_;
    int effectSlot_;
};

} // namespace vk::plugin
