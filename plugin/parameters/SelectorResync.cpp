#include "SelectorResync.h"

#include "OscillatorMappers.h"
#include "ParameterMapping.h"

#include <mutex>

namespace vk::plugin {

void resyncSelectors(ParameterMapping& table)
{
    std::lock_guard<std::recursive_mutex> guard(table.lock());
    for (int slot : {213, 224})
        if (auto* wave = dynamic_cast<Vco1WaveMapper*>(table.mapperAt(slot)))
            wave->rememberWave(table.cachedValue(slot));
    // The mappers' own read-backs: the table's cache is left alone.
    for (int slot : {249, 344, 610, 705, 979, 994, 217, 228, 15, 107})
        if (ParameterMapper* m = table.mapperAt(slot))
            m->getValue(slot);
}

} // namespace vk::plugin
