/*
 * Holds the module graph's connections in one table, ordered by key when it is assigned, and
 * derives from it the order of the modules, the counts per input and the gains. A stored table
 * comes in through load, which decodes the words, drops gain loops and hands the rest to assign.
 * assign, insertAt and removeAt run rebuild, which ends in recountInputs; the other edits of
 * endpoints run recountInputs alone, and edits of an amount or extra refresh one gain. The source
 * ports sit in the caller's array, parallel to the table, and the free functions at the end take
 * and return their references.
 */
#include "engine/graph/ConnectionManager.h"

#include "engine/graph/ModulePools.h"

#include <cstring>
#include <initializer_list>

namespace vk {
namespace {

// The constructor zeroes the counts first, so a type that gets no line here, such as
// kTypeArpeggiator, has no output ports and validRange refuses it as a source.
struct PortCountTable {
    uint8_t ports[kTypeCodeCount];
    constexpr PortCountTable()
        : ports()
    {
        ports[kTypeGate] = 1; // its state
        ports[kTypeKeyboard] = 7;
        ports[kTypeVco] = 5;
        ports[kTypeVcf] = 1;
        ports[kTypeEnvelope] = 1;
        ports[kTypeVca] = 3;
        ports[kTypeLfo] = 3;
        ports[kTypeMixer] = 1;
        ports[kTypeRingMod] = 1;
        // The pass-through and the stereo effects.
        for (int t : {kTypePassThrough, kTypeChorusFlanger, kTypeStereoDelay, kTypeReverb, kTypeDistortion,
                      kTypeParamEq, kTypePhaser, kTypeStereoPhaser})
            ports[t] = 2;
        ports[kTypeStepSequencer] = 12; // four values per lane
        ports[kTypeGalaxy] = 7;
        ports[kTypeNoise] = 5;
        ports[kTypePartRouter] = 2;
        ports[kTypeOutputStage] = 8; // three sends and the final pair
        ports[kTypeEffectWrapper] = 2; // the hosted effect's pair
        ports[kTypePartBus] = 8;
        ports[kTypeRiseEnvelope] = 1;
    }
};
constexpr PortCountTable kPortCounts;

// The filter's input whose sum moves its cutoff (in semitones).
constexpr int kVcfCutoffInput = 1;

// Whether a connection into this input may keep this scale. A factor of at
// most 1 can only soften the amount; a module whose output is bounded
// whatever arrives (an oscillator, an envelope, a gate...) may take any
// factor (the pitch scales of 7 to 72 semitones, the envelope times' key
// follow). Of the modules whose level follows their inputs, valid tables
// scale only a filter's cutoff: a factor of 100 on an amplifier's or an
// effect's input is a damaged table (+40 dB).
bool scaleAcceptedAt(int destType, int destInput, int scaleIndex)
{
    if (scaleIndex < 0 || scaleIndex >= kScaleCount)
        return false;
    if (connectionScale(scaleIndex) <= 1.0f || !passesInputLevel(destType))
        return true;
    return destType == kTypeVcf && destInput == kVcfCutoffInput;
}

bool isVoiceAmplifier(int slot)
{
    const SlotInfo& s = slotInfo(slot);
    return s.group == kGroupVoice && s.type == kTypeVca;
}

// A module's place in the graph's order: gate, keyboard, envelopes,
// amplifiers, other voice modules, part modules, global modules.
constexpr int kGraphCategories = 7;
int graphCategory(int slot)
{
    const SlotInfo& s = slotInfo(slot);
    // The group decides before the type: an amplifier type in the part group is category 5, not 3.
    // The results must stay within 0 to kGraphCategories - 1, as rebuild walks just those.
    if (s.group == kGroupPart)
        return 5;
    if (s.group == kGroupGlobal)
        return 6;
    switch (s.type) {
    case kTypeGate:
        return 0;
    case kTypeKeyboard:
        return 1;
    case kTypeEnvelope:
        return 2;
    case kTypeVca:
        return 3;
    default:
        return 4;
    }
}

// What rebuild and recountInputs read of every slot, looked up once (a live
// edit on the audio thread derives the tables again).
struct SlotFacts {
    int16_t firstInput[kSlotCount];
    uint8_t inputs[kSlotCount];
    uint8_t category[kSlotCount];
    int8_t pool[kSlotCount];
    bool voiceAmplifier[kSlotCount];
};

const SlotFacts& slotFacts()
{
    // Built on the first call, which the constructor of the first ConnectionManager makes through
    // clear and rebuild, so later edits only read it.
    static const SlotFacts facts = [] {
        SlotFacts f{};
        for (int slot = 0; slot < kSlotCount; ++slot) {
            f.firstInput[slot] = static_cast<int16_t>(slotFirstInput(slot));
            f.inputs[slot] = static_cast<uint8_t>(slotInfo(slot).inputs);
            f.category[slot] = static_cast<uint8_t>(graphCategory(slot));
            f.pool[slot] = static_cast<int8_t>(modulePoolOfType(slotInfo(slot).type));
            f.voiceAmplifier[slot] = isVoiceAmplifier(slot);
        }
        return f;
    }();
    return facts;
}

// Makes a connection's group bits agree with its destination slot.
Connection withDestGroup(Connection c)
{
    // The group is the word's lowest two bits: with a destination in group 2, a word ending in
    // binary 01 comes out ending in 10. recountInputs counts by these bits, so a stale group would
    // give wrong voice and part counts.
    c.word = (c.word & ~3u) | (static_cast<uint32_t>(slotInfo(c.destSlot()).group) & 3u);
    return c;
}

// The flag bit is 0 in connections made here; those read from external words carry their own.
// Endpoints must have passed validRange, since the destination's slot info is looked up at once.
Connection makeConnection(int srcSlot, int srcPort, int kind, int dstSlot, int dstInput, int16_t amount, uint16_t extra,
                          int bits14)
{
    Connection c;
    c.word = Connection::makeWord(slotInfo(dstSlot).group, 0, srcSlot, srcPort, bits14, dstSlot, dstInput, kind);
    c.amount = amount;
    c.extra = extra;
    return c;
}

// Amount, extra, flag and bits 14 to 16 are left out, so two entries that differ only in these
// count as the same connection.
bool sameEndpoints(const Connection& c, int srcSlot, int srcPort, int kind, int dstSlot, int dstInput)
{
    return c.sourceSlot() == srcSlot && c.sourcePort() == srcPort && c.kind() == kind && c.destSlot() == dstSlot
           && c.destInput() == dstInput;
}

bool validRange(int srcSlot, int srcPort, int dstSlot, int dstInput)
{
    // The slot tests come first so that slotInfo is reached only with slots in range.
    return srcSlot >= 0 && srcSlot < kSlotCount && dstSlot >= 0 && dstSlot < kSlotCount && srcPort >= 0 && dstInput >= 0
           && dstInput < slotInfo(dstSlot).inputs && srcPort < moduleOutputPortCount(slotInfo(srcSlot).type);
}

} // namespace

int moduleOutputPortCount(int typeCode)
{
    return typeCode >= 0 && typeCode < kTypeCodeCount ? kPortCounts.ports[typeCode] : 0;
}

bool connectionEndpointsValid(const Connection& c)
{
    return validRange(c.sourceSlot(), c.sourcePort(), c.destSlot(), c.destInput());
}

// Each end is named by group, type and instance, packed in bytes: the group in the high byte of
// one word, then instance over type in the next. A w[5] of 0x0301 means kind 3 into input 1. The
// group in w[2]'s high byte is ignored, because the destination slot supplies it. On failure *out
// is left untouched.
bool readExternalConnection(const uint16_t* w, Connection* out)
{
    const int srcSlot = moduleSlotOf(w[0] >> 8, w[1] & 0xFF, w[1] >> 8);
    const int dstSlot = moduleSlotOf(w[3] >> 8, w[4] & 0xFF, w[4] >> 8);
    if (srcSlot < 0 || dstSlot < 0)
        return false;
    Connection c;
    c.word = Connection::makeWord(slotInfo(dstSlot).group, w[0] & 1, srcSlot, w[2] & 0xF, w[3] & 7, dstSlot, w[5] & 0xF,
                                  (w[5] >> 8) & 0xF);
    c.amount = static_cast<int16_t>(w[6]);
    c.extra = w[7];
    if (!connectionEndpointsValid(c))
        return false;
    if (!scaleAcceptedAt(slotInfo(dstSlot).type, c.destInput(), c.scaleIndex()))
        c.extra &= 0xFu; // counts as scale 0 (factor 1); the curve stays
    *out = c;
    return true;
}

bool passesInputLevel(int typeCode)
{
    // False marks the types whose output does not follow the level of their inputs. Both
    // scaleAcceptedAt and dropGainLoops depend on this, and a type added without a case here gets
    // the stricter treatment of the default.
    switch (typeCode) {
    case kTypeGate:
    case kTypeKeyboard:
    case kTypeVco:
    case kTypeEnvelope:
    case kTypeStepSequencer:
    case kTypeGalaxy:
    case kTypeNoise:
    case kTypePartSettings:
    case kTypeArpeggiator:
    case kTypePlaceholder:
        return false;
    default:
        return true;
    }
}

// Compacts the array in place and returns the new count. Earlier entries win: with A to B kept, a
// later B to A is dropped, while a second A to B stays. The result therefore depends on the order
// of the input. Connections with a module outside the level-passing set at either end are kept
// without being tracked.
int dropGainLoops(Connection* conns, int count)
{
    // Each slot is one bit of a 64-bit word in reach.
    static_assert(kSlotCount <= 64);
    // reach[s]: the slots that slot s feeds through kept connections between
    // level-passing modules.
    uint64_t reach[kSlotCount] = {};
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const Connection c = conns[i];
        const int src = c.sourceSlot();
        const int dst = c.destSlot();
        const bool inLoopSet = src < kSlotCount && dst < kSlotCount && passesInputLevel(slotInfo(src).type)
                               && passesInputLevel(slotInfo(dst).type);
        if (inLoopSet) {
            // If dst already feeds src, directly or through others, adding src to dst would
            // complete a circle; a module feeding itself is the shortest case.
            if (src == dst || (reach[dst] >> src & 1u) != 0)
                continue; // it would close a loop
            // Everything dst reaches becomes reachable from src and from each slot that reaches
            // src, which keeps reach transitive. With B to C kept first, adding A to B gives A
            // both B and C.
            const uint64_t gained = uint64_t{1} << dst | reach[dst];
            for (int s = 0; s < kSlotCount; ++s)
                if (s == src || (reach[s] >> src & 1u) != 0)
                    reach[s] |= gained;
        }
        conns[kept++] = c;
    }
    return kept;
}

