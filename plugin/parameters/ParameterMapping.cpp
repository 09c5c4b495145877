#include "plugin/parameters/ParameterMapping.h"

#include "engine/program/DefaultPatch.h"
#include "engine/program/KernelProgram.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>
#include <vector>

namespace vk::plugin {

using LockGuard = std::lock_guard<std::recursive_mutex>;

ParameterMapping::ParameterMapping(SoftwareKernelProgram& program, MapperManagerListener* listener)
    : program_(&program),
      listener_(listener),
      lock_(program.modelLock())
{}

// No lock here: the program model (and with it a lock of its own) may be
// gone already, and nothing else uses the table any more.
ParameterMapping::~ParameterMapping()
{
    for (ParameterMapper*& slot : mappers_) {
        ParameterMapper* m = slot;
        slot = nullptr;
        ParameterMapper::release(m);
    }
}

void ParameterMapping::setMapper(int index, ParameterMapper* mapper)
{
    if (!isParameterSlot(index))
        return;
    LockGuard guard(lock_);
    if (mapper != nullptr)
        mapper->addReference();
    ParameterMapper* old = mappers_[static_cast<size_t>(index)];
    mappers_[static_cast<size_t>(index)] = mapper;
    ParameterMapper::release(old);
}

ParameterMapper* ParameterMapping::mapperAt(int index) const
{
    return isParameterSlot(index) ? mappers_[static_cast<size_t>(index)] : nullptr;
}

void ParameterMapping::setValue(int index, float value)
{
    if (!isParameterSlot(index) || !std::isfinite(value))
        return;
    value = std::clamp(value, -1.0f, 1.0f);
    LockGuard guard(lock_);
    if (ParameterMapper* m = mappers_[static_cast<size_t>(index)])
        m->setValue(index, value);
    values_[static_cast<size_t>(index)].store(value, std::memory_order_release);
}

float ParameterMapping::getValue(int index)
{
    if (!isParameterSlot(index))
        return 0.0f;
    LockGuard guard(lock_);
    std::atomic<float>& cached = values_[static_cast<size_t>(index)];
    if (ParameterMapper* m = mappers_[static_cast<size_t>(index)]) {
        const float r = m->getValue(index);
        if (r >= 0.0f)
            cached.store(r, std::memory_order_release);
        if (r != -1.0f)
            return r;
    }
    return cached.load(std::memory_order_relaxed);
}

float ParameterMapping::cachedValue(int index) const
{
    if (!isParameterSlot(index))
        return 0.0f;
    return values_[static_cast<size_t>(index)].load(std::memory_order_acquire);
}

void ParameterMapping::storeCachedValue(int index, float value)
{
    if (!isParameterSlot(index))
        return;
    LockGuard guard(lock_);
    values_[static_cast<size_t>(index)].store(value, std::memory_order_release);
}

void ParameterMapping::applyCachedValue(int index)
{
    if (!isParameterSlot(index))
        return;
    LockGuard guard(lock_);
    if (ParameterMapper* m = mappers_[static_cast<size_t>(index)])
        m->setValue(index, values_[static_cast<size_t>(index)].load(std::memory_order_relaxed));
}

void ParameterMapping::notifyValueChanged(int index, float value)
{
    if (!isParameterSlot(index))
        return;
    LockGuard guard(lock_);
    if (value >= 0.0f)
        values_[static_cast<size_t>(index)].store(value, std::memory_order_release);
    if (listener_ != nullptr)
        listener_->parameterValueChanged(index, value);
}

juce::String ParameterMapping::getShortName(int index)
{
    LockGuard guard(lock_);
    ParameterMapper* m = mapperAt(index);
    return m != nullptr ? m->getShortName(index) : juce::String();
}

juce::String ParameterMapping::getLongName(int index)
{
    LockGuard guard(lock_);
    ParameterMapper* m = mapperAt(index);
    return m != nullptr ? m->getName(index) : juce::String();
}

juce::String ParameterMapping::getValueText(int index)
{
    LockGuard guard(lock_);
    ParameterMapper* m = mapperAt(index);
    return m != nullptr ? m->getValueText(index, values_[static_cast<size_t>(index)].load(std::memory_order_relaxed))
                        : juce::String();
}

juce::String ParameterMapping::valueTextWithoutLock(int index, float value) const
{
    ParameterMapper* m = mapperAt(index);
    return m != nullptr ? m->getValueText(index, value) : juce::String();
}

bool ParameterMapping::hasOwnValueText(int index)
{
    LockGuard guard(lock_);
    ParameterMapper* m = mapperAt(index);
    return m != nullptr && m->hasOwnValueText(index);
}

bool ParameterMapping::isMapperBoundTo(int index, int moduleSlot, int word)
{
    LockGuard guard(lock_);
    ParameterMapper* m = mapperAt(index);
    if (m == nullptr)
        return false;
    if (const auto* d = dynamic_cast<const ParameterMapperDiscrete*>(m))
        return d->moduleSlot() == moduleSlot && d->parameterWord() == word;
    if (const auto* n = dynamic_cast<const ParameterMapperNormal*>(m))
        return n->moduleSlot() == moduleSlot && n->parameterWord() == word;
    return true;
}

namespace {

// Words that no control writes, in the voice and part modules of a layer
// and in the patch's own modules: a restored word is held at the default
// patch's, which every sound the editor makes keeps (a damaged state with
// the amplifier's gain word raised played four times as loud as its patch).
// The effect slots and the patch effects hold their own type's words, the
// connections their amounts. A control that comes to write one of these
// words takes its row out (the test that sweeps every control says which).
struct UnwrittenWords {
    int slot;
    int first;
    int last;
};
constexpr UnwrittenWords kUnwrittenLayerWords[] = {
    {kSlotNoteGate, 3, 5},
    {kSlotKeyboard, 3, 19},
    {kSlotKeyboard, 21, 30},
    {kSlotOsc1, 3, 6},
    {kSlotOsc1, 9, 11}, // oscillator 1 has no fine or coarse tune and no sync
    {kSlotOsc1, 13, 19}, // nor a low-frequency switch
    {kSlotOsc2, 3, 7},
    {kSlotOsc2, 13, 16},
    {kSlotOsc2, 18, 19},
    {kSlotFilter1, 3, 6},
    {kSlotFilter1, 8, 17},
    {kSlotFilter2, 3, 6},
    {kSlotFilter2, 9, 10},
    {kSlotFilter2, 12, 17},
    {kSlotEnv1, 3, 7},
    {kSlotEnv1, 9, 9},
    {kSlotEnv1, 12, 14},
    {kSlotEnv1, 16, 21},
    {kSlotEnv2, 3, 7},
    {kSlotEnv2, 9, 9},
    {kSlotEnv2, 12, 14},
    {kSlotEnv2, 16, 20},
    {kSlotAmp, 3, 10}, // the amplifier's gain among them
    {kSlotMixer, 3, 6},
    {kSlotMixer, 9, 11},
    {kSlotPartGate1, 3, 5},
    {kSlotPartGate2, 3, 4},
    {kSlotPartGate3, 3, 4},
    {kSlotLfo, 3, 7},
    {kSlotLfo, 9, 10},
    {kSlotLfo, 12, 15},
    {kSlotLfo, 17, 18},
    {kSlotStepSequencer, 3, 8},
    {kSlotStepSequencer, 11, 11},
    {kSlotStepSequencer, 16, 18},
    {kSlotStepSequencer, 151, 416}, // steps beyond the editor's
    {kSlotGalaxy, 3, 7},
    {kSlotGalaxy, 14, 19},
    {kSlotNoise, 3, 12},
    {kSlotNoise, 14, 16},
    {kSlotPartSettings, 4, 14},
    {kSlotPartSettings, 16, 16},
    {kSlotPartSettings, 18, 23},
    {kSlotModEnv1, 3, 6},
    {kSlotModEnv1, 8, 11},
    {kSlotModEnv2, 3, 6},
    {kSlotModEnv2, 8, 11},
};
constexpr UnwrittenWords kUnwrittenPatchWords[] = {
    // clang-format off
    {kSlotTransportGate, 3, 5},
    {kSlotPartRouter, 3, 14},
    {kSlotPartRouter, 16, 25},
    {kSlotPartRouter, 27, 46},
    {kSlotOutputStage, 3, 6},
    {kSlotOutputStage, 8, 10},
    {kSlotOutputStage, 12, 27},
    {kSlotArpeggiator, 3, 6},
    {kSlotArpeggiator, 9, 9},
    {kSlotArpeggiator, 12, 12},
    // clang-format on
};

// The default patch's block of `slot` (a layer's or the patch's own).
void defaultBlock(int part, int slot, uint16_t* block)
{
    if (part == 0) {
        defaultpatch::buildGlobalDefaultBlock(slot, block);
        return;
    }
    defaultpatch::buildTypeDefaultBlock(slot, 0, block);
    defaultpatch::applyDefaultLayerWords(slot, block);
}

} // namespace

void ParameterMapping::holdWithinReach(int part)
{
    LockGuard guard(lock_);
    // Slots that share a mapper hold it once.
    std::vector<ParameterMapper*> held;
    held.reserve(mappers_.size());
    for (ParameterMapper* m : mappers_)
        if (m != nullptr && std::find(held.begin(), held.end(), m) == held.end()) {
            held.push_back(m);
            m->holdWithinReach(part);
        }
    if (program_ == nullptr)
        return;
    const std::span<const UnwrittenWords> rows
        = part == 0 ? std::span<const UnwrittenWords>(kUnwrittenPatchWords) : kUnwrittenLayerWords;
    uint16_t block[std::max(defaultpatch::kPartBlockWords, defaultpatch::kGlobalBlockMaxWords)] = {};
    int blockSlot = -1;
    for (const UnwrittenWords& u : rows) {
        if (u.slot != blockSlot) {
            std::fill(std::begin(block), std::end(block), 0);
            defaultBlock(part, u.slot, block);
            blockSlot = u.slot;
        }
        for (int word = u.first; word <= u.last; ++word) {
            const int v = static_cast<int16_t>(block[word]);
            holdModuleWord(*program_, part, u.slot, word, v, v);
        }
    }
}

} // namespace vk::plugin
