/*
 * Connects the two patch effects to the wrapper blocks in part 0 of the kernel program.
 * FxSelectorMapper builds one FxMapper per effect kind, picks among them by the kind set in the
 * program, and tells the parameter table when a change of kind alters what the other controls
 * read. FxMapper carries out the reads and writes of its rows by shifting each word past the
 * wrapper's own words. The kind must be set in the program before the other controls are
 * refreshed, since their values are read from the block.
 */
#include "plugin/parameters/FxMappers.h"

#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterMapping.h"
#include "plugin/parameters/ValueText.h"
#include "plugin/parameters/effects/EffectDescriptions.h"

#include "engine/core/Fixed.h"
#include "engine/core/Topology.h"
#include "engine/modules/GlobalModules.h"
#include "engine/program/DefaultPatch.h"
#include "engine/program/KernelProgram.h"

#include <algorithm>

namespace vk::plugin {
namespace {

// Codes of the folded indices in the short names.
const char* shortCode(int f)
{
    static const char* const values[11] = {"DW", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "Out"};
    static const char* const extended[14] = {"Dbp",   "Don1", "Don2",  "Dsync", "Dlink", "Ddisp", "Fbp",
                                             "Fsync", "Pbp",  "Pshp1", "Pshp2", "Plink", "Psync", "Rbp"};
    if (f >= kPatchEffectFirst && f < kPatchEffectFirst + kPatchEffectSize)
        return values[f - kPatchEffectFirst];
    // The type index itself lies between the two ranges tested and has no code, so getShortName
    // prints its number instead: folded 979 becomes "FX1979" for the first effect.
    if (f > kPatchEffectType && f < kPatchEffectExtendedFirst + kPatchEffectExtendedSize)
        return extended[f - kPatchEffectType - 1];
    return nullptr;
}

} // namespace

FxMapper::FxMapper(ParameterMapping& table, VektariKernelProgram& program, int effect,
                   const std::vector<EffectParam>& params)
    : EffectTypeMapper(params),
      table_(table),
      program_(program),
      effect_(effect)
{}

int FxMapper::wrapperSlot() const
{
    return kSlotPatchEffect1 + effect_;
}

int FxMapper::fold(int index) const
{
    return foldPatchEffectIndex(index);
}

void FxMapper::setRaw(int word, int16_t raw)
{
    // The row's word number and its place in the block are passed separately: word 3 sits at block
    // position 13.
    program_.setModuleWord(0, wrapperSlot(), word, raw, word + kWrappedBlockFirstWord);
}

bool FxMapper::readRaw(int word, int16_t* out) const
{
    int length = 0;
    const uint16_t* b = program_.getModuleBlock(0, wrapperSlot(), &length);
    // The block's length is checked on each read, so a row naming a word beyond the block reads as
    // missing rather than running past its end.
    const int at = word + kWrappedBlockFirstWord;
    if (b == nullptr || at < 0 || at >= length)
        return false;
    *out = static_cast<int16_t>(b[at]);
    return true;
}

void FxMapper::holdRaw(int word, int low, int high)
{
    // Choosing the kind (the wrapper's kind, whose mapper this is) writes
    // its default words, which the host reaches that way: the stereo
    // delay's link word defaults to 0x2000, which the delay reads as on.
    const int at = word + kWrappedBlockFirstWord;
    // The default can only widen the range, never narrow it. A range of 0 .. 1 with a default of
    // 0x2000 becomes 0 .. 8192, so holding the words leaves a freshly chosen kind's default
    // unchanged.
    const int kind = program_.getMultiEffectType(effect_);
    uint16_t defaults[defaultpatch::kGlobalBlockMaxWords] = {};
    if (at >= 0 && at < defaultpatch::globalBlockLength(wrapperSlot())
        && defaultpatch::buildEffectWrapperBlock(defaults, effect_, kind) == 0) {
        defaultpatch::applyEffectKindDefaults(defaults, kind);
        const int d = static_cast<int16_t>(defaults[at]);
        low = std::min(low, d);
        high = std::max(high, d);
    }
    holdModuleWord(program_, 0, wrapperSlot(), word, low, high, at);
}

void FxMapper::setQ14(int word, float value)
{
    setRaw(word, toQ14Word(value));
}

float FxMapper::getQ14(int word) const
{
    int16_t w = 0;
    return readRaw(word, &w) ? q14ToFloat(w) : -1.0f;
}

// ---------------------------------------------------------------------------

FxSelectorMapper::FxSelectorMapper(ParameterMapping& table, VektariKernelProgram& program, int effect)
    : EffectTypeSelector({}),
      table_(table),
      program_(program),
      effect_(effect & 1)
{
    // "No Effect" has no rows; every other kind's come from its description.
    static const std::vector<EffectParam> none;
    // Each FxMapper keeps a reference to its row list, not a copy. That is why the empty list
    // above is static, and why a description's rows must live as long as the mappers.
    for (int t = 0; t < kTypeCount; ++t) {
        const EffectDescription* d = findEffectDescription(EffectFamily::Patch, t);
        mappers_[t] = new FxMapper(table, program, effect_, d != nullptr ? d->params : none);
    }
}

bool FxSelectorMapper::isTypeSlot(int index) const
{
    return foldPatchEffectIndex(index) == kPatchEffectType;
}

void FxSelectorMapper::selectType(int, float value)
{
    // The order matters: the table reads below come back through this selector, so currentType_
    // must already name the new mapper and the program must already hold the new kind's words. A
    // value of 0.5 selects int(2.5) = 2.
    currentType_ = stepOf(value, kTypeCount);
    program_.setMultiEffectType(effect_, currentType_);
    // The new kind's default words: every other slot of the effect reads
    // them back (or keeps its cache) and tells the listener.
    auto refresh = [this](int first, int last, int stride) {
        for (int i = first; i <= last; ++i) {
            const int j = i + stride * effect_;
            table_.notifyValueChanged(j, table_.getValue(j));
        }
    };
    // The stride moves the first effect's indices to the second's: 189 .. 199 become 200 .. 210.
    // The extended range starts one past the type index, so the type control is not notified from
    // within its own set.
    refresh(kPatchEffectFirst, kPatchEffectFirst + kPatchEffectSize - 1, kPatchEffectSize);
    refresh(kPatchEffectType + 1, kPatchEffectType + kPatchEffectExtendedSize - 1, kPatchEffectExtendedSize);
}

float FxSelectorMapper::readType(int)
{
    // Reading the type also brings currentType_ in line with the program, after which forwarded
    // calls reach the right mapper. Kind 2 reads as 2 / 5 + 0.1 = 0.5, the middle of its step, and
    // setting 0.5 selects kind 2 again.
    currentType_ = std::clamp(program_.getMultiEffectType(effect_), 0, kTypeCount - 1);
    return static_cast<float>(currentType_) / 5.0f + 0.1f;
}

void FxSelectorMapper::holdWithinReach(int part)
{
    // Asks the program for the kind instead of using currentType_, which may lag behind until the
    // type is next read. Applying another kind's ranges would change words that mean something
    // else here.
    const int kind = std::clamp(program_.getMultiEffectType(effect_), 0, kTypeCount - 1);
    if (mappers_[kind] != nullptr)
        mappers_[kind]->holdWithinReach(part);
}

juce::String FxSelectorMapper::getShortName(int index)
{
    const int f = foldPatchEffectIndex(index);
    const juce::String name = effect_ == 0 ? "FX1" : "FX2";
    if (const char* code = shortCode(f))
        return name + code;
    return name + formatText("%3d", f);
}

} // namespace vk::plugin