// The reverse of readExternalConnection, filling eight words. Both slots must be valid, since
// group, type and instance come from their slot info. A group 1 source with its flag set gives a
// w[0] of 0x0101.
void writeExternalConnection(const Connection& c, uint16_t* w)
{
    const SlotInfo& src = slotInfo(c.sourceSlot());
    const SlotInfo& dst = slotInfo(c.destSlot());
    const auto u8 = [](int v) { return static_cast<uint16_t>(v & 0xFF); };
    w[0] = static_cast<uint16_t>(u8(src.group) << 8 | c.flagBit());
    w[1] = static_cast<uint16_t>(u8(src.instance) << 8 | u8(src.type));
    w[2] = static_cast<uint16_t>(u8(c.destGroup()) << 8 | c.sourcePort());
    w[3] = static_cast<uint16_t>(u8(dst.group) << 8 | c.bits14to16());
    w[4] = static_cast<uint16_t>(u8(dst.instance) << 8 | u8(dst.type));
    w[5] = static_cast<uint16_t>(c.kind() << 8 | c.destInput());
    w[6] = static_cast<uint16_t>(c.amount);
    w[7] = c.extra;
}

// ---------------------------------------------------------------------------

ConnectionManager::ConnectionManager()
{
    clear();
}

void ConnectionManager::clear()
{
    count_ = 0;
    pending_ = 0;
    rebuild(nullptr);
}

