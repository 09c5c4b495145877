/*
 * Brings selector mappers back in line with a program model that changed without them: the
 * oscillator 1 wave mappers are handed their cached value, and the other selectors are asked to
 * read themselves back.
 */
#include "plugin/parameters/SelectorResync.h"

#include "plugin/parameters/OscillatorMappers.h"
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterMapping.h"

#include <mutex>

namespace vk::plugin {

void resyncSelectors(ParameterMapping& table)
{
    // Held for the whole pass so the mappers and cached values belong together. The mutex is
    // recursive, so a caller that already holds it, as the VektariParameters constructor does, can
    // call this.
    std::lock_guard<std::recursive_mutex> guard(table.lock());
    for (int layer = 0; layer < 2; ++layer) {
        const int slot = layerParameterIndex(kParamOsc1Wave, layer);
        if (auto* wave = dynamic_cast<Vco1WaveMapper*>(table.mapperAt(slot)))
            wave->rememberWave(table.cachedValue(slot));
    }
    // The mappers' own read-backs: the table's cache is left alone.
    auto readBack = [&table](int slot) {
        // getValue is called for its side effect on the mapper, so its result is dropped; an empty
        // slot is skipped.
        if (ParameterMapper* m = table.mapperAt(slot))
            m->getValue(slot);
    };
    for (int layer = 0; layer < 2; ++layer)
        for (int effect = 0; effect < 2; ++effect)
            readBack(layerParameterIndex(kEffectType + kEffectSlotExtendedSize * effect, layer));
    for (int effect = 0; effect < 2; ++effect)
        readBack(kPatchEffectType + kPatchEffectExtendedSize * effect);
    for (int layer = 0; layer < 2; ++layer)
        readBack(layerParameterIndex(kParamOscPwmMode, layer));
    for (int layer = 0; layer < 2; ++layer)
        readBack(layerParameterIndex(kParamLpfEnvSource, layer));
}

} // namespace vk::plugin
