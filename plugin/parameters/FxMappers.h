#pragma once
// The two stereo patch effects. Each lives in a global effect-wrapper module
// (slot 35 or 36, part 0) holding one of four kinds or none; its 26 indices
// (189-199 and 979-993 for patch effect 1, folded) mean what the selected
// kind says. One FxSelectorMapper serves them all and forwards to the mapper
// of the current type. The wrapper keeps the wrapped effect's word w at
// position w + 10 of its block.
#include "ParameterMapper.h"

#include <atomic>
#include <vector>

namespace vk {
class VektariKernelProgram;
}

namespace vk::plugin {

class ParameterMapping;

enum class FxOp {
    None,        // a name only: set does nothing, reads -1
    Word,        // Q14 word
    WordPair,    // the same value to two words; reads the first
    Step,        // raw step word of n steps
    StepSetOnly, // raw step word; reads -1
};

enum class FxText {
    Plain,   // "%.3f"
    Percent, // "%.1f%%" of 100v
    DelayMs, // "%.0f ms" of 4000v
};

struct FxParam {
    int folded;
    FxOp op;
    int word;
    int second = 0; // WordPair: the second word; Step: the number of steps
    const char* name = "";
    bool ownText = true;
    FxText text = FxText::Plain;
};

// The mapper of one patch-effect type, driven by its table of controls.
// Indices the type does not list: set does nothing, read gives -1, the long
// name is empty, the text "%.3f".
class FxMapper : public ParameterMapper {
public:
    FxMapper(ParameterMapping& table, VektariKernelProgram& program, int effect, const std::vector<FxParam>& params);

    void setValue(int index, float value) override;
    float getValue(int index) override;
    juce::String getName(int index) override;
    bool hasOwnValueText(int index) override;
    juce::String getValueText(int index, float value) override;

protected:
    const FxParam* find(int index) const;
    int wrapperSlot() const;
    void setWord(int word, int16_t raw);
    bool readWord(int word, int16_t* out) const;

    ParameterMapping& table_;
    VektariKernelProgram& program_;
    int effect_;
    const std::vector<FxParam>& params_;
};

class FxBypassMapper : public FxMapper {
public:
    FxBypassMapper(ParameterMapping& table, VektariKernelProgram& program, int effect);
};
class FxChorusMapper : public FxMapper {
public:
    FxChorusMapper(ParameterMapping& table, VektariKernelProgram& program, int effect);
};
class FxDelayMapper : public FxMapper {
public:
    FxDelayMapper(ParameterMapping& table, VektariKernelProgram& program, int effect);
};
class FxReverbMapper : public FxMapper {
public:
    FxReverbMapper(ParameterMapping& table, VektariKernelProgram& program, int effect);
};
class FxPhaserMapper : public FxMapper {
public:
    FxPhaserMapper(ParameterMapping& table, VektariKernelProgram& program, int effect);
};

// One patch effect: the type selector (folded 979) and the forwarding of
// every other index to the current type.
class FxSelectorMapper : public ParameterMapper {
public:
    static constexpr int kTypeCount = 5;

    FxSelectorMapper(ParameterMapping& table, VektariKernelProgram& program, int effect);
    ~FxSelectorMapper() override;

    void setValue(int index, float value) override;
    float getValue(int index) override;
    juce::String getShortName(int index) override;
    juce::String getName(int index) override;
    bool hasOwnValueText(int index) override;
    juce::String getValueText(int index, float value) override;

    int currentType() const { return currentType_; }

private:
    ParameterMapping& table_;
    VektariKernelProgram& program_;
    int effect_;
    std::atomic<int> currentType_{0}; // atomic: texts are asked without the lock (ParameterMapping)
    FxMapper* mappers_[kTypeCount] = {}; // owned
};

} // namespace vk::plugin