// Takes the table in one or more chunks, collected in the caller's storage, which must stay the
// same between calls and hold kCapacity entries. Unreadable connections and those beyond the
// capacity are skipped. table_ keeps its old content until the last chunk.
void ConnectionManager::load(const uint16_t* words, int count, Connection* storage, bool first, bool last)
{
    if (first)
        pending_ = 0;
    for (int i = 0; i < count; ++i) {
        Connection c;
        if (pending_ < kCapacity && readExternalConnection(words + i * kExternalConnectionWords, &c))
            storage[pending_++] = c;
    }
    if (last) {
        // Loops are searched for in the order of loading, before assign sorts, so the stored order
        // decides which connection of a loop goes.
        const int n = dropGainLoops(storage, pending_);
        pending_ = 0;
        assign(storage, n, nullptr);
    }
}

void ConnectionManager::assign(const Connection* conns, int count, int* remap)
{
    int n = 0;
    for (int i = 0; i < count && n < kCapacity; ++i) {
        if (!connectionEndpointsValid(conns[i]))
            continue;
        // Insertion sort keeps connections of equal keys in their order.
        const Connection c = withDestGroup(conns[i]);
        int j = n;
        // Keys 5, 2, 5 become 2, 5, 5 with the first 5 still ahead, because an equal key stops the
        // shift.
        while (j > 0 && table_[j - 1].key() > c.key()) {
            table_[j] = table_[j - 1];
            --j;
        }
        table_[j] = c;
        ++n;
    }
    count_ = n;
    rebuild(remap);
}

