#pragma once
// Every module type of the engine, by type code. Each module's .cpp defines
// its `ModuleTypeOps`; ModuleTypes.cpp lists them.
#include "../core/Module.h"

#include <utility>
#include <vector>

namespace vk {

enum ModuleTypeCode : int {
    kTypeGate = 1,
    kTypeKeyboard = 2,
    kTypeVco = 3,
    kTypeVcf = 4,
    kTypeEnvelope = 6,
    kTypeVca = 7,
    kTypeLfo = 8,
    kTypeMixer = 9,
    kTypeRingMod = 13,
    kTypePassThrough = 22,
    kTypeChorusFlanger = 24,
    kTypeStereoDelay = 28,
    kTypeReverb = 29,
    kTypeDistortion = 32,
    kTypeParamEq = 34,
    kTypePhaser = 38,
    kTypeStereoPhaser = 40,
    kTypeStepSequencer = 41,
    kTypeGalaxy = 42,
    kTypeNoise = 44,
    kTypePartSettings = 45,
    kTypePartRouter = 46,
    kTypeOutputStage = 48,
    kTypeEffectWrapper = 49,
    kTypeConnectionTable = 50,
    kTypePartBus = 58,
    kTypeRiseEnvelope = 59,
    kTypeArpeggiator = 61,
    kTypePlaceholder = 62,
};

// (type code, operations) for every implemented type.
const std::vector<std::pair<int, const ModuleTypeOps*>>& registeredModuleTypes();

} // namespace vk
