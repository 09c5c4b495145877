#pragma once
// The two stereo patch effects. Each lives in a global effect-wrapper module
// (slot 35 or 36, part 0) holding one of four kinds or none; its 26 indices
// (189-199 and 979-993 for patch effect 1, folded) mean what the selected
// kind says. One FxSelectorMapper serves them all and forwards to the mapper
// of the current type (the shared machinery: EffectTypeMapper.h). The
// wrapper keeps the wrapped effect's word w at position w + 10 of its block.
#include "plugin/parameters/EffectTypeMapper.h"

#include <vector>

namespace vk {
class VektariKernelProgram;
}

namespace vk::plugin {

class ParameterMapping;

// The mapper of one patch-effect type: its words in the effect's wrapper
// block, by the rows of the type's description (effects/EffectDescriptions.h;
// they name the wrapped module's own words: word w of it sits at word
// w + kWrappedBlockFirstWord of the wrapper's block).
class FxMapper : public EffectTypeMapper {
public:
    FxMapper(ParameterMapping& table, VektariKernelProgram& program, int effect,
             const std::vector<EffectParam>& params);

protected:
    int wrapperSlot() const;
    int fold(int index) const override;
    void setQ14(int word, float value) override;
    // -1 when the wrapper block lacks the word.
    float getQ14(int word) const override;
    void setRaw(int word, int16_t raw) override;
    bool readRaw(int word, int16_t* out) const override;
    int modelPart() const override { return 0; }
    void holdRaw(int word, int low, int high) override;

    ParameterMapping& table_;
    VektariKernelProgram& program_;
    int effect_;
};

// One patch effect: the type selector (folded 979) sets the wrapper's kind;
// every other index goes to the current type's mapper.
class FxSelectorMapper : public EffectTypeSelector {
public:
    static constexpr int kTypeCount = 5;

    FxSelectorMapper(ParameterMapping& table, VektariKernelProgram& program, int effect);

    juce::String getShortName(int index) override;
    // Only the mapper of the kind the wrapper holds: the words after the
    // wrapper's own mean what that kind says.
    void holdWithinReach(int part) override;

private:
    bool isTypeSlot(int index) const override;
    void selectType(int index, float value) override;
    float readType(int index) override;

    ParameterMapping& table_;
    VektariKernelProgram& program_;
    int effect_;
};

} // namespace vk::plugin
