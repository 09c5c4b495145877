#pragma once
// The list of every effect type's description (EffectDescription.h), one
// file per type beside this one.
#include "plugin/parameters/effects/EffectDescription.h"

namespace vk::plugin {

// Every described type, program effects first, each family by type.
const std::vector<const EffectDescription*>& effectDescriptions();

// The description of `type` in `family`; null for a type without one (the
// families' "No Effect").
const EffectDescription* findEffectDescription(EffectFamily family, int type);

// Each type's own file.
const EffectDescription& chorusFlangerEffect();
const EffectDescription& distortionEffect();
const EffectDescription& paramEqEffect();
const EffectDescription& phaserEffect();
const EffectDescription& ringModEffect();
const EffectDescription& stereoChorusEffect();
const EffectDescription& stereoDelayEffect();
const EffectDescription& stereoReverbEffect();
const EffectDescription& stereoPhaserEffect();

} // namespace vk::plugin