// Places the connection at the caller's index without comparing keys, so the caller answers for
// the table's order. An index equal to count_ appends. A non-null remap needs kMaxModules entries.
int ConnectionManager::insertAt(int index, const Connection& c, int* remap)
{
    if (count_ >= kCapacity || index < 0 || index > count_ || !connectionEndpointsValid(c))
        return -1;
    // The tail moves up by one entry; the capacity test above guarantees the room, and appending
    // moves nothing.
    std::memmove(&table_[index + 1], &table_[index], sizeof(Connection) * static_cast<size_t>(count_ - index));
    table_[index] = withDestGroup(c);
    ++count_;
    rebuild(remap);
    return index;
}

// Finds its own place by key and returns it, so that the caller can shift its parallel array. The
// module list is not rebuilt: a source outside it keeps a slotModule of -1, and
// acquireConnectionSources then stores a null port.
int ConnectionManager::insert(int srcSlot, int srcPort, int kind, int dstSlot, int dstInput, int16_t amount,
                              uint16_t extra, int bits14)
{
    if (count_ >= kCapacity || !validRange(srcSlot, srcPort, dstSlot, dstInput))
        return -1;
    const Connection c = makeConnection(srcSlot, srcPort, kind, dstSlot, dstInput, amount, extra, bits14);
    int index = 0;
    // Stops at the first equal key, so a new connection goes in front of those with the same key,
    // whereas assign puts later ones behind.
    while (index < count_ && table_[index].key() < c.key())
        ++index;
    std::memmove(&table_[index + 1], &table_[index], sizeof(Connection) * static_cast<size_t>(count_ - index));
    table_[index] = c;
    ++count_;
    recountInputs();
    return index;
}

bool ConnectionManager::setAt(int index, const Connection& c)
{
    if (index < 0 || index >= count_ || !connectionEndpointsValid(c))
        return false;
    // Only the group bits are corrected; the entry stays at this index whatever its key, and the
    // module list is left as it was.
    table_[index] = withDestGroup(c);
    recountInputs();
    return true;
}

