#include "plugin/parameters/ParameterMapping.h"

#include "engine/modules/Vco.h"
#include "engine/program/DefaultPatch.h"
#include "engine/program/KernelProgram.h"

#include <algorithm>
#include <cmath>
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

// A layer's words that no control writes: a restored word is held at the
// default layer's, which every sound the editor makes keeps.
struct UnwrittenWord {
    int slot;
    int word;
};
constexpr UnwrittenWord kUnwrittenLayerWords[] = {
    {kSlotOsc1, kVcoLowFrequency}, // only oscillator 2 has a low-frequency switch
};

int defaultLayerWord(int slot, int word)
{
    uint16_t block[defaultpatch::kPartBlockWords] = {};
    defaultpatch::buildTypeDefaultBlock(slot, 0, block);
    defaultpatch::applyDefaultLayerWords(slot, block);
    return static_cast<int16_t>(block[word]);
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
    if (part == 0 || program_ == nullptr)
        return;
    for (const UnwrittenWord& u : kUnwrittenLayerWords)
        if (u.word < defaultpatch::partBlockLength(u.slot)) {
            const int v = defaultLayerWord(u.slot, u.word);
            holdModuleWord(*program_, part, u.slot, u.word, v, v);
        }
}

} // namespace vk::plugin
