#pragma once
// The kernel's global module graph (part 0): the part bus that the voices mix
// into, the output stage with its three effect wrappers, the transport gate,
// and the decoded part router and arpeggiator clock blocks.
#include "engine/core/Module.h"
#include "engine/modules/GlobalModules.h"
#include "engine/graph/ConnectionManager.h"
#include "engine/modules/Gate.h"

#include <cstdint>

namespace vk {

class ModulePools;

inline constexpr int kTransportGateSlot = kSlotTransportGate;
inline constexpr int kPartRouterSlot = kSlotPartRouter;
inline constexpr int kOutputStageSlot = kSlotOutputStage;
inline constexpr int kFirstWrapperSlot = kSlotPatchEffect1;
inline constexpr int kGlobalTableSlot = kSlotGlobalConnections;
inline constexpr int kPartBusSlot = kSlotPartBus;
inline constexpr int kArpeggiatorSlot = kSlotArpeggiator;
inline constexpr int kFirstGlobalSlot = kPartSlots;
inline constexpr int kGlobalSlots = kSlotCount - kPartSlots;

class GlobalGraph {
public:
    static constexpr int kFixedConnections = 16;
    static constexpr int kWrappers = kPatchEffectCount;
    // Graph modules plus the transport gate plus the list's null.
    static constexpr int kListSize = 8;

    GlobalGraph(EngineContext& ctx, ModulePools& pools);
    ~GlobalGraph();
    GlobalGraph(const GlobalGraph&) = delete;
    GlobalGraph& operator=(const GlobalGraph&) = delete;

    // Builds the graph: 0, -1 (a pool is empty) or -2 (a type has no pool).
    int build();
    bool built() const { return built_; }
    // Once per block: the output stage (which runs the wrappers), then the
    // transport gate.
    void process();
    // Opcode 22 for part 0 (`cmd` points at command word 2).
    void setBlock(int slot, int blockWords, const uint16_t* cmd);
    // Opcode 12 for part 0.
    void setParameter(int slot, int wordIndex, int16_t raw, float* display, int32_t* unit);
    // Each wrapper's effect goes back to its pool and a fresh one of the same
    // kind takes its place: no delay line, reverb or filter memory carries
    // on (as when a wrapper block arrives).
    void restartEffects();

    // Elements 0/1 and 8/9: the part bus's ports 0-1 (part 1) and 2-3 (part 2).
    void outputBuffers(float** buffers16) const;
    // The output stage's final ports (null before the build).
    float* outputLeft() const;
    float* outputRight() const;

    // Null-terminated list of the global module objects (graph order, then
    // the transport gate).
    ModuleRecord* const* moduleList() const { return list_; }
    // The module object of a global slot, or null.
    ModuleRecord* moduleOf(int slot) const;
    BlockHeader* blockOf(int slot);

    float transportLevel() const { return gateBlock_.level; }
    // The transport gate's state (0 off, 1 opened, 2 open, 3 closed).
    int transportState() const;
    const PartRouterBlock& partRouter() const { return router_; }
    const EffectWrapperBlock& wrapper(int w) const { return wrappers_[w]; }
    ConnectionManager& table() { return table_; }
    Port* const* sources() const { return sources_; }

private:
    void writeHeader(int slot);
    // Takes the wrapped module of wrapper w (after its block copy changed)
    // and one reference on each of its two outputs.
    int takeWrapped(int w);
    // The module a wrapper hosts is reset and goes back to its pool.
    void releaseWrapped(ModuleRecord* wrapper);
    void releaseAll();

    EngineContext& ctx_;
    ModulePools& pools_;
    bool built_ = false;

    ConnectionManager table_;
    Port* sources_[ConnectionManager::kCapacity] = {};
    ModuleRecord* modules_[ConnectionManager::kMaxModules] = {};
    ModuleRecord* list_[kListSize] = {};
    ModuleRecord* gate_ = nullptr;

    // The kernel-side block copies.
    GateBlock gateBlock_{};
    PartRouterBlock router_{};
    OutputStageBlock output_{};
    EffectWrapperBlock wrappers_[kWrappers]{};
    BlockHeader tableHeader_{};
    BlockHeader busHeader_{};
    BlockHeader arpeggiatorHeader_{};
};

} // namespace vk
