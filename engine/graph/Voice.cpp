#include "engine/graph/Voice.h"

#include "engine/graph/ConnectionManager.h"
#include "engine/graph/ModulePools.h"
#include "engine/graph/Program.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace vk {

void Voice::reset(int v, EngineContext* c, ModulePools* p, uint32_t* busy)
{
    ctx = c;
    pools = p;
    busyVoices = busy;
    word = (static_cast<uint32_t>(v) & 31u) | (0x1FFFFu << 5); // bits 5-21 all ones: part 31
    setState(kVoiceFree);
    note = 0;
    releaseFlag = 0;
    orderKey = 0;
    part = nullptr;
    ownModules = 0;
    routeLayout = 0;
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

ModuleRecord* Voice::noteGate() const
{
    return ownModuleOfType(*this, kTypeGate);
}
ModuleRecord* Voice::keyboard() const
{
    return ownModuleOfType(*this, kTypeKeyboard);
}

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
    v.routeLayout = 0;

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
    v.routeLayout = 0;
    v.setState(kVoiceFree);
    v.setPartIndex(kNoPart);
    v.part = nullptr;
}

namespace {

bool leaves(const ModuleRecord* m)
{
    return m->block != nullptr && m->block->leaving != 0;
}

// Whether the module runs among the voice's "other" modules (not an
// envelope, keyboard, amplifier or note gate).
bool isOther(const ModuleRecord* m, const ModuleTypeOps* ops)
{
    if (m == nullptr || !leaves(m))
        return false;
    return ops->finished == nullptr && ops->partInputs == nullptr && ops->mixTarget == nullptr
           && moduleword::type(m->word) != kTypeGate;
}

enum RunGroup : int { kRunEnvelopes, kRunKeyboards, kRunOthers, kRunAmplifiers, kRunGates };

// Whether own module k runs in a group.
bool runsIn(const Voice& v, int k, int group)
{
    const ModuleRecord* m = v.modules[k];
    const ModuleTypeOps* ops = v.ops[k];
    if (m == nullptr)
        return false;
    switch (group) {
    case kRunEnvelopes:
        return ops->finished != nullptr && leaves(m);
    case kRunKeyboards:
        return ops->partInputs != nullptr && leaves(m);
    case kRunOthers:
        return isOther(m, ops);
    case kRunAmplifiers:
        return ops->mixTarget != nullptr;
    default:
        return moduleword::type(m->word) == kTypeGate;
    }
}

// A run of the other modules marks a module that several voices can run at
// once (its type has processVoices) in bit 7 of its index.
constexpr uint8_t kRunTogether = 0x80;
static_assert(kMaxVoiceModules <= 0x7F);
int runIndex(uint8_t run)
{
    return run & 0x7F;
}

// The first and end position of a group in the voice's run order.
int runBegin(const Voice& v, int group)
{
    return group == 0 ? 0 : v.runEnd[group - 1];
}

// Each own module's operations (the voice's table of them).
using VoiceOps = const ModuleTypeOps* const*;

// What a routing plan reads of a source: whether there is one, and whether
// it is audio.
int sourceShape(const Port* p)
{
    return p == nullptr ? 0 : p->isAudio() ? 1 : 2;
}

// Takes the routing another voice of the part derived for the table as it is
// now, when that voice holds modules and sources in the same places (the
// same slots give the same module types, and the plans read only whether a
// source is there and whether it is audio): what refreshRoutes would derive,
// with the inputs pointing at this voice's sources and plans.
bool copyRoutes(Voice& v, const Voice& t, const ConnectionManager& g)
{
    if (t.part != v.part || t.routeLayout != g.layout() || t.ownModules != v.ownModules)
        return false;
    const int own = std::min(v.ownModules, kMaxVoiceModules);
    for (int k = 0; k < own; ++k)
        if ((v.modules[k] == nullptr) != (t.modules[k] == nullptr))
            return false;
    const int feeds = std::min(g.voiceConnections(), kMaxConnections);
    for (int i = 0; i < feeds; ++i)
        if (sourceShape(v.sources[i]) != sourceShape(t.sources[i]))
            return false;
    for (int k = 0; k < own; ++k) {
        v.ops[k] = t.ops[k];
        ModuleInputs& in = v.inputs[k];
        in = t.inputs[k];
        if (in.sources != nullptr)
            in.sources = v.sources + (t.inputs[k].sources - t.sources);
        if (in.plan != nullptr) {
            v.routes[k] = t.routes[k];
            in.plan = &v.routes[k];
        }
    }
    std::copy(std::begin(t.runOrder), std::end(t.runOrder), std::begin(v.runOrder));
    std::copy(std::begin(t.runEnd), std::end(t.runEnd), std::begin(v.runEnd));
    v.routeLayout = g.layout();
    return true;
}

// Derives each own module's operations, inputs and routing again when the
// part's table layout changed since (or the voice started or moved to a new
// table); from `like` (a voice already refreshed, or null) when it can.
void refreshRoutes(Voice& v, const Voice* like = nullptr)
{
    const ConnectionManager& g = v.part->connections();
    if (v.routeLayout == g.layout())
        return;
    if (like != nullptr && copyRoutes(v, *like, g))
        return;
    const int own = std::min(v.ownModules, kMaxVoiceModules); // (never more)
    for (int k = 0; k < own; ++k) {
        const ModuleRecord* m = v.modules[k];
        v.ops[k] = m != nullptr ? &opsOf(m) : nullptr;
        const int slot = m != nullptr && m->block != nullptr ? m->block->slot : -1;
        ModuleInputs& in = v.inputs[k];
        in = g.inputsOf(slot, v.sources);
        in.plan = slot >= 0 && slot < kSlotCount && makeRoutePlan(in, slotInfo(slot).inputs, v.routes[k]) ? &v.routes[k]
                                                                                                          : nullptr;
    }
    // What a module's group depends on (its type's operations, whether a
    // connection leaves it) changes only with the modules or the table.
    int n = 0;
    for (int group = kRunEnvelopes; group <= kRunGates; ++group) {
        for (int k = 0; k < own; ++k)
            if (runsIn(v, k, group))
                v.runOrder[n++] = static_cast<uint8_t>(
                    k | (group == kRunOthers && v.ops[k]->processVoices != nullptr ? kRunTogether : 0));
        v.runEnd[group] = static_cast<uint8_t>(n);
    }
    v.routeLayout = g.layout();
}

// Runs own module k.
void runModule(const Voice& v, int k, const ModuleTypeOps& ops)
{
    if (ops.process != nullptr) {
        ops.process(v.modules[k], v.inputs[k]);
        if (ops.keepFinite != nullptr)
            ops.keepFinite(v.modules[k]);
    }
}

// The envelopes, then the keyboard. False when the voice does not render
// this block (free, or released and its first envelope done: then it is
// finished). Fills ops for the voice's own modules when it renders.
bool renderVoiceStart(Voice& v, VoiceOps& ops, const Voice* like = nullptr)
{
    if (v.state() == kVoiceFree || v.part == nullptr)
        return false;
    refreshRoutes(v, like);
    ops = v.ops;
    // Envelopes first; only envelope 1 keeps a releasing voice alive.
    bool sustaining = false;
    for (int r = runBegin(v, kRunEnvelopes); r < v.runEnd[kRunEnvelopes]; ++r) {
        const int k = v.runOrder[r];
        ModuleRecord* m = v.modules[k];
        runModule(v, k, *ops[k]);
        if (m->block->slot == kSlotEnv1)
            sustaining = !ops[k]->finished(m);
    }
    if (v.state() == kVoiceReleasing && !sustaining) {
        v.setState(kVoiceFinished);
        return false;
    }
    // Then the keyboard.
    for (int r = runBegin(v, kRunKeyboards); r < v.runEnd[kRunKeyboards]; ++r)
        runModule(v, v.runOrder[r], *ops[v.runOrder[r]]);
    return true;
}

// The amplifier (into the mix) and the note gate.
void renderVoiceEnd(Voice& v, const VoiceOps& ops, float* mixLeft, float* mixRight)
{
    for (int r = runBegin(v, kRunAmplifiers); r < v.runEnd[kRunAmplifiers]; ++r) {
        const int k = v.runOrder[r];
        ops[k]->mixTarget(v.modules[k], mixLeft, mixRight);
        runModule(v, k, *ops[k]);
    }
    for (int r = runBegin(v, kRunGates); r < v.runEnd[kRunGates]; ++r)
        runModule(v, v.runOrder[r], *ops[v.runOrder[r]]);
    v.releaseFlag = 0;
}

// Room for the modules' inputs that one call of a type's processVoices
// reads, each copied in as its module waits (not constructed for every voice
// first). (Nothing in it is destroyed: its inputs must need no destructor.)
static_assert(std::is_trivially_destructible_v<ModuleInputs>);
union InputsRoom {
    InputsRoom() {}
    ModuleInputs at[kVoiceCount];
};

// Whether voice v runs the same other modules as voice f in the same order:
// the same runs, marked alike, each of the same type (the voices of a part
// that derived their routing from the same table with the same modules).
bool sameOtherRuns(const Voice& v, const Voice& f)
{
    const int begin = runBegin(v, kRunOthers);
    const int end = v.runEnd[kRunOthers];
    if (begin != runBegin(f, kRunOthers) || end != f.runEnd[kRunOthers])
        return false;
    for (int r = begin; r < end; ++r) {
        const uint8_t run = v.runOrder[r];
        if (run != f.runOrder[r] || v.ops[runIndex(run)] != f.ops[runIndex(run)])
            return false;
    }
    return true;
}

// The other modules of the rendering voices (next[n] >= 0) when all of them
// run the same ones in the same order: the voices step through that order
// together, each stretch of modules that run one voice at a time voice by
// voice, then the module after it for all the voices at once. This is the
// order in which the rounds of renderVoices run such voices, without their
// search for the waiting modules. False (and nothing run) when the voices'
// orders differ.
bool runOthersInStep(Voice* const* voices, const int* next, int count)
{
    Voice* rendering[kVoiceCount];
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (next[i] >= 0)
            rendering[n++] = voices[i];
    if (n == 0)
        return true;
    const Voice& f = *rendering[0];
    for (int i = 1; i < n; ++i)
        if (!sameOtherRuns(*rendering[i], f))
            return false;

    ModuleRecord* waiting[kVoiceCount];
    InputsRoom inputs;
    const int end = f.runEnd[kRunOthers];
    for (int r = runBegin(f, kRunOthers);; ++r) {
        // The stretch [r, t) runs one voice at a time; t (when before the
        // end) for all the voices at once.
        int t = r;
        while (t < end && (f.runOrder[t] & kRunTogether) == 0)
            ++t;
        if (t > r)
            for (int i = 0; i < n; ++i) {
                Voice& v = *rendering[i];
                for (int q = r; q < t; ++q)
                    runModule(v, v.runOrder[q], *v.ops[v.runOrder[q]]);
            }
        if (t == end)
            return true;
        const int k = runIndex(f.runOrder[t]);
        for (int i = 0; i < n; ++i) {
            const Voice& v = *rendering[i];
            waiting[i] = v.modules[k];
            new (&inputs.at[i]) ModuleInputs(v.inputs[k]);
        }
        const ModuleTypeOps& typeOps = *f.ops[k];
        typeOps.processVoices(waiting, inputs.at, n);
        if (typeOps.keepFinite != nullptr)
            for (int i = 0; i < n; ++i)
                typeOps.keepFinite(waiting[i]);
        r = t;
    }
}

} // namespace