int ConnectionManager::replace(int oldSrcSlot, int, int srcSlot, int srcPort, int kind, int dstSlot, int dstInput,
                               int16_t amount, uint16_t extra, int bits14)
{
    if (count_ == 0 || count_ >= kCapacity || !validRange(srcSlot, srcPort, dstSlot, dstInput))
        return -1;
    const Connection c = makeConnection(srcSlot, srcPort, kind, dstSlot, dstInput, amount, extra, bits14);
    for (int i = 0; i < count_; ++i) {
        if (table_[i].key() >= c.key() && table_[i].sourceSlot() == oldSrcSlot) {
            table_[i] = c;
            recountInputs();
            return i;
        }
    }
    return -1;
}

// Runs rebuild, so modules that no connection brings in any more leave the list and the others can
// change index; remap tells the caller how.
bool ConnectionManager::removeAt(int index, int* remap)
{
    if (index < 0 || index >= count_)
        return false;
    std::memmove(&table_[index], &table_[index + 1], sizeof(Connection) * static_cast<size_t>(count_ - index - 1));
    --count_;
    rebuild(remap);
    return true;
}

// Takes out the first match only, so a duplicate survives until another call. The module list
// stays as it is, which keeps module indices valid, and the returned index tells the caller which
// entry of its parallel array to close up.
int ConnectionManager::remove(int srcSlot, int srcPort, int kind, int dstSlot, int dstInput)
{
    for (int i = 0; i < count_; ++i) {
        if (sameEndpoints(table_[i], srcSlot, srcPort, kind, dstSlot, dstInput)) {
            std::memmove(&table_[i], &table_[i + 1], sizeof(Connection) * static_cast<size_t>(count_ - i - 1));
            --count_;
            recountInputs();
            return i;
        }
    }
    return -1;
}

// gains_ caches connectionGain for each entry, so it has to follow every change of amount or
// extra. Counts and layout_ do not depend on the amount and stay.
bool ConnectionManager::setAmount(int index, int16_t amount)
{
    if (index < 0 || index >= count_)
        return false;
    table_[index].amount = amount;
    gains_[index] = connectionGain(table_[index]);
    return true;
}

bool ConnectionManager::setExtra(int index, uint16_t extra)
{
    if (index < 0 || index >= count_)
        return false;
    table_[index].extra = extra;
    gains_[index] = connectionGain(table_[index]);
    return true;
}

