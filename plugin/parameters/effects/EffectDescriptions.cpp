/*
 * Gathers the per-type descriptions into one list of pointers and finds a description in it by
 * family and type.
 */
#include "plugin/parameters/effects/EffectDescriptions.h"

namespace vk::plugin {

const std::vector<const EffectDescription*>& effectDescriptions()
{
    // Only addresses are stored, so every description must live as long as this list.
    static const std::vector<const EffectDescription*> all = {
        &chorusFlangerEffect(), &distortionEffect(),  &paramEqEffect(),      &phaserEffect(),       &ringModEffect(),
        &stereoChorusEffect(),  &stereoDelayEffect(), &stereoReverbEffect(), &stereoPhaserEffect(),
    };
    return all;
}

const EffectDescription* findEffectDescription(EffectFamily family, int type)
{
    for (const EffectDescription* d : effectDescriptions())
        if (d->family == family && d->type == type)
            return d;
    return nullptr;
}

} // namespace vk::plugin
