// Part bus (type 58): the parts' left and right mix buffers, as eight audio
// ports. Voices add into them; the output stage reads them.
#include "engine/modules/GlobalModules.h"
#include "engine/modules/ModuleTypes.h"

namespace vk {
namespace {

void init(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* bus = static_cast<PartBus*>(m);
    bus->ctx = ctx;
    bus->block = block;
    bus->word = moduleword::withType(0, kTypePartBus);
    makeAudioPorts(bus->ports, ctx);
}

void reset(ModuleRecord* m)
{
    auto* bus = static_cast<PartBus*>(m);
    releaseOutputPorts(bus->ports);
    bus->word = 0;
}

Port* port(ModuleRecord* m, int index)
{
    return index >= 0 && index < PartBus::kPorts ? &static_cast<PartBus*>(m)->ports[index] : nullptr;
}

} // namespace

extern const ModuleTypeOps kPartBusOps;
const ModuleTypeOps kPartBusOps{init, nullptr, nullptr, nullptr, reset, port, sizeof(PartBus), sizeof(BlockHeader)};

} // namespace vk