void renderVoice(Voice& v, float* mixLeft, float* mixRight)
{
    VoiceOps ops = nullptr;
    if (!renderVoiceStart(v, ops))
        return;
    for (int r = runBegin(v, kRunOthers); r < v.runEnd[kRunOthers]; ++r) {
        const int k = runIndex(v.runOrder[r]);
        runModule(v, k, *ops[k]);
    }
    renderVoiceEnd(v, ops, mixLeft, mixRight);
}

void renderVoices(Voice* const* voices, float* const* mixLeft, float* const* mixRight, int count)
{
    if (count > kVoiceCount)
        count = kVoiceCount;
    if (count == 1) {
        renderVoice(*voices[0], mixLeft[0], mixRight[0]);
        return;
    }
    // Each voice's position in its run order; -1: not rendering.
    int next[kVoiceCount];
    // (Each voice's entry is written as it starts, not the whole table
    // cleared for every block.)
    VoiceOps ops[kVoiceCount];
    // After a change of a part's table every voice of it derives its routing
    // again: the first of them derives it, the others take it where they can.
    const Voice* derived[kPartCount] = {};
    for (int n = 0; n < count; ++n) {
        Voice& v = *voices[n];
        const int p = v.partIndex();
        const Voice* like = p >= 0 && p < kPartCount ? derived[p] : nullptr;
        const bool stale = v.part != nullptr && v.routeLayout != v.part->connections().layout();
        ops[n] = nullptr;
        next[n] = renderVoiceStart(v, ops[n], like) ? runBegin(v, kRunOthers) : -1;
        if (stale && like == nullptr && p >= 0 && p < kPartCount && v.part != nullptr
            && v.routeLayout == v.part->connections().layout())
            derived[p] = &v;
    }

    // The other modules: each voice runs them in its order up to one that
    // several voices can run at once and waits there; the waiting modules of
    // one type then run together, and so on. Voices that all run the same
    // order step through it together instead.
    ModuleRecord* waiting[kVoiceCount];
    InputsRoom inputs;
    int waiter[kVoiceCount];
    for (bool inStep = runOthersInStep(voices, next, count); !inStep;) {
        int waitingCount = 0;
        int type = -1;
        const ModuleTypeOps* typeOps = nullptr;
        for (int n = 0; n < count; ++n) {
            if (next[n] < 0)
                continue;
            Voice& v = *voices[n];
            int k = -1;
            for (; next[n] < v.runEnd[kRunOthers]; ++next[n]) {
                const uint8_t run = v.runOrder[next[n]];
                if ((run & kRunTogether) != 0) {
                    k = runIndex(run);
                    break;
                }
                runModule(v, run, *ops[n][run]);
            }
            if (k < 0) {
                next[n] = -2; // done with the other modules
                continue;
            }
            ModuleRecord* m = v.modules[k];
            // Modules of another type than the first waiting one wait for a
            // later round.
            const int t = moduleword::type(m->word);
            if (type < 0) {
                type = t;
                typeOps = ops[n][k];
            }
            if (t != type)
                continue;
            waiting[waitingCount] = m;
            new (&inputs.at[waitingCount]) ModuleInputs(v.inputs[k]);
            waiter[waitingCount] = n;
            ++waitingCount;
        }
        if (waitingCount == 0)
            break;
        typeOps->processVoices(waiting, inputs.at, waitingCount);
        for (int w = 0; w < waitingCount; ++w) {
            if (typeOps->keepFinite != nullptr)
                typeOps->keepFinite(waiting[w]);
            ++next[waiter[w]];
        }
    }

    for (int n = 0; n < count; ++n)
        if (next[n] != -1)
            renderVoiceEnd(*voices[n], ops[n], mixLeft[n], mixRight[n]);
}

} // namespace vk
