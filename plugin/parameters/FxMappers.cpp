#include "FxMappers.h"

#include "ParameterIndex.h"
#include "ParameterMapping.h"
#include "ValueText.h"

#include "core/Fixed.h"
#include "core/Topology.h"
#include "program/KernelProgram.h"

#include <algorithm>

namespace vk::plugin {
namespace {

constexpr int kTypeSelector = kPatchEffectExtendedFirst; // 979
// The wrapped effect's word w sits at position w + 10 of the wrapper block.
constexpr int kWrappedWordOffset = 10;

using Op = FxOp;
using Text = FxText;

FxParam word(int f, int w, const char* name, bool own = true, Text text = Text::Plain)
{
    return {f, Op::Word, w, 0, name, own, text};
}
FxParam step(int f, int w, int n, const char* name) { return {f, Op::Step, w, n, name, false}; }

const std::vector<FxParam>& bypassParams()
{
    static const std::vector<FxParam> params;
    return params;
}

const std::vector<FxParam>& chorusParams()
{
    static const std::vector<FxParam> params = {
        word(189, 17, "Chorus Dry/Wet", true, Text::Percent),
        word(190, 10, "Chorus Depth"),
        word(191, 9, "Chorus Rate", false),
        word(192, 8, "Chorus Delay Time", false),
        word(193, 12, "Chorus Feedback"),
        word(194, 13, "Chorus Spread"),
        word(199, 18, "Chorus Output", false),
        step(986, 19, 2, "Chorus Bypass"),
        step(987, 16, 2, "Chorus Midi Sync"),
    };
    return params;
}

const std::vector<FxParam>& delayParams()
{
    static const std::vector<FxParam> params = {
        word(189, 17, "Delay Dry/Wet", true, Text::Percent),
        word(190, 7, "Delay Time 1", false, Text::DelayMs),
        word(191, 9, "Delay Feedback 1"),
        word(192, 11, "Delay Cross Feedback 1"),
        word(193, 8, "Delay Time 2", false, Text::DelayMs),
        word(194, 10, "Delay Feedback 2"),
        word(195, 12, "Delay Cross Feedback 2"),
        word(196, 14, "Delay Damping", false),
        {197, Op::None, 0, 0, "Delay ?? "},
        word(199, 19, "Delay Output", false),
        step(980, 20, 2, "Delay Bypass"),
        step(983, 18, 2, "Delay Sync"),
        {984, Op::StepSetOnly, 16, 2, ""},
    };
    return params;
}

const std::vector<FxParam>& reverbParams()
{
    static const std::vector<FxParam> params = {
        word(189, 13, "Reverb Dry/Wet", true, Text::Percent),
        {190, Op::WordPair, 7, 8, "Reverb Size"},
        {191, Op::WordPair, 9, 10, "Reverb High Damping", false},
        word(192, 12, "Reverb Pre-Delay", false),
        word(193, 11, "Reverb Low Damping", false),
        word(199, 15, "Reverb Output", false),
        step(993, 16, 2, "Reverb Bypass"),
    };
    return params;
}

const std::vector<FxParam>& phaserParams()
{
    static const std::vector<FxParam> params = {
        word(189, 25, "Phaser Dry/Wet", true, Text::Percent),
        word(190, 12, "Phaser Rate 1", false),
        word(191, 10, "Phaser Depth 1"),
        word(192, 8, "Phaser Feedback 1"),
        word(193, 17, "Phaser Rate 2", false),
        word(194, 15, "Phaser Depth 2"),
        word(195, 13, "Phaser Feedback 2"),
        word(199, 28, "Phaser Output", false),
        step(988, 29, 2, "Phaser "),
        step(989, 11, 4, "Phaser "),
        step(990, 16, 4, "Phaser "),
        step(991, 22, 2, "Phaser Link"),
        step(992, 20, 2, "Phaser Midi Sync"),
    };
    return params;
}

// Codes of the folded indices in the short names.
const char* shortCode(int f)
{
    static const char* const values[11] = {"DW", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "Out"};
    static const char* const extended[14] = {"Dbp",   "Don1", "Don2",  "Dsync", "Dlink", "Ddisp", "Fbp",
                                             "Fsync", "Pbp",  "Pshp1", "Pshp2", "Plink", "Psync", "Rbp"};
    if (f >= kPatchEffectFirst && f < kPatchEffectFirst + kPatchEffectSize)
        return values[f - kPatchEffectFirst];
    if (f > kTypeSelector && f < kPatchEffectExtendedFirst + kPatchEffectExtendedSize)
        return extended[f - kTypeSelector - 1];
    return nullptr;
}

} // namespace

FxMapper::FxMapper(ParameterMapping& table, VektariKernelProgram& program, int effect,
                   const std::vector<FxParam>& params)
    : table_(table), program_(program), effect_(effect), params_(params)
{
}

const FxParam* FxMapper::find(int index) const
{
    const int f = foldPatchEffectIndex(index);
    for (const FxParam& p : params_)
        if (p.folded == f)
            return &p;
    return nullptr;
}

int FxMapper::wrapperSlot() const { return kSlotPatchEffect1 + effect_; }

void FxMapper::setWord(int word, int16_t raw)
{
    program_.setModuleWord(0, wrapperSlot(), word, raw, word + kWrappedWordOffset);
}

bool FxMapper::readWord(int word, int16_t* out) const
{
    int length = 0;
    const uint16_t* b = program_.getModuleBlock(0, wrapperSlot(), &length);
    const int at = word + kWrappedWordOffset;
    if (b == nullptr || at < 0 || at >= length)
        return false;
    *out = static_cast<int16_t>(b[at]);
    return true;
}

void FxMapper::setValue(int index, float value)
{
    const FxParam* p = find(index);
    if (p == nullptr)
        return;
    switch (p->op) {
    case Op::None: break;
    case Op::Word: setWord(p->word, toQ14Word(value)); break;
    case Op::WordPair:
        setWord(p->word, toQ14Word(value));
        setWord(p->second, toQ14Word(value));
        break;
    case Op::Step: setWord(p->word, static_cast<int16_t>(stepOf(value, p->second))); break;
    case Op::StepSetOnly: setWord(p->word, static_cast<int16_t>(stepOf(value, p->second))); break;
    }
}

float FxMapper::getValue(int index)
{
    const FxParam* p = find(index);
    int16_t w = 0;
    if (p == nullptr || p->op == Op::None || p->op == Op::StepSetOnly || !readWord(p->word, &w))
        return -1.0f;
    if (p->op == Op::Step)
        return (static_cast<float>(std::clamp<int>(w, 0, p->second - 1)) + 0.5f) / static_cast<float>(p->second);
    return q14ToFloat(w);
}

juce::String FxMapper::getName(int index)
{
    const FxParam* p = find(index);
    return p != nullptr ? juce::String(p->name) : juce::String();
}

bool FxMapper::hasOwnValueText(int index)
{
    const FxParam* p = find(index);
    return p == nullptr || p->ownText;
}

juce::String FxMapper::getValueText(int index, float value)
{
    const FxParam* p = find(index);
    switch (p != nullptr ? p->text : Text::Plain) {
    case Text::Percent: return formatText("%.1f%%", 100.0 * static_cast<double>(value));
    case Text::DelayMs: return formatText("%.0f ms", 4000.0 * static_cast<double>(value));
    case Text::Plain: break;
    }
    return formatText("%.3f", static_cast<double>(value));
}

FxBypassMapper::FxBypassMapper(ParameterMapping& table, VektariKernelProgram& program, int effect)
    : FxMapper(table, program, effect, bypassParams())
{
}
FxChorusMapper::FxChorusMapper(ParameterMapping& table, VektariKernelProgram& program, int effect)
    : FxMapper(table, program, effect, chorusParams())
{
}
FxDelayMapper::FxDelayMapper(ParameterMapping& table, VektariKernelProgram& program, int effect)
    : FxMapper(table, program, effect, delayParams())
{
}
FxReverbMapper::FxReverbMapper(ParameterMapping& table, VektariKernelProgram& program, int effect)
    : FxMapper(table, program, effect, reverbParams())
{
}
FxPhaserMapper::FxPhaserMapper(ParameterMapping& table, VektariKernelProgram& program, int effect)
    : FxMapper(table, program, effect, phaserParams())
{
}

// ---------------------------------------------------------------------------

FxSelectorMapper::FxSelectorMapper(ParameterMapping& table, VektariKernelProgram& program, int effect)
    : table_(table), program_(program), effect_(effect & 1)
{
    mappers_[0] = new FxBypassMapper(table, program, effect_);
    mappers_[1] = new FxChorusMapper(table, program, effect_);
    mappers_[2] = new FxDelayMapper(table, program, effect_);
    mappers_[3] = new FxReverbMapper(table, program, effect_);
    mappers_[4] = new FxPhaserMapper(table, program, effect_);
}

FxSelectorMapper::~FxSelectorMapper()
{
    for (FxMapper*& m : mappers_) {
        delete m;
        m = nullptr;
    }
}

void FxSelectorMapper::setValue(int index, float value)
{
    if (foldPatchEffectIndex(index) == kTypeSelector) {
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
        refresh(kPatchEffectFirst, kPatchEffectFirst + kPatchEffectSize - 1, kPatchEffectSize);
        refresh(kTypeSelector + 1, kTypeSelector + kPatchEffectExtendedSize - 1, kPatchEffectExtendedSize);
    }
    mappers_[currentType_]->setValue(index, value);
}

float FxSelectorMapper::getValue(int index)
{
    if (foldPatchEffectIndex(index) == kTypeSelector) {
        currentType_ = std::clamp(program_.getMultiEffectType(effect_), 0, kTypeCount - 1);
        return static_cast<float>(currentType_) / 5.0f + 0.1f;
    }
    return mappers_[currentType_]->getValue(index);
}

juce::String FxSelectorMapper::getShortName(int index)
{
    const int f = foldPatchEffectIndex(index);
    const juce::String name = effect_ == 0 ? "FX1" : "FX2";
    if (const char* code = shortCode(f))
        return name + code;
    return name + formatText("%3d", f);
}

juce::String FxSelectorMapper::getName(int index) { return mappers_[currentType_]->getName(index); }

bool FxSelectorMapper::hasOwnValueText(int index) { return mappers_[currentType_]->hasOwnValueText(index); }

juce::String FxSelectorMapper::getValueText(int index, float value)
{
    return mappers_[currentType_]->getValueText(index, value);
}

} // namespace vk::plugin