int ConnectionManager::update(int srcSlot, int srcPort, int kind, int dstSlot, int dstInput, int16_t amount,
                              uint16_t extra, int bits14)
{
    for (int i = 0; i < count_; ++i) {
        Connection& c = table_[i];
        if (sameEndpoints(c, srcSlot, srcPort, kind, dstSlot, dstInput)) {
            c.amount = amount;
            c.extra = extra;
            // Replaces just bits 14 to 16; a bits14 of 5 sets them to 0x14000. The endpoints are
            // unchanged, so the counts still hold and one new gain is enough.
            c.word = (c.word & ~(7u << 14)) | (static_cast<uint32_t>(bits14) & 7u) << 14;
            gains_[i] = connectionGain(c);
            return i;
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------

void ConnectionManager::rebuild(int* remap)
{
    const SlotFacts& facts = slotFacts();
    // The old order is saved before moduleSlot_ is overwritten, because remap is worked out from
    // it at the end.
    int8_t oldSlots[kMaxModules];
    const int oldCount = moduleCount_;
    std::memcpy(oldSlots, moduleSlot_, sizeof oldSlots);

    // Modules in order of first appearance: sources, and voice amplifiers as
    // destinations.
    int8_t seen[kMaxModules];
    int seenCount = 0;
    bool inGraph[kSlotCount] = {};
    const auto note = [&](int slot) {
        // Each slot is listed once, and past kMaxModules further modules are left out, which gives
        // them a slotModule_ of -1. A destination that is neither a source nor a voice amplifier
        // gets no place either.
        if (slot >= 0 && slot < kSlotCount && !inGraph[slot] && seenCount < kMaxModules) {
            inGraph[slot] = true;
            seen[seenCount++] = static_cast<int8_t>(slot);
        }
    };
    for (int i = 0; i < count_; ++i) {
        note(table_[i].sourceSlot());
        const int dest = table_[i].destSlot();
        if (dest < kSlotCount && facts.voiceAmplifier[dest])
            note(dest);
    }

    // Categories in graph order (graphCategory), each in order of appearance.
    int perCategory[kGraphCategories] = {};
    moduleCount_ = 0;
    // With filter, gate, amplifier and oscillator of a voice seen in that order, the list becomes
    // gate, amplifier, filter, oscillator: the filter and the oscillator share category 4 and keep
    // their order.
    for (int cat = 0; cat < kGraphCategories; ++cat) {
        for (int k = 0; k < seenCount; ++k) {
            if (facts.category[seen[k]] != cat)
                continue;
            moduleSlot_[moduleCount_] = seen[k];
            modulePool_[moduleCount_] = facts.pool[seen[k]];
            ++moduleCount_;
            ++perCategory[cat];
        }
    }
    // These members are counts, not indices. As the categories lie one after another, their
    // running sums give the bounds: voice modules fill 0 to voiceModules_ - 1, part modules
    // follow, then global ones.
    gate_ = perCategory[0];
    keyboard_ = perCategory[1];
    envelopes_ = perCategory[2];
    amplifiers_ = perCategory[3];
    voiceModules_ = perCategory[0] + perCategory[1] + perCategory[2] + perCategory[3] + perCategory[4];
    partModules_ = perCategory[5];
    globalModules_ = perCategory[6];
    for (int k = moduleCount_; k < kMaxModules; ++k) {
        moduleSlot_[k] = -1;
        modulePool_[k] = -1;
    }
    for (auto& m : slotModule_)
        m = -1;
    for (int k = 0; k < moduleCount_; ++k)
        slotModule_[moduleSlot_[k]] = static_cast<int8_t>(k);

    // remap[k] is the new index of the module that was at k, or -1 if it left. When the middle one
    // of three modules goes and the rest keep their order, it starts 0, -1, 1.
    if (remap != nullptr) {
        for (int k = 0; k < kMaxModules; ++k)
            remap[k] = -1;
        for (int k = 0; k < oldCount; ++k)
            remap[k] = slotModule_[oldSlots[k]];
    }

    recountInputs();
}

// Derives everything that depends on the entries but not on the module order, so an edit that
// leaves the module list alone can call it without rebuild.
void ConnectionManager::recountInputs()
{
    const SlotFacts& facts = slotFacts();
    // Changes with every recount, so a differing value shows that the table was edited. The wrap
    // goes to 1, so a recount never leaves 0.
    layout_ = layout_ == UINT32_MAX ? 1 : layout_ + 1;
    std::memset(inputCounts_, 0, sizeof inputCounts_);
    std::memset(arriving_, 0, sizeof arriving_);
    std::memset(leaving_, 0, sizeof leaving_);
    for (auto& f : firstConnection_)
        f = static_cast<int16_t>(count_);
    voiceConnections_ = 0;
    voicePartConnections_ = 0;
    // Running backwards leaves the lowest index in firstConnection_, as the last write for a slot
    // is its first entry. Slots without connections keep count_.
    for (int i = count_ - 1; i >= 0; --i) {
        const Connection& c = table_[i];
        if (c.sourceSlot() < kSlotCount)
            ++leaving_[c.sourceSlot()];
        const int slot = c.destSlot();
        if (slot >= kSlotCount)
            continue;
        firstConnection_[slot] = static_cast<int16_t>(i);
        if (c.destInput() < facts.inputs[slot]) {
            ++inputCounts_[facts.firstInput[slot] + c.destInput()];
            ++arriving_[slot];
        }
        if (c.destGroup() == kGroupVoice)
            ++voiceConnections_;
        // Relies on the voice group's code being below the part group's, so that this count
        // includes the voice connections.
        if (c.destGroup() <= kGroupPart)
            ++voicePartConnections_;
    }
    for (int i = 0; i < count_; ++i)
        gains_[i] = connectionGain(table_[i]);
    std::memcpy(firstInput_, facts.firstInput, sizeof firstInput_);
}

int ConnectionManager::arriving(int slot) const
{
    return slot >= 0 && slot < kSlotCount ? arriving_[slot] : 0;
}

int ConnectionManager::leaving(int slot) const
{
    if (slot >= 0 && slot < kSlotCount)
        return leaving_[slot];
    int n = 0;
    for (int i = 0; i < count_; ++i)
        n += table_[i].sourceSlot() == slot ? 1 : 0;
    return n;
}

// The slot's connections must lie together in the table, since only the start is looked up:
// starting at 4 with three arriving, they are entries 4 to 6. The result points into table_ and
// gains_, so an edit of the table makes it stale.
ModuleInputs ConnectionManager::inputsOf(int slot, Port* const* sources) const
{
    if (slot < 0 || slot >= kSlotCount || arriving_[slot] == 0)
        return {};
    const int first = firstConnection_[slot];
    return {table_ + first, sources + first, inputCounts_ + firstInput_[slot], gains_ + first};
}

// ---------------------------------------------------------------------------

void acquirePortReference(Port& port)
{
    // releasePortReference makes the same test, so a reference goes back to the place that counted
    // it, provided the port's kind and pool have not changed in between.
    if (port.isAudio() && port.pool != nullptr)
        port.pool->acquire(port);
    else
        ++port.readers;
}

void releasePortReference(Port& port)
{
    // The plain count stops at 0, so a surplus release cannot make it negative.
    if (port.isAudio() && port.pool != nullptr)
        port.pool->release(port);
    else if (port.readers > 0)
        --port.readers;
}

// Fills sources[begin .. end) with the ports the table names, null where the module or port does
// not exist. Old pointers are overwritten without a release, so they must be released beforehand.
// The module list has to be current, because modules is indexed through slotModule.
int acquireConnectionSources(const ConnectionManager& table, ModuleRecord* const* modules, int begin, int end,
                             Port** sources)
{
    if (begin < 0)
        begin = 0;
    if (end > table.count())
        end = table.count();
    int result = 0;
    for (int i = begin; i < end; ++i) {
        const int k = table.slotModule(table.at(i).sourceSlot());
        ModuleRecord* m = k >= 0 ? modules[k] : nullptr;
        Port* port = m != nullptr ? modulePort(m, table.at(i).sourcePort()) : nullptr;
        sources[i] = port;
        if (port == nullptr)
            continue;
        acquirePortReference(*port);
        // A missing buffer does not end the loop: the remaining ports are still acquired, and the
        // caller that gets -1 can release the whole range in the usual way.
        if (port->isAudio() && !port->hasBuffer())
            result = -1;
    }
    return result;
}

void releaseConnectionSources(Port** sources, int begin, int end)
{
    if (begin < 0)
        begin = 0;
    // Held to the capacity rather than the table's count, so pointers beyond a table that has
    // since shrunk can still be released.
    if (end > ConnectionManager::kCapacity)
        end = ConnectionManager::kCapacity;
    for (int i = begin; i < end; ++i) {
        if (sources[i] != nullptr)
            releasePortReference(*sources[i]);
        // Clearing the pointer makes a second release of the same range do nothing.
        sources[i] = nullptr;
    }
}

// Expects the voice connections at the front of the table, as it takes their count for the range.
// It must run while the table still matches sources, because the source's group is read from the
// table.
void releaseVoiceSources(const ConnectionManager& table, Port** sources)
{
    for (int i = 0; i < table.voiceConnections(); ++i) {
        // References on ports of the voice's own modules are not given back here; their pointers
        // are only cleared.
        if (sources[i] != nullptr && slotInfo(table.at(i).sourceSlot()).group != kGroupVoice)
            releasePortReference(*sources[i]);
        sources[i] = nullptr;
    }
}

} // namespace vk
