#include "engine/graph/LiveEdits.h"

#include "engine/graph/ConnectionManager.h"
#include "engine/graph/ModulePools.h"
#include "engine/graph/Program.h"
#include "engine/graph/Voice.h"

#include <algorithm>

namespace vk {
namespace {

constexpr int kCapacity = ConnectionManager::kCapacity;

// The result of a module that could not be taken.
int missingModuleResult(int slot)
{
    return modulePoolOfType(slotInfo(slot).type) == kPoolNone ? -2 : -1;
}

int worst(int a, int b)
{
    return std::min(a, b);
}

// Moves one voice of the part to the part's new table. `partModules` is the
// part's new module list (part and global modules at their new indices).
int migrateVoice(Voice& v, Program& part, const ConnectionManager& old, ModuleRecord* const* partModules)
{
    const ConnectionManager& g = part.connections();
    const int own = g.voiceModuleCount();
    int result = 0;

    ModuleRecord* mods[kMaxGraphModules] = {};
    for (int k = 0; k < own; ++k) {
        const int slot = g.moduleSlot(k);
        const int oldK = old.slotModule(slot);
        if (oldK >= 0 && oldK < v.ownModules && v.modules[oldK] != nullptr)
            mods[k] = v.modules[oldK];
        else if ((mods[k] = takeVoiceModule(v, part, slot)) == nullptr)
            result = worst(result, missingModuleResult(slot));
    }
    for (int k = own; k < g.moduleCount() && k < kMaxGraphModules; ++k)
        mods[k] = partModules[k];

    // New references first, then the old ones go.
    Port* sources[kCapacity] = {};
    if (acquireConnectionSources(g, mods, 0, g.voiceConnections(), sources) < 0)
        result = worst(result, -1);
    for (Port*& s : v.sources) {
        if (s != nullptr)
            releasePortReference(*s);
        s = nullptr;
    }

    // Own modules the new graph does not use.
    for (int k = 0; k < v.ownModules; ++k) {
        ModuleRecord* m = v.modules[k];
        if (m == nullptr || std::find(mods, mods + own, m) != mods + own)
            continue;
        resetModule(m);
        v.pools->release(m);
    }

    std::copy(std::begin(mods), std::end(mods), v.modules);
    v.ownModules = own;
    v.routeLayout = 0;
    for (int i = 0; i < kCapacity; ++i) {
        v.sources[i] = sources[i];
        v.sharedSource[i] = i < g.voiceConnections() && g.slotModule(g.at(i).sourceSlot()) >= own ? 1 : 0;
    }
    return result;
}

// Whether two tables build the same modules in the same order: then every
// voice keeps its module objects where they are.
bool sameModules(const ConnectionManager& a, const ConnectionManager& b)
{
    if (a.moduleCount() != b.moduleCount() || a.voiceModuleCount() != b.voiceModuleCount()
        || a.firstGlobalModule() != b.firstGlobalModule())
        return false;
    for (int k = 0; k < a.moduleCount(); ++k)
        if (a.moduleSlot(k) != b.moduleSlot(k))
            return false;
    return true;
}

// Whether a voice keeps every module object on the new table: the tables
// build the same modules (sameModules) and the part's and global ones are
// the objects the voice holds (a part module missing before may have been
// taken since).
bool voiceModulesStay(const Voice& v, const ConnectionManager& g, ModuleRecord* const* partModules)
{
    for (int k = g.voiceModuleCount(); k < g.moduleCount() && k < kMaxGraphModules; ++k)
        if (v.modules[k] != partModules[k])
            return false;
    return true;
}

// The source bits of a connection word: slot (3-9) and port (10-13).
constexpr uint32_t kSourceBits = 0x3FF8u;

// How the voices move to the part's new table when their modules stay (see
// voiceModulesStay): a connection of the new table whose source an old one
// had takes that old one's port and reference (the port of a source slot is
// the same object while the modules stay); only the others take references,
// and the old ones nobody took give theirs back, new references first. Which
// old connection each new one takes depends on the two tables alone, so it
// is found once for the part, and each voice only moves its pointers (an edit
// changes a connection or two of some fifty, and a part may sound 32 voices).
struct SourceMove {
    int oldCount = 0;
    int count = 0;
    int8_t from[kCapacity]; // the old connection a new one takes, -1: none
    uint8_t unmatched[kCapacity]; // new connections that take references
    int unmatchedCount = 0;
    uint8_t dropped[kCapacity]; // old connections nobody took
    int droppedCount = 0;
    uint8_t shared[kCapacity]; // the voices' sharedSource on the new table
};

void planSourceMove(const ConnectionManager& old, const ConnectionManager& g, SourceMove& m)
{
    m.oldCount = std::min(old.voiceConnections(), kCapacity);
    m.count = std::min(g.voiceConnections(), kCapacity);
    m.unmatchedCount = 0;
    m.droppedCount = 0;
    bool taken[kCapacity] = {};
    // The tables differ by a few connections, so their orders mostly agree:
    // each new connection looks at the next few old ones.
    constexpr int kLookAhead = 3;
    int j = 0;
    for (int i = 0; i < m.count; ++i) {
        const uint32_t source = g.at(i).word & kSourceBits;
        int d = 0;
        while (d < kLookAhead && j + d < m.oldCount && (old.at(j + d).word & kSourceBits) != source)
            ++d;
        if (d == kLookAhead || j + d >= m.oldCount) {
            m.from[i] = -1;
            m.unmatched[m.unmatchedCount++] = static_cast<uint8_t>(i);
            continue;
        }
        m.from[i] = static_cast<int8_t>(j + d);
        taken[j + d] = true;
        j += d + 1;
    }
    for (int k = 0; k < m.oldCount; ++k)
        if (!taken[k])
            m.dropped[m.droppedCount++] = static_cast<uint8_t>(k);
    const int own = g.voiceModuleCount();
    for (int i = 0; i < kCapacity; ++i)
        m.shared[i] = i < m.count && g.slotModule(g.at(i).sourceSlot()) >= own ? 1 : 0;
}

// Moves one voice as the plan says. The voice ends as migrateVoice would
// leave it, without looking every port up again.
int moveVoiceSources(Voice& v, const SourceMove& m, const ConnectionManager& g)
{
    Port* sources[kCapacity];
    int result = 0;
    for (int i = 0; i < m.count; ++i) {
        const int j = m.from[i];
        Port* p = j >= 0 ? v.sources[j] : nullptr;
        sources[i] = p;
        if (p != nullptr && p->isAudio() && !p->hasBuffer())
            result = -1;
    }
    for (int u = 0; u < m.unmatchedCount; ++u)
        if (acquireConnectionSources(g, v.modules, m.unmatched[u], m.unmatched[u] + 1, sources) < 0)
            result = -1;
    for (int d = 0; d < m.droppedCount; ++d)
        if (Port* p = v.sources[m.dropped[d]]; p != nullptr)
            releasePortReference(*p);
    std::copy(sources, sources + m.count, v.sources);
    for (int i = m.count; i < m.oldCount; ++i)
        v.sources[i] = nullptr;
    const int written = std::max(m.count, m.oldCount);
    std::copy(m.shared, m.shared + written, v.sharedSource);
    v.routeLayout = 0;
    return result;
}

// Edits the table with `edit` (false: nothing changed) and moves the part's
// graph and voices along.
template <class Edit> int applyEdit(Program& part, Edit edit)
{
    ConnectionManager& g = part.connections();
    if (!part.graphBuilt()) {
        if (!edit(g))
            return -1;
        part.recountModuleConnections();
        return 0;
    }

    const ConnectionManager old = g;
    if (!edit(g))
        return -1;
    int result = 0;

    // The part's modules at their new indices: kept by slot, taken when new.
    ModuleRecord** current = part.modules();
    ModuleRecord* mods[kMaxGraphModules] = {};
    for (int k = g.firstPartModule(); k < g.firstGlobalModule(); ++k) {
        const int slot = g.moduleSlot(k);
        const int oldK = old.slotModule(slot);
        if (oldK >= old.firstPartModule() && oldK < old.firstGlobalModule() && current[oldK] != nullptr)
            mods[k] = current[oldK];
        else if ((mods[k] = part.takePartModule(slot)) == nullptr)
            result = worst(result, missingModuleResult(slot));
    }
    for (int k = g.firstGlobalModule(); k < g.moduleCount() && k < kMaxGraphModules; ++k)
        mods[k] = part.globalModuleOf(g.moduleSlot(k));

    // The part's references on the new table, then every voice's.
    Port* sources[kCapacity] = {};
    if (acquireConnectionSources(g, mods, g.voiceConnections(), g.voicePartConnections(), sources) < 0)
        result = worst(result, -1);
    Voice* voices = part.voices();
    const bool modulesStay = sameModules(old, g);
    SourceMove move;
    bool planned = false;
    for (int i = 0; voices != nullptr && i < kVoiceCount; ++i) {
        Voice& v = voices[i];
        if (v.state() == kVoiceFree || v.part != &part)
            continue;
        if (modulesStay && voiceModulesStay(v, g, mods)) {
            if (!planned)
                planSourceMove(old, g, move);
            planned = true;
            result = worst(result, moveVoiceSources(v, move, g));
        } else {
            result = worst(result, migrateVoice(v, part, old, mods));
        }
    }

    // The part's old references, then the part modules it no longer uses.
    Port** table = part.sourceTable();
    releaseConnectionSources(table, 0, kCapacity);
    for (int k = old.firstPartModule(); k < old.firstGlobalModule(); ++k) {
        ModuleRecord* m = current[k];
        if (m == nullptr
            || std::find(mods + g.firstPartModule(), mods + g.firstGlobalModule(), m) != mods + g.firstGlobalModule())
            continue;
        resetModule(m);
        part.pools()->release(m);
    }

    part.adoptModules(mods);
    std::copy(std::begin(sources), std::end(sources), table);
    part.assignPasses();
    part.recountModuleConnections();
    return result;
}

// Where a connection keeps the table sorted: `index` when it fits there,
// else before the first connection whose key is not below its own.
int sortedIndex(const ConnectionManager& g, int index, const Connection& c)
{
    const uint32_t key = c.key();
    const bool fits = index >= 0 && index <= g.count() && (index == 0 || g.at(index - 1).key() <= key)
                      && (index == g.count() || key <= g.at(index).key());
    if (fits)
        return index;
    int i = 0;
    while (i < g.count() && g.at(i).key() < key)
        ++i;
    return i;
}

// Part tables carry voice and part destinations only.
bool acceptable(const Connection& c)
{
    return connectionEndpointsValid(c) && c.destGroup() != kGroupGlobal;
}

} // namespace

int liveAddConnection(Program& part, int index, const Connection& c)
{
    if (!acceptable(c))
        return -1;
    return applyEdit(part, [&](ConnectionManager& g) { return g.insertAt(sortedIndex(g, index, c), c) >= 0; });
}

int liveRemoveConnection(Program& part, int index)
{
    return applyEdit(part, [&](ConnectionManager& g) { return g.removeAt(index); });
}

int liveReplaceConnection(Program& part, int index, const Connection& c)
{
    if (!acceptable(c))
        return -1;
    // The same endpoints (the word but its destination group, which the
    // table derives): only the amount and extra change, which no module,
    // source or routing depends on, only the gains.
    ConnectionManager& table = part.connections();
    if (index >= 0 && index < table.count() && (table.at(index).word & ~3u) == (c.word & ~3u)) {
        table.setAmount(index, c.amount);
        table.setExtra(index, c.extra);
        return 0;
    }
    return applyEdit(part, [&](ConnectionManager& g) {
        if (index < 0 || index >= g.count())
            return false;
        if (g.at(index).key() == c.key()) {
            g.setAt(index, c);
            g.rebuild();
            return true;
        }
        // Another destination: the connection moves to its sorted place.
        g.removeAt(index);
        return g.insertAt(sortedIndex(g, index, c), c) >= 0;
    });
}

} // namespace vk
