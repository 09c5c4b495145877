#include "Voice.h"

#include <algorithm>

#include "ConnectionManager.h"
#include "ModulePools.h"
#include "Program.h"

namespace vk {

void Voice::reset(int v, EngineContext* c, ModulePools* p)
{
    ctx = c;
    pools = p;
    word = (static_cast<uint32_t>(v) & 31u) | (0x1FFFFu << 5); // bits 5-21 all ones: part 31
    setState(kVoiceFree);
    note = 0;
    releaseFlag = 0;
    orderKey = 0;
    part = nullptr;
    ownModules = 0;
    for (auto& m : modules)
        m = nullptr;
    for (int i = 0; i < kMaxConnections; ++i) {
        sources[i] = nullptr;
        sharedSource[i] = 0;
    }
}

namespace {

ModuleRecord* ownModuleOfType(const Voice& v, int type)
{
    for (int k = 0; k < v.ownModules; ++k)
        if (v.modules[k] != nullptr && moduleword::type(v.modules[k]->word) == type)
            return v.modules[k];
    return nullptr;
}

const ModuleTypeOps& opsOf(const ModuleRecord* m)
{
    return moduleTypeOps(moduleword::type(m->word));
}

} // namespace

ModuleRecord* Voice::noteGate() const { return ownModuleOfType(*this, kTypeGate); }
ModuleRecord* Voice::keyboard() const { return ownModuleOfType(*this, kTypeKeyboard); }

void setGateModuleState(ModuleRecord* gate, int state)
{
    if (gate == nullptr)
        return;
    if (Port* p = modulePort(gate, 0))
        p->state = state;
}

ModuleRecord* takeVoiceModule(Voice& v, Program& part, int slot)
{
    const int type = slotInfo(slot).type;
    // A type that is not built has no objects to give.
    ModuleRecord* m = moduleTypeOps(type).objectSize != 0 ? v.pools->allocate(type) : nullptr;
    if (m == nullptr)
        return nullptr;
    initModule(m, type, part.block(slot), v.index(), v.ctx);
    const ModuleTypeOps& ops = moduleTypeOps(type);
    if (ops.partInputs != nullptr)
        ops.partInputs(m, {&part.pitchBend, &part.aftertouchNote, &part.aftertouchPressure});
    if (ops.mixTarget != nullptr)
        ops.mixTarget(m, nullptr, nullptr);
    return m;
}

int startVoice(Voice& v, Program& part, int note, int partIndex)
{
    v.setPartIndex(partIndex);
    v.note = static_cast<uint8_t>(note);
    v.releaseFlag = 0;
    v.part = &part;

    const ConnectionManager& graph = part.connections();
    const int own = graph.voiceModuleCount();
    for (int k = 0; k < own; ++k) {
        ModuleRecord* m = takeVoiceModule(v, part, graph.moduleSlot(k));
        if (m == nullptr) {
            stopVoice(v);
            return -1;
        }
        v.modules[k] = m;
        v.ownModules = k + 1;
    }
    ModuleRecord* const* shared = part.modules();
    for (int k = own; k < graph.moduleCount() && k < kMaxGraphModules; ++k)
        v.modules[k] = shared[k];

    const int feeds = graph.voiceConnections();
    const int result = acquireConnectionSources(graph, v.modules, 0, feeds, v.sources);
    for (int i = 0; i < feeds; ++i)
        v.sharedSource[i] = graph.slotModule(graph.at(i).sourceSlot()) >= own ? 1 : 0;
    if (result < 0) {
        releaseVoiceSharedSources(v);
        stopVoice(v);
        return -1;
    }
    return 0;
}

void releaseVoiceSharedSources(Voice& v)
{
    for (int i = 0; i < kMaxConnections; ++i) {
        if (v.sources[i] != nullptr && v.sharedSource[i] != 0)
            releasePortReference(*v.sources[i]);
        v.sources[i] = nullptr;
        v.sharedSource[i] = 0;
    }
}

void stopVoice(Voice& v)
{
    for (int k = 0; k < v.ownModules; ++k) {
        if (ModuleRecord* m = v.modules[k]) {
            resetModule(m);
            v.pools->release(m);
        }
    }
    for (auto& m : v.modules)
        m = nullptr;
    v.ownModules = 0;
    v.setState(kVoiceFree);
    v.setPartIndex(kNoPart);
    v.part = nullptr;
}

void renderVoice(Voice& v, float* mixLeft, float* mixRight)
{
    if (v.state() == kVoiceFree || v.part == nullptr)
        return;
    const ConnectionManager& graph = v.part->connections();
    // Each module's operations, looked up once per render (null for an
    // empty entry).
    const int count = std::min(v.ownModules, kMaxGraphModules);
    const ModuleTypeOps* opsAt[kMaxGraphModules];
    for (int k = 0; k < count; ++k)
        opsAt[k] = v.modules[k] != nullptr ? &opsOf(v.modules[k]) : nullptr;
    auto run = [&](ModuleRecord* m, const ModuleTypeOps& ops) {
        const BlockHeader* b = m->block;
        if (ops.process != nullptr)
            ops.process(m, graph.inputsOf(b != nullptr ? b->slot : -1, v.sources));
    };
    auto leaves = [](const ModuleRecord* m) { return m->block != nullptr && m->block->leaving != 0; };

    // Envelopes first; only envelope 1 keeps a releasing voice alive.
    bool sustaining = false;
    for (int k = 0; k < count; ++k) {
        ModuleRecord* m = v.modules[k];
        if (m == nullptr || opsAt[k]->finished == nullptr || !leaves(m))
            continue;
        run(m, *opsAt[k]);
        if (m->block->slot == kSlotEnv1)
            sustaining = !opsAt[k]->finished(m);
    }
    if (v.state() == kVoiceReleasing && !sustaining) {
        v.setState(kVoiceFinished);
        return;
    }
    // Then the keyboard, the other modules, the amplifier and the note gate.
    for (int k = 0; k < count; ++k) {
        ModuleRecord* m = v.modules[k];
        if (m != nullptr && opsAt[k]->partInputs != nullptr && leaves(m))
            run(m, *opsAt[k]);
    }
    for (int k = 0; k < count; ++k) {
        ModuleRecord* m = v.modules[k];
        if (m == nullptr || !leaves(m))
            continue;
        const ModuleTypeOps& ops = *opsAt[k];
        if (ops.finished == nullptr && ops.partInputs == nullptr && ops.mixTarget == nullptr
            && moduleword::type(m->word) != kTypeGate)
            run(m, ops);
    }
    for (int k = 0; k < count; ++k) {
        ModuleRecord* m = v.modules[k];
        if (m != nullptr && opsAt[k]->mixTarget != nullptr) {
            opsAt[k]->mixTarget(m, mixLeft, mixRight);
            run(m, *opsAt[k]);
        }
    }
    for (int k = 0; k < count; ++k) {
        ModuleRecord* m = v.modules[k];
        if (m != nullptr && moduleword::type(m->word) == kTypeGate)
            run(m, *opsAt[k]);
    }
    v.releaseFlag = 0;
}

} // namespace vk
