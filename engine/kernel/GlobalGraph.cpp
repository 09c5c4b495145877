#include "engine/kernel/GlobalGraph.h"

#include "engine/modules/ModuleTypes.h"
#include "engine/graph/ModulePools.h"

#include <cstring>

namespace vk {
namespace {

struct FixedConnection {
    int srcSlot, srcPort, dstSlot, dstInput;
};

// Sends into the wrappers, wrapper returns into the output stage, and the
// part bus's ports 0-3 (parts 1 and 2) into the output stage's inputs 0-3.
constexpr FixedConnection kFixed[GlobalGraph::kFixedConnections] = {
    {kSlotOutputStage, 0, kSlotPatchEffect1, 0},  {kSlotOutputStage, 1, kSlotPatchEffect1, 1},
    {kSlotPatchEffect1, 0, kSlotOutputStage, 8},  {kSlotPatchEffect1, 1, kSlotOutputStage, 9},
    {kSlotOutputStage, 2, kSlotPatchEffect2, 0},  {kSlotOutputStage, 3, kSlotPatchEffect2, 1},
    {kSlotPatchEffect2, 0, kSlotOutputStage, 10}, {kSlotPatchEffect2, 1, kSlotOutputStage, 11},
    {kSlotOutputStage, 4, kSlotPatchEffect3, 0},  {kSlotOutputStage, 5, kSlotPatchEffect3, 1},
    {kSlotPatchEffect3, 0, kSlotOutputStage, 12}, {kSlotPatchEffect3, 1, kSlotOutputStage, 13},
    {kSlotPartBus, 0, kSlotOutputStage, 0},       {kSlotPartBus, 1, kSlotOutputStage, 1},
    {kSlotPartBus, 2, kSlotOutputStage, 2},       {kSlotPartBus, 3, kSlotOutputStage, 3},
};

// The output stage's floats that start at 1.0 (f0, f1, f4, f5, f16, f17, f20).
constexpr int kOutputStageOnes[] = {0, 1, 4, 5, 16, 17, 20};

} // namespace

GlobalGraph::GlobalGraph(EngineContext& ctx, ModulePools& pools)
    : ctx_(ctx),
      pools_(pools)
{
    for (int slot = kFirstGlobalSlot; slot < kFirstGlobalSlot + kGlobalSlots; ++slot)
        writeHeader(slot);
    // Until the first router block: the program model's default record
    // (parts 1 and 2 on over the whole keyboard at level 0.75).
    for (int i = 0; i < kPlayableParts; ++i)
        router_.parts[i] = PartRouterRecord{1u, 0, 127, 0.75f};
}

GlobalGraph::~GlobalGraph()
{
    releaseAll();
}

BlockHeader* GlobalGraph::blockOf(int slot)
{
    switch (slot) {
    case kTransportGateSlot:
        return &gateBlock_.header;
    case kPartRouterSlot:
        return &router_.header;
    case kOutputStageSlot:
        return &output_.header;
    case kFirstWrapperSlot:
    case kFirstWrapperSlot + 1:
    case kFirstWrapperSlot + 2:
        return &wrappers_[slot - kFirstWrapperSlot].header;
    case kGlobalTableSlot:
        return &tableHeader_;
    case kPartBusSlot:
        return &busHeader_;
    case kArpeggiatorSlot:
        return &arpeggiatorHeader_;
    default:
        return nullptr;
    }
}

ModuleRecord* GlobalGraph::moduleOf(int slot) const
{
    if (slot == kTransportGateSlot)
        return gate_;
    const int k = table_.slotModule(slot);
    return k >= 0 ? modules_[k] : nullptr;
}

void GlobalGraph::writeHeader(int slot)
{
    BlockHeader* h = blockOf(slot);
    if (h == nullptr)
        return;
    const SlotInfo& info = slotInfo(slot);
    h->type = static_cast<uint8_t>(info.type);
    h->instance = static_cast<uint8_t>(info.instance);
    h->group = static_cast<uint8_t>(info.group);
    h->slot = static_cast<uint8_t>(slot);
    h->part = 0;
}

int GlobalGraph::build()
{
    if (built_)
        return 0;

    // 1. The fixed connections, sorted by key, as the global table.
    Connection conns[kFixedConnections];
    for (int i = 0; i < kFixedConnections; ++i) {
        const auto& f = kFixed[i];
        conns[i].word = Connection::makeWord(kGroupGlobal, 0, f.srcSlot, f.srcPort, 0, f.dstSlot, f.dstInput, 0);
        conns[i].amount = kQ14One;
        conns[i].extra = 0;
    }
    table_.assign(conns, kFixedConnections);

    // 2. One object per graph module, then the transport gate. The global
    // graph takes from the pools' global reserve.
    const int n = table_.moduleCount();
    int listed = 0;
    for (int k = 0; k < n; ++k) {
        const int slot = table_.moduleSlot(k);
        const int type = slotInfo(slot).type;
        if (modulePoolOfType(type) == kPoolNone) {
            releaseAll();
            return -2;
        }
        modules_[k] = pools_.allocate(type, true);
        if (modules_[k] == nullptr) {
            releaseAll();
            return -1;
        }
        list_[listed++] = modules_[k];
    }
    gate_ = pools_.allocate(kTypeGate, true);
    if (gate_ == nullptr) {
        releaseAll();
        return -1;
    }
    list_[listed++] = gate_;
    list_[listed] = nullptr;

    // 3. The wrappers, each hosting a pass-through.
    for (int w = 0; w < kWrappers; ++w) {
        const int slot = kFirstWrapperSlot + w;
        uint16_t cmd[2 + kWrapperBlockWords] = {};
        buildEffectWrapperBlock(cmd + 2, w, 0);
        moduleTypeOps(kTypeEffectWrapper).apply(cmd, kWrapperBlockWords, &wrappers_[w].header, &ctx_);
        ModuleRecord* m = moduleOf(slot);
        if (m == nullptr)
            continue;
        initModule(m, kTypeEffectWrapper, &wrappers_[w].header, 0, &ctx_);
    }

    // 4. The output stage, wired to the wrappers.
    std::memset(output_.f, 0, sizeof output_.f);
    for (int i : kOutputStageOnes)
        output_.f[i] = 1.0f;
    auto* os = static_cast<OutputStage*>(moduleOf(kOutputStageSlot));
    if (os != nullptr) {
        initModule(os, kTypeOutputStage, &output_.header, 0, &ctx_);
        for (int w = 0; w < kWrappers; ++w) {
            os->wrappers[w] = moduleOf(kFirstWrapperSlot + w);
            os->wrapperInputs[w] = table_.inputsOf(kFirstWrapperSlot + w, sources_);
        }
    }

    // 5. The part bus, and the gate with the transport level it holds.
    if (ModuleRecord* bus = moduleOf(kPartBusSlot))
        initModule(bus, kTypePartBus, &busHeader_, 0, &ctx_);
    initModule(gate_, kTypeGate, blockOf(kTransportGateSlot), 0, &ctx_);

    // The wrapped modules (their ports must exist before the references).
    for (int w = 0; w < kWrappers; ++w) {
        const int r = takeWrapped(w);
        if (r != 0) {
            releaseAll();
            return r;
        }
    }

    // 6. The sources of every fixed connection but the wrappers' returns
    // (taken with their wrapped modules).
    for (int i = 0; i < table_.count(); ++i) {
        const int src = table_.at(i).sourceSlot();
        if (src >= kFirstWrapperSlot && src < kFirstWrapperSlot + kWrappers)
            continue;
        if (acquireConnectionSources(table_, modules_, i, i + 1, sources_) != 0) {
            releaseAll();
            return -1;
        }
    }

    // 7. The final output buffers.
    if (os == nullptr)
        return -1;
    ctx_.bufferPool->acquire(os->ports[6]);
    ctx_.bufferPool->acquire(os->ports[7]);
    built_ = true;
    return 0;
}

int GlobalGraph::takeWrapped(int w)
{
    const int slot = kFirstWrapperSlot + w;
    auto* wrapper = static_cast<EffectWrapper*>(moduleOf(slot));
    if (wrapper == nullptr)
        return -1;
    for (int i = 0; i < table_.count(); ++i)
        if (table_.at(i).sourceSlot() == slot)
            sources_[i] = nullptr;
    const int type = wrappers_[w].wrappedType;
    int result = 0;
    if (type != 0) {
        if (modulePoolOfType(type) == kPoolNone)
            return -2;
        ModuleRecord* m = pools_.allocate(type, true);
        if (m == nullptr)
            return -1;
        initModule(m, type, wrappers_[w].wrappedHeader(), 0, &ctx_);
        wrapper->wrapped = m;
    }
    // The wrapper's returns into the output stage read the new module's
    // ports: one reference each.
    for (int i = 0; i < table_.count(); ++i) {
        const Connection& c = table_.at(i);
        if (c.sourceSlot() != slot)
            continue;
        sources_[i] = modulePort(wrapper, c.sourcePort());
        if (sources_[i] != nullptr)
            ctx_.bufferPool->acquire(*sources_[i]);
        if (sources_[i] != nullptr && sources_[i]->isAudio() && !sources_[i]->hasBuffer())
            result = -1;
    }
    return result;
}

void GlobalGraph::releaseWrapped(ModuleRecord* wrapperModule)
{
    auto* wrapper = static_cast<EffectWrapper*>(wrapperModule);
    if (wrapper->wrapped == nullptr)
        return;
    resetModule(wrapper->wrapped);
    pools_.release(wrapper->wrapped);
    wrapper->wrapped = nullptr;
}

void GlobalGraph::process()
{
    if (!built_)
        return;
    if (ModuleRecord* os = moduleOf(kOutputStageSlot))
        processModule(os, table_.inputsOf(kOutputStageSlot, sources_));
    processModule(gate_, ModuleInputs{});
}

void GlobalGraph::setBlock(int slot, int blockWords, const uint16_t* cmd)
{
    BlockHeader* h = blockOf(slot);
    if (h == nullptr || cmd == nullptr || blockWords < 0)
        return;
    writeHeader(slot);
    switch (slot) {
    case kTransportGateSlot:
    case kPartRouterSlot:
    case kOutputStageSlot:
        // The gate's apply sets its level to 0; the router and the output
        // stage decode their records.
        if (auto f = moduleTypeOps(slotInfo(slot).type).apply)
            f(cmd, blockWords, h, &ctx_);
        break;
    case kFirstWrapperSlot:
    case kFirstWrapperSlot + 1: {
        // The old effect goes back to its pool before the new one is taken.
        const int w = slot - kFirstWrapperSlot;
        ModuleRecord* wrapper = moduleOf(slot);
        if (wrapper != nullptr)
            releaseWrapped(wrapper);
        moduleTypeOps(kTypeEffectWrapper).apply(cmd, blockWords, h, &ctx_);
        if (wrapper != nullptr)
            takeWrapped(w);
        break;
    }
    default:
        break; // slots 37-39: the header only; 40 belongs to the arpeggiator
    }
}

void GlobalGraph::restartEffects()
{
    if (!built_)
        return;
    for (int w = 0; w < kWrappers; ++w) {
        ModuleRecord* wrapper = moduleOf(kFirstWrapperSlot + w);
        if (wrapper == nullptr)
            continue;
        // The effect goes back to its pool and a fresh one is taken, as when
        // the wrapper's block changes: taking one over the old kept both.
        releaseWrapped(wrapper);
        resetModule(wrapper);
        takeWrapped(w);
    }
}

void GlobalGraph::setParameter(int slot, int wordIndex, int16_t raw, float* display, int32_t* unit)
{
    switch (slot) {
    case kTransportGateSlot:
    case kFirstWrapperSlot:
    case kFirstWrapperSlot + 1:
        if (auto f = moduleTypeOps(slotInfo(slot).type).set)
            f(raw, wordIndex, display, unit, blockOf(slot), &ctx_);
        break;
    default:
        break; // 40 belongs to the arpeggiator
    }
}

int GlobalGraph::transportState() const
{
    return gate_ != nullptr ? static_cast<GateModule*>(gate_)->out.state : 0;
}

void GlobalGraph::outputBuffers(float** buffers16) const
{
    auto* bus = static_cast<PartBus*>(moduleOf(kPartBusSlot));
    if (bus == nullptr || buffers16 == nullptr)
        return;
    buffers16[0] = bus->ports[0].samples();
    buffers16[1] = bus->ports[1].samples();
    buffers16[8] = bus->ports[2].samples();
    buffers16[9] = bus->ports[3].samples();
}

float* GlobalGraph::outputLeft() const
{
    auto* os = static_cast<OutputStage*>(moduleOf(kOutputStageSlot));
    return built_ && os != nullptr ? os->ports[6].samples() : nullptr;
}

float* GlobalGraph::outputRight() const
{
    auto* os = static_cast<OutputStage*>(moduleOf(kOutputStageSlot));
    return built_ && os != nullptr ? os->ports[7].samples() : nullptr;
}

void GlobalGraph::releaseAll()
{
    for (auto*& m : modules_) {
        if (m == nullptr)
            continue;
        if (moduleword::type(m->word) == kTypeEffectWrapper)
            releaseWrapped(m);
        resetModule(m);
        pools_.release(m);
        m = nullptr;
    }
    if (gate_ != nullptr) {
        resetModule(gate_);
        pools_.release(gate_);
        gate_ = nullptr;
    }
    for (auto*& s : sources_)
        s = nullptr;
    for (auto*& m : list_)
        m = nullptr;
    built_ = false;
}

} // namespace vk
