/*
 * Turns a control value of an effect into words of its module and back, by looking the control up
 * in a table of rows and acting on the row's operation. EffectTypeMapper does this for one effect
 * type: it folds the index, finds the row, then calls the virtual word accessors that a subclass
 * supplies. EffectTypeSelector owns one such mapper per type, handles the type control itself and
 * forwards the other calls to the mapper at currentType_. That shared state decides what a control
 * means, so it has to be set before a value is forwarded.
 */
#include "plugin/parameters/EffectTypeMapper.h"

#include "plugin/parameters/ValueText.h"

#include "engine/core/Fixed.h"

#include <algorithm>

namespace vk::plugin {

const EffectParam* EffectTypeMapper::find(int index) const
{
    // Rows hold folded indices, so the caller's index is folded before comparing. The first
    // matching row wins, and the returned pointer points into the vector that params_ refers to,
    // which must outlive this mapper.
    const int f = fold(index);
    for (const EffectParam& p : params_)
        if (p.folded == f)
            return &p;
    return nullptr;
}

void EffectTypeMapper::setValue(int index, float value)
{
    const EffectParam* p = find(index);
    if (p == nullptr)
        return;
    switch (p->op) {
    case EffectOp::None:
        break;
    case EffectOp::Word:
        setQ14(p->word, value);
        break;
    case EffectOp::WordPair:
        setQ14(p->word, value);
        setQ14(p->second, value);
        break;
    // The three step operations write alike and differ only in how they read back. With 4 steps
    // and offset 1, step 2 is stored as word 3.
    case EffectOp::Step:
    case EffectOp::StepExact:
    case EffectOp::StepSetOnly:
        setRaw(p->word, static_cast<int16_t>(stepOf(value, p->steps) + p->offset));
        break;
    case EffectOp::Amount:
        setModAmount(p->word, value);
        break;
    case EffectOp::Source:
        selectSource(p->word, value, p->amountSlot);
        break;
    }
}

float EffectTypeMapper::getValue(int index)
{
    const EffectParam* p = find(index);
    if (p == nullptr)
        return -1.0f;
    int16_t w = 0;
    switch (p->op) {
    case EffectOp::None:
    case EffectOp::StepSetOnly:
        return -1.0f;
    case EffectOp::Word:
    case EffectOp::WordPair:
        return getQ14(p->word);
    // Reads give the middle of a step, so rounding cannot tip the value into a neighbour: word 2
    // of 4 steps gives 2.5 / 4 = 0.625. A word past the end counts as the last step, so 7 gives
    // 0.875.
    case EffectOp::Step:
        if (!readRaw(p->word, &w))
            return -1.0f;
        return (static_cast<float>(std::clamp<int>(w, 0, p->steps - 1)) + 0.5f) / static_cast<float>(p->steps);
    // Unlike Step, a word outside the row's range is not clamped but reads as -1. With offset 2
    // and 3 steps, word 4 gives 2.5 / 3 = 0.833 and word 5 gives -1.
    case EffectOp::StepExact:
        if (!readRaw(p->word, &w) || w < p->offset || w >= p->offset + p->steps)
            return -1.0f;
        return (static_cast<float>(w - p->offset) + 0.5f) / static_cast<float>(p->steps);
    case EffectOp::Amount:
        return modAmount(p->word);
    case EffectOp::Source:
        return sourceValue(p->word);
    }
    return -1.0f;
}

void EffectTypeMapper::holdWithinReach(int part)
{
    if (part != modelPart())
        return;
    // StepSetOnly rows are held too, although they never read back. Source rows are left as they
    // are.
    for (const EffectParam& p : params_) {
        switch (p.op) {
        case EffectOp::Word:
            holdRaw(p.word, kQ14ReachLow, kQ14ReachHigh);
            break;
        case EffectOp::WordPair:
            holdRaw(p.word, kQ14ReachLow, kQ14ReachHigh);
            holdRaw(p.second, kQ14ReachLow, kQ14ReachHigh);
            break;
        case EffectOp::Step:
        case EffectOp::StepExact:
        case EffectOp::StepSetOnly:
            holdRaw(p.word, p.offset, p.offset + p.steps - 1);
            break;
        case EffectOp::Amount:
            holdModAmounts(p.word);
            break;
        case EffectOp::None:
        case EffectOp::Source:
            break;
        }
    }
}

juce::String EffectTypeMapper::getName(int index)
{
    const EffectParam* p = find(index);
    return p != nullptr ? juce::String(p->name) : juce::String();
}

bool EffectTypeMapper::hasOwnValueText(int index)
{
    // An index without a row also answers true, which matches the "%.3f" fallback in getValueText.
    const EffectParam* p = find(index);
    return p == nullptr || p->ownText;
}

juce::String EffectTypeMapper::getValueText(int index, float value)
{
    const EffectParam* p = find(index);
    const double v = value;
    // The text comes from the passed value alone, not from the stored word: 0.25 as RateHz gives
    // "1.25 Hz".
    switch (p != nullptr ? p->text : EffectText::Plain) {
    case EffectText::Percent:
        return formatText("%.1f%%", 100.0 * v);
    case EffectText::ChorusDelayMs:
        return formatText("%.1f ms", 3500.0 * v);
    case EffectText::DelayLineMs:
        return formatText("%.0f ms", 4000.0 * v);
    case EffectText::RateHz:
        return formatText("%.2f Hz", 5.0 * v);
    case EffectText::Stages:
        return formatText("%d Stages", stepOf(value, 4) + 1);
    case EffectText::Plain:
        break;
    }
    return formatText("%.3f", v);
}

// ---------------------------------------------------------------------------

EffectTypeSelector::EffectTypeSelector(juce::String typeName)
    : ParameterMapper({}, std::move(typeName))
{}

EffectTypeSelector::~EffectTypeSelector()
{
    // Empty entries are null, which delete accepts. The virtual base destructor lets a subclass
    // mapper be deleted through this pointer.
    for (EffectTypeMapper*& m : mappers_) {
        delete m;
        m = nullptr;
    }
}

void EffectTypeSelector::setValue(int index, float value)
{
    // The type is chosen first, so current() below is already the new type's mapper. The type
    // index is passed on as well and does nothing there unless that type has a row for it.
    if (isTypeSlot(index))
        selectType(index, value);
    if (current() != nullptr)
        current()->setValue(index, value);
}

float EffectTypeSelector::getValue(int index)
{
    if (isTypeSlot(index))
        return readType(index);
    return current() != nullptr ? current()->getValue(index) : -1.0f;
}

void EffectTypeSelector::holdWithinReach(int part)
{
    // Goes through the mappers of all types, not just the current one. A subclass whose types
    // share the same words has to narrow this.
    for (EffectTypeMapper* m : mappers_)
        if (m != nullptr)
            m->holdWithinReach(part);
}

juce::String EffectTypeSelector::getName(int index)
{
    if (isTypeSlot(index))
        return longName_;
    return current() != nullptr ? current()->getName(index) : juce::String();
}

bool EffectTypeSelector::hasOwnValueText(int index)
{
    return current() != nullptr ? current()->hasOwnValueText(index) : ownValueText_;
}

juce::String EffectTypeSelector::getValueText(int index, float value)
{
    return current() != nullptr ? current()->getValueText(index, value) : juce::String();
}

} // namespace vk::plugin
