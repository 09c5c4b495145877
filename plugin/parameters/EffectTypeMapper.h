#pragma once
// What the layers' effect slots (EffectLineMappers.h) and the patch effects
// (FxMappers.h) share: the mapper that a type's table of rows drives (the
// rows come from the type's description, effects/EffectDescription.h), and the selector
// that serves every slot of one effect position and forwards each call to the
// mapper of the type chosen there.
//
// An effect position owns a value block and a select block of slots; a
// control is found by its folded index (the first position's slot, see
// ParameterIds.h), so one table serves every position of its family.
#include "plugin/parameters/ParameterMapper.h"
#include "plugin/parameters/effects/EffectDescription.h"

#include <atomic>
#include <vector>

namespace vk::plugin {

// The mapper of one effect type at one position, driven by its table.
// Indices the type does not list: set does nothing, read gives -1, the long
// name is empty, the value text "%.3f". Subclasses say where the type's words
// live and how an index folds.
class EffectTypeMapper : public ParameterMapper {
public:
    explicit EffectTypeMapper(const std::vector<EffectParam>& params)
        : params_(params)
    {}

    void setValue(int index, float value) override;
    float getValue(int index) override;
    juce::String getName(int index) override;
    bool hasOwnValueText(int index) override;
    juce::String getValueText(int index, float value) override;
    // The words of the table's rows in the position's part: a Q14 word
    // within -1.0 .. 1.0, a step word within its steps, the modulation
    // amounts of an Amount row's input within -1.0 .. 1.0.
    void holdWithinReach(int part) override;

    // When the type is chosen, and when another replaces it.
    virtual void activate() {}
    virtual void deactivate() {}

protected:
    const EffectParam* find(int index) const;
    virtual int fold(int index) const = 0;
    // A Q14 word as 0..1 and back; reads -1 when the module lacks the word
    // where the position's model says so.
    virtual void setQ14(int word, float value) = 0;
    virtual float getQ14(int word) const = 0;
    virtual void setRaw(int word, int16_t raw) = 0;
    // False when the module lacks the word.
    virtual bool readRaw(int word, int16_t* out) const = 0;
    // The part whose words the position's model keeps (0: the global
    // blocks), and a word of it moved into low .. high.
    virtual int modelPart() const = 0;
    virtual void holdRaw(int word, int low, int high) = 0;
    // Modulation inputs (Amount, Source): none unless the position has them.
    virtual void setModAmount(int, float) {}
    virtual float modAmount(int) const { return -1.0f; }
    virtual void selectSource(int, float, int) {}
    virtual float sourceValue(int) const { return -1.0f; }
    virtual void holdModAmounts(int) {}

private:
    const std::vector<EffectParam>& params_;
};

// Serves every slot of one effect position: the type selector is its own,
// every other call goes to the mapper of the current type (or, with no
// mapper for the type, reads -1 and has no name and no text).
class EffectTypeSelector : public ParameterMapper {
public:
    static constexpr int kMaxTypes = 6;

    // `typeName`: the type selector's long name.
    explicit EffectTypeSelector(juce::String typeName);
    ~EffectTypeSelector() override;

    void setValue(int index, float value) override;
    float getValue(int index) override;
    juce::String getName(int index) override;
    bool hasOwnValueText(int index) override;
    juce::String getValueText(int index, float value) override;
    // Every type's mapper holds its words.
    void holdWithinReach(int part) override;

    int currentType() const { return currentType_; }

protected:
    virtual bool isTypeSlot(int index) const = 0;
    // The type selector's set and read; the read sets currentType_ from the
    // model.
    virtual void selectType(int index, float value) = 0;
    virtual float readType(int index) = 0;

    EffectTypeMapper* current() const { return mappers_[currentType_]; }

    std::atomic<int> currentType_{0}; // atomic: texts are asked without the lock (ParameterMapping)
    EffectTypeMapper* mappers_[kMaxTypes] = {}; // owned; null: no mapper for the type
};

} // namespace vk::plugin
