#include "plugin/parameters/FxMappers.h"

#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterMapping.h"
#include "plugin/parameters/ValueText.h"

#include "engine/core/Fixed.h"
#include "engine/core/Topology.h"
#include "engine/modules/Chorus.h"
#include "engine/modules/GlobalModules.h"
#include "engine/modules/Reverb.h"
#include "engine/modules/StereoDelay.h"
#include "engine/modules/StereoPhaser.h"
#include "engine/program/DefaultPatch.h"
#include "engine/program/KernelProgram.h"

#include <algorithm>

namespace vk::plugin {
namespace {

// The tables name the wrapped module's own words; word w of it sits at word
// w + kWrappedBlockFirstWord of the wrapper's block.

using Text = EffectText;
using namespace effect_rows;

const std::vector<EffectParam>& bypassParams()
{
    static const std::vector<EffectParam> params;
    return params;
}

const std::vector<EffectParam>& chorusParams()
{
    static const std::vector<EffectParam> params = {
        word(189, kChorusMix, "Chorus Dry/Wet", true, Text::Percent),
        word(190, kChorusDepth, "Chorus Depth"),
        word(191, kChorusRate, "Chorus Rate", false),
        word(192, kChorusDelay, "Chorus Delay Time", false),
        word(193, kChorusFeedback, "Chorus Feedback"),
        word(194, kChorusSpread, "Chorus Spread"),
        word(199, kChorusGain, "Chorus Output", false),
        step(986, kChorusBypass, 2, "Chorus Bypass"),
        step(987, kChorusSync, 2, "Chorus Midi Sync"),
    };
    return params;
}

const std::vector<EffectParam>& delayParams()
{
    static const std::vector<EffectParam> params = {
        word(189, kStereoDelayMix, "Delay Dry/Wet", true, Text::Percent),
        word(190, kStereoDelayTime1, "Delay Time 1", false, Text::DelayLineMs),
        word(191, kStereoDelayFeedback1, "Delay Feedback 1"),
        word(192, kStereoDelayCross1, "Delay Cross Feedback 1"),
        word(193, kStereoDelayTime2, "Delay Time 2", false, Text::DelayLineMs),
        word(194, kStereoDelayFeedback2, "Delay Feedback 2"),
        word(195, kStereoDelayCross2, "Delay Cross Feedback 2"),
        word(196, kStereoDelayCutoff, "Delay Damping", false),
        nameOnly(197, "Delay ?? "),
        word(199, kStereoDelayGain, "Delay Output", false),
        step(980, kStereoDelayBypass, 2, "Delay Bypass"),
        step(983, kStereoDelaySync, 2, "Delay Sync"),
        {984, EffectOp::StepSetOnly, kStereoDelayLink, 2, 0, 0, ""},
    };
    return params;
}

const std::vector<EffectParam>& reverbParams()
{
    static const std::vector<EffectParam> params = {
        word(189, kReverbMix, "Reverb Dry/Wet", true, Text::Percent),
        wordPair(190, kReverbSize, kReverbSizeCopy, "Reverb Size"),
        wordPair(191, kReverbHighDamping, kReverbHighDampingCopy, "Reverb High Damping", false),
        word(192, kReverbPreDelay, "Reverb Pre-Delay", false),
        word(193, kReverbLowDamping, "Reverb Low Damping", false),
        word(199, kReverbGain, "Reverb Output", false),
        step(993, kReverbBypass, 2, "Reverb Bypass"),
    };
    return params;
}

const std::vector<EffectParam>& phaserParams()
{
    static const std::vector<EffectParam> params = {
        word(189, kStereoPhaserMix, "Phaser Dry/Wet", true, Text::Percent),
        word(190, kStereoPhaserRate1, "Phaser Rate 1", false),
        word(191, kStereoPhaserDepth1, "Phaser Depth 1"),
        word(192, kStereoPhaserFeedback1, "Phaser Feedback 1"),
        word(193, kStereoPhaserRate2, "Phaser Rate 2", false),
        word(194, kStereoPhaserDepth2, "Phaser Depth 2"),
        word(195, kStereoPhaserFeedback2, "Phaser Feedback 2"),
        word(199, kStereoPhaserGain, "Phaser Output", false),
        step(988, kStereoPhaserBypass, 2, "Phaser "),
        step(989, kStereoPhaserShape1, 4, "Phaser "),
        step(990, kStereoPhaserShape2, 4, "Phaser "),
        step(991, kStereoPhaserSpareSwitch22, 2, "Phaser Link"),
        step(992, kStereoPhaserSync, 2, "Phaser Midi Sync"),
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
    program_.setModuleWord(0, wrapperSlot(), word, raw, word + kWrappedBlockFirstWord);
}

bool FxMapper::readRaw(int word, int16_t* out) const
{
    int length = 0;
    const uint16_t* b = program_.getModuleBlock(0, wrapperSlot(), &length);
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

FxBypassMapper::FxBypassMapper(ParameterMapping& table, VektariKernelProgram& program, int effect)
    : FxMapper(table, program, effect, bypassParams())
{}
FxChorusMapper::FxChorusMapper(ParameterMapping& table, VektariKernelProgram& program, int effect)
    : FxMapper(table, program, effect, chorusParams())
{}
FxDelayMapper::FxDelayMapper(ParameterMapping& table, VektariKernelProgram& program, int effect)
    : FxMapper(table, program, effect, delayParams())
{}
FxReverbMapper::FxReverbMapper(ParameterMapping& table, VektariKernelProgram& program, int effect)
    : FxMapper(table, program, effect, reverbParams())
{}
FxPhaserMapper::FxPhaserMapper(ParameterMapping& table, VektariKernelProgram& program, int effect)
    : FxMapper(table, program, effect, phaserParams())
{}

// ---------------------------------------------------------------------------

FxSelectorMapper::FxSelectorMapper(ParameterMapping& table, VektariKernelProgram& program, int effect)
    : EffectTypeSelector({}),
      table_(table),
      program_(program),
      effect_(effect & 1)
{
    mappers_[0] = new FxBypassMapper(table, program, effect_);
    mappers_[1] = new FxChorusMapper(table, program, effect_);
    mappers_[2] = new FxDelayMapper(table, program, effect_);
    mappers_[3] = new FxReverbMapper(table, program, effect_);
    mappers_[4] = new FxPhaserMapper(table, program, effect_);
}

bool FxSelectorMapper::isTypeSlot(int index) const
{
    return foldPatchEffectIndex(index) == kPatchEffectType;
}

void FxSelectorMapper::selectType(int, float value)
{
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
    refresh(kPatchEffectType + 1, kPatchEffectType + kPatchEffectExtendedSize - 1, kPatchEffectExtendedSize);
}

float FxSelectorMapper::readType(int)
{
    currentType_ = std::clamp(program_.getMultiEffectType(effect_), 0, kTypeCount - 1);
    return static_cast<float>(currentType_) / 5.0f + 0.1f;
}

void FxSelectorMapper::holdWithinReach(int part)
{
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
