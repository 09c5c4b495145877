// The per-type operation table: one entry per module type code.
#include "engine/core/Module.h"

#include "engine/modules/FiniteState.h"
#include "engine/modules/ModuleTypes.h"

namespace vk {
namespace {

// Copies the registered entries into slots indexed by type code. Unregistered codes keep a default
// entry, and a repeated code keeps its last one.
struct Table {
    ModuleTypeOps ops[kTypeCodeCount];
    Table()
    {
        for (const auto& [code, entry] : registeredModuleTypes())
            if (code >= 0 && code < kTypeCodeCount && entry != nullptr) {
                ops[code] = *entry;
                // Set on the copy, as the registered entry is const.
                ops[code].keepFinite = finiteStateKeeper(code);
            }
    }
};

} // namespace

namespace typeops {

std::atomic<const ModuleTypeOps*> built{nullptr};

const ModuleTypeOps& lookUp(int typeCode)
{
    static const Table table;
    static const ModuleTypeOps none{};
    // Release order lets a thread that acquires the pointer see the finished table.
    built.store(table.ops, std::memory_order_release);
    return typeCode >= 0 && typeCode < kTypeCodeCount ? table.ops[typeCode] : none;
}

} // namespace typeops

} // namespace vk
