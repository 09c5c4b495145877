/*
 * Turns a part's decoded slot blocks and connection table into a graph of pooled module objects,
 * and assigns the kernel's shared voices to notes over that graph. The blocks sit in one aligned
 * allocation; module and source pointers are valid only while the graph is built, so notes are
 * refused before that. Routing is derived lazily: whatever changes the modules or sources zeroes
 * the stored layout number, and the next processing pass derives it again. Note handling keeps two
 * lists beside the voice records: held notes count once per key, released ones once per voice, and
 * the polyphony limit is computed from both.
 */
#include "engine/graph/Program.h"

#include "engine/graph/ModulePools.h"
#include "engine/modules/Keyboard.h"
#include "engine/modules/ModuleTypes.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vk {
namespace {

constexpr int kNoNote = -1;

// Rounding up to 16 keeps each following block aligned when they are laid end to end: a 40-byte
// block takes (40 + 15) & ~15 = 48 bytes. The constructor uses this both to total and to place the
// blocks, so the two loops must agree.
size_t alignedBlockSize(int slot)
{
    size_t size = std::max({moduleTypeOps(slotInfo(slot).type).blockSize, sizeof(PartSettingsBlock),
                            slot == kConnectionTableSlot ? sizeof(ConnectionTableBlock) : size_t{0}});
    return (size + 15) & ~size_t{15};
}

} // namespace

Program::Program()
{
    size_t total = 0;
    for (int s = 0; s < kPartSlots; ++s)
        total += alignedBlockSize(s);
    // The trailing () zeroes the bytes, which is the starting state of the blocks that get no
    // constructor call below. The 16 spare bytes leave room to move the first block up to an
    // aligned address.
    blockStorage_.reset(new unsigned char[total + 16]());
    auto base = reinterpret_cast<uintptr_t>(blockStorage_.get());
    // Distance from the allocation to the next multiple of 16: 0 when already aligned, 8 when the
    // address ends in 8, at most 15.
    size_t offset = ((base + 15) & ~uintptr_t{15}) - base;
    for (int s = 0; s < kPartSlots; ++s) {
        blocks_[s] = reinterpret_cast<BlockHeader*>(blockStorage_.get() + offset);
        offset += alignedBlockSize(s);
    }
    // These two blocks are built in place inside the byte array. The array owns only bytes, so no
    // destructor runs for them.
    new (blocks_[kPartSettingsSlot]) PartSettingsBlock();
    auto* table = new (blocks_[kConnectionTableSlot]) ConnectionTableBlock();
    table->manager = &manager_;
    table->owner = this;
}

Program::~Program() = default;

void Program::setup(int index, EngineContext* ctx, ModulePools* pools, Voice* voices)
{
    index_ = index;
    ctx_ = ctx;
    pools_ = pools;
    voices_ = voices;
    held_.setPart(index);
    released_.setPart(index);
    PartSettingsBlock& ps = settings();
    ps.keyLow = 0;
    ps.keyHigh = 127;
    ps.polyphony = kVoiceCount;
    ps.priority = 0;
    // Needs index_ to be set already, since the header stores the part number.
    for (int s = 0; s < kPartSlots; ++s)
        writeHeader(s);
}

void Program::writeHeader(int slot)
{
    const SlotInfo& info = slotInfo(slot);
    BlockHeader* h = blocks_[slot];
    h->group = static_cast<uint8_t>(info.group);
    h->slot = static_cast<uint8_t>(slot);
    h->type = static_cast<uint8_t>(info.type);
    h->instance = static_cast<uint8_t>(info.instance);
    // Parts are numbered from 1 here, while index_ counts from 0: index 0 is written as part 1.
    h->part = static_cast<uint8_t>(index_ + 1);
}

BlockHeader* Program::block(int slot) const
{
    return slot >= 0 && slot < kPartSlots ? blocks_[slot] : nullptr;
}

PartSettingsBlock& Program::settings() const
{
    return *reinterpret_cast<PartSettingsBlock*>(blocks_[kPartSettingsSlot]);
}

int Program::voicesPerNote() const
{
    // Bits 10-12 of the mode word, capped at 4: mode 0x1400 gives 5, so 4 voices. 0 is passed
    // through, and noteOn refuses to play with it.
    return std::min(static_cast<int>((settings().mode >> 10) & 7u), 4);
}

int Program::polyphony() const
{
    return std::clamp(static_cast<int>(settings().polyphony), 1, kVoiceCount);
}

void Program::applyBlock(int slot, int blockWords, const uint16_t* cmd)
{
    if (slot < 0 || slot >= kPartSlots || cmd == nullptr || blockWords < 0)
        return;
    // The header is restored even when the type has no apply function.
    writeHeader(slot);
    if (auto apply = moduleTypeOps(slotInfo(slot).type).apply)
        apply(cmd, blockWords, blocks_[slot], ctx_);
}

void Program::recountModuleConnections()
{
    for (int s = 0; s < kPartSlots; ++s) {
        // Capped to fit the header's byte. Without the cap, 256 leaving connections would wrap to
        // 0, and a voice skips most modules whose count is 0.
        blocks_[s]->arriving = static_cast<uint8_t>(std::min(manager_.arriving(s), 255));
        blocks_[s]->leaving = static_cast<uint8_t>(std::min(manager_.leaving(s), 255));
    }
}

// ---------------------------------------------------------------------------
// Graph

int Program::buildGraph(ModuleRecord* const* globalModules)
{
    // Voices hold references into the old graph, so it has to be released completely before the
    // pointers below are cleared.
    if (built_ != 0)
        releaseGraph();
    globalList_ = globalModules;
    pitchBend = 0.0f;
    for (int k = 0; k < kMaxGraphModules; ++k) {
        modules_[k] = nullptr;
        setOwned(k, false);
    }

    enterGlobalModules();
    for (int k = manager_.firstPartModule(); k < manager_.firstGlobalModule(); ++k) {
        ModuleRecord* m = takePartModule(manager_.moduleSlot(k));
        if (m == nullptr) {
            // Gives back the modules taken so far; the ownership bits record exactly which ones.
            // built_ stays 0, so notes and processing remain refused.
            teardownGraph();
            return -1;
        }
        modules_[k] = m;
        setOwned(k, true);
    }
    // Runs after both part and global modules are in place, because a connection's source is
    // looked up in modules_.
    if (acquireConnectionSources(manager_, modules_, manager_.voiceConnections(), manager_.voicePartConnections(),
                                 sources_)
        < 0) {
        teardownGraph();
        return -1;
    }
    assignPasses();
    recountModuleConnections();
    built_ = 1;
    return 0;
}

// Global modules by slot, behind the part modules.
void Program::enterGlobalModules()
{
    for (int k = manager_.firstGlobalModule(); k < manager_.moduleCount() && k < kMaxGraphModules; ++k) {
        const int slot = manager_.moduleSlot(k);
        // An index the part owns keeps its pool object: overwriting the pointer would lose what
        // teardownGraph needs to return it.
        if (owns(k))
            continue;
        modules_[k] = globalModuleOf(slot);
    }
}

ModuleRecord* Program::globalModuleOf(int slot) const
{
    // The list ends with a null pointer. A null list, or a slot that is not in it, gives null.
    for (ModuleRecord* const* g = globalList_; g != nullptr && *g != nullptr; ++g)
        if ((*g)->block != nullptr && (*g)->block->slot == slot)
            return *g;
    return nullptr;
}

ModuleRecord* Program::takePartModule(int slot)
{
    const int type = slotInfo(slot).type;
    ModuleRecord* m = moduleTypeOps(type).objectSize != 0 ? pools_->allocate(type) : nullptr;
    if (m != nullptr)
        initModule(m, type, blocks_[slot], 0, ctx_);
    return m;
}

// Replaces the pointers without releasing the old objects, so the caller must deal with those.
// partModules is read only at part-level indices, and a null entry there is left unowned.
void Program::adoptModules(ModuleRecord* const* partModules)
{
    for (int k = 0; k < kMaxGraphModules; ++k) {
        const bool partLevel = k >= manager_.firstPartModule() && k < manager_.firstGlobalModule();
        modules_[k] = partLevel ? partModules[k] : nullptr;
        setOwned(k, partLevel && partModules[k] != nullptr);
    }
    enterGlobalModules();
}

void Program::teardownGraph()
{
    // Port references go back first, while the modules that contain the ports still belong to this
    // part.
    releaseConnectionSources(sources_, 0, ConnectionManager::kCapacity);
    // The objects this part took, whatever the table has become since.
    for (int k = 0; k < kMaxGraphModules; ++k) {
        if (owns(k) && modules_[k] != nullptr) {
            resetModule(modules_[k]);
            pools_->release(modules_[k]);
        }
        modules_[k] = nullptr;
        setOwned(k, false);
    }
    built_ = 0;
}

int Program::releaseGraph()
{
    if (built_ == 0)
        return 0;
    // Voices go before the part modules because they may still hold references to those modules'
    // ports.
    for (int i = 0; i < kVoiceCount; ++i)
        if (voices_[i].partIndex() == index_)
            freeVoice(voices_[i]);
    held_.clear();
    released_.clear();
    activeVoices_ = 0;
    teardownGraph();
    return 0;
}

void Program::processModules(int pass)
{
    if (built_ == 0)
        return;
    if (routeLayout_ != manager_.layout())
        refreshRoutes();
    // Visits the set bits from lowest to highest, clearing one per turn: ownership 0b1010 runs
    // module 1, then module 3.
    for (uint64_t left = ownedModules_; left != 0; left &= left - 1u) {
        const int k = __builtin_ctzll(left);
        ModuleRecord* m = modules_[k];
        if (m == nullptr || m->block == nullptr || m->block->pass != pass)
            continue;
        processModule(m, inputs_[k]);
    }
}

void Program::refreshRoutes()
{
    for (int k = 0; k < kMaxGraphModules; ++k) {
        const ModuleRecord* m = modules_[k];
        const int slot = m != nullptr && m->block != nullptr ? m->block->slot : -1;
        ModuleInputs& in = inputs_[k];
        in = manager_.inputsOf(slot, sources_);
        // The plan points into routes_ only when one could be made; otherwise it is null. An index
        // without a module or block has slot -1 and gets no plan.
        in.plan = slot >= 0 && slot < kSlotCount && makeRoutePlan(in, slotInfo(slot).inputs, routes_[k]) ? &routes_[k]
                                                                                                         : nullptr;
    }
    routeLayout_ = manager_.layout();
}

void Program::setOwned(int k, bool owned)
{
    // The shifted 1 must be 64 bits wide, since a graph index can exceed 31.
    ownedModules_ = owned ? ownedModules_ | uint64_t{1} << k : ownedModules_ & ~(uint64_t{1} << k);
    // A changed module makes the derived inputs stale, so processModules has to derive them again.
    routeLayout_ = 0;
}

void Program::setGateState(int state)
{
    if (built_ == 0)
        return;
    const int k = manager_.slotModule(kPartGateSlot);
    // Acts only on a gate object the part took from its own pool.
    if (k >= 0 && k < kMaxGraphModules && owns(k))
        setGateModuleState(modules_[k], state);
}

// Stores the pass in each block header, where processModules compares it. It reads the module
// pointers, so buildGraph calls it only after they are filled in.
void VektariQXProgram::assignPasses()
{
    ConnectionManager& graph = connections();
    for (int k = graph.firstPartModule(); k < graph.firstGlobalModule() && k < kMaxGraphModules; ++k)
        if (ModuleRecord* m = modules()[k]; m != nullptr && m->block != nullptr)
            m->block->pass = moduleword::type(m->word) == kTypeGate ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Voices and notes

void Program::freeVoice(Voice& v)
{
    if (activeVoices_ > 0)
        --activeVoices_;
    // stopVoice returns only the voice's own modules; the references it took on part and global
    // module ports must be given back separately.
    releaseVoiceSharedSources(v);
    const int note = v.note;
    stopVoice(v);
    released_.remove(note);
}

// Starts a note with its gate reopened, unlike retarget, which changes the note and leaves both
// the gate and the voice's state as they are.
void Program::gateVoice(Voice& v, int note, int velocity)
{
    v.setState(kVoiceOn);
    v.note = static_cast<uint8_t>(note);
    setGateModuleState(v.noteGate(), 1);
    keyboardNoteOn(v.keyboard(), note, velocity);
}

void Program::retarget(Voice& v, int note, int velocity)
{
    v.note = static_cast<uint8_t>(note);
    keyboardNoteOn(v.keyboard(), note, velocity);
}

uint32_t Program::voicesThatMayBeFree() const
{
    static_assert(kVoiceCount == 32, "one bit per voice in a 32-bit word");
    // Voice 0's pointer stands for all of them: the word has one bit per voice.
    const uint32_t* busy = voices_ != nullptr ? voices_[0].busyVoices : nullptr;
    if (busy == nullptr)
        return voices_ != nullptr ? ~0u : 0u;
    return ~*busy;
}

int Program::noteOn(int note, int velocity)
{
    const int V = voicesPerNote();
    if (V == 0 || built_ == 0)
        return -1;
    note &= 0x7F;
    velocity &= 0x7F;
    const int P = polyphony();
    const int A = assignMode();

    // Tested before the note is added, so the part gate opens only on the first held key.
    if (held_.empty())
        setGateState(1);

    int e = kNoNote; // the note whose voices are taken over
    if (P != 1) {
        // A repeated note takes over its own voice, a releasing one before a held one, rather than
        // sounding twice.
        if (A == kAssignPoly) {
            if (released_.contains(note)) {
                released_.remove(note);
                e = note;
            } else if (held_.contains(note)) {
                held_.remove(note);
                e = note;
            }
        } else if (A == kAssignPolyReuse) {
            // Here the held voice of the same note comes first; failing that, a releasing voice is
            // reused even when the polyphony still has room, preferably one with the same note,
            // else the oldest.
            if (held_.contains(note)) {
                held_.remove(note);
                e = note;
            } else if (!released_.empty()) {
                e = released_.contains(note) ? note : released_.headNote();
                released_.remove(e);
            }
        }
        if (A == kAssignPoly || A == kAssignPolyReuse) {
            if (held_.full()) {
                e = held_.headNote();
                held_.removeHead();
                held_.append(note, velocity);
            } else {
                held_.append(note, velocity);
                // A held entry stands for V voices, a released entry for one. With V = 2 and P =
                // 4, two held notes and one releasing voice make 2 * 2 + 1 = 5, so the oldest
                // released entry is dropped.
                if (held_.count() * V + released_.count() > P) {
                    if (!released_.empty()) {
                        e = released_.headNote();
                        released_.removeHead();
                    } else {
                        e = held_.headNote();
                        held_.removeHead();
                    }
                }
            }
        }
    }

    int result = 0;
    int started = 0, seen = 0, busy = 0;
    bool reuse = false;
    const int stolen = e;
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = voices_[i];
        // Free voices are passed over while e is set, so the takeover happens before a new voice
        // is started.
        if (v.state() == kVoiceFree && v.partIndex() == kNoPart && e == kNoNote) {
            ++started;
            // Started but not gated or counted here: in the solo modes soloTail does both.
            if (P == 1) {
                result = startVoice(v, *this, note, index_);
                if (result < 0 || started == V)
                    break;
                continue;
            }
            ++activeVoices_;
            if (!reuse) {
                result = startVoice(v, *this, note, index_);
                if (result < 0) {
                    --activeVoices_;
                    break;
                }
            } else {
                // A taken-over voice still has its modules and sources, so startVoice is skipped
                // and only its ownership is restored.
                v.setPartIndex(index_);
                v.part = this;
                v.releaseFlag = 0;
                reuse = false;
                // With several voices per note, the search goes on for the next voice of the
                // stolen note.
                if (V > 1 && started < V)
                    e = stolen;
            }
            gateVoice(v, note, velocity);
            if (started == V)
                break;
        } else if (v.partIndex() == index_ && e != kNoNote && v.note == e) {
            if (v.state() != kVoiceFree) {
                if (activeVoices_ > 0)
                    --activeVoices_;
                // Marks the voice free without stopVoice, so its objects stay with it. Stepping i
                // back sends the same voice through the first branch, which now finds it free and
                // reuses it.
                v.setPartIndex(kNoPart);
                v.setState(kVoiceFree);
                released_.remove(v.note);
                reuse = true;
                e = kNoNote;
                --i; // examine the same voice again
                continue;
            }
            e = kNoNote;
        } else if (v.partIndex() == index_) {
            if (++seen == V) {
                // The part already has its V voices, so no more are started; in a solo mode
                // soloTail directs the existing ones to the new note.
                if (P == 1)
                    break;
                busy += V;
                seen = 0;
                if (busy == held_.count() * V + released_.count())
                    break;
            }
        }
    }
    if (A == kAssignSoloLow || A == kAssignSoloHigh || A == kAssignSoloLast)
        soloTail(note, velocity, A, V);

    // A voice started but not gated (a solo tail that kept the sounding
    // note, or a polyphony of 1 outside the solo modes) gives its objects back.
    for (uint32_t left = voicesThatMayBeFree(); left != 0; left &= left - 1u) {
        Voice& v = voices_[__builtin_ctz(left)];
        if (v.partIndex() == index_ && v.state() == kVoiceFree) {
            releaseVoiceSharedSources(v);
            stopVoice(v);
        }
    }
    return result;
}

void Program::soloTail(int note, int velocity, int mode, int v)
{
    if (activeVoices_ == 0)
        activeVoices_ = 1;
    if (mode == kAssignSoloLast) {
        held_.append(note, velocity);
    } else {
        // insertSorted refuses a full list, so room is made first.
        if (held_.full())
            held_.removeHead();
        held_.insertSorted(note, velocity);
        // In sorted order the head is the lowest note and the tail the highest. In low mode with
        // 60 held, a new 64 gives 60, 64; since 64 > 60 it is kept in the list but 60 goes on
        // sounding.
        if (mode == kAssignSoloHigh && note < held_.tailNote())
            return;
        if (mode == kAssignSoloLow && note > held_.headNote())
            return;
    }
    settings().lastNote = note;
    soloVoiceUpdate(note, velocity, mode, v);
}

void Program::soloVoiceUpdate(int note, int velocity, int mode, int v)
{
    int limit = v;
    // The new note is already in the list, so a count above 1 means another key was down before
    // it. Only then do the voices glide without reopening their gates.
    const bool glide = legato() && held_.count() > 1;
    if (glide && mode == kAssignSoloLast)
        limit = v > 1 ? kVoiceCount : 1;
    // Counts only this part's voices, which can lie anywhere among the 32.
    int done = 0;
    for (int i = 0; i < kVoiceCount && done < limit; ++i) {
        Voice& voice = voices_[i];
        if (voice.partIndex() != index_)
            continue;
        if (glide)
            retarget(voice, note, velocity);
        else
            gateVoice(voice, note, velocity);
        ++done;
    }
}

int Program::noteOffMono(int note)
{
    const int A = assignMode();
    if (A != kAssignSoloLow && A != kAssignSoloHigh && A != kAssignSoloLast)
        return 0;
    held_.remove(note);
    if (held_.empty()) {
        settings().lastNote = kNoNote;
        for (int i = 0; i < kVoiceCount; ++i) {
            Voice& v = voices_[i];
            if (v.partIndex() != index_)
                continue;
            if (v.state() == kVoiceOn || (A != kAssignSoloLast && v.state() == kVoiceReleasing)) {
                v.setState(kVoiceReleasing);
                // Lasts until the voice's next full render, which clears it at the end.
                v.releaseFlag = 1;
                setGateModuleState(v.noteGate(), 3);
            }
        }
        setGateState(3);
        return 0;
    }
    int target, velocity;
    if (A == kAssignSoloLow) {
        target = held_.headNote();
        velocity = held_.headVelocity();
    } else {
        // The tail is the highest note in high mode and the newest in last mode: with 60, 64, 67
        // played in that order, releasing 67 returns to 64.
        target = held_.tailNote();
        velocity = held_.tailVelocity();
    }
    const int V = voicesPerNote();
    int done = 0;
    for (int i = 0; i < kVoiceCount && done < V; ++i) {
        Voice& v = voices_[i];
        if (v.partIndex() == index_ && (v.state() == kVoiceOn || v.state() == kVoiceReleasing)) {
            retarget(v, target, velocity);
            ++done;
        }
    }
    return 0;
}

// Lets every sounding voice of the note go, adding one released entry per voice: two voices on one
// note give two entries, as the polyphony count in noteOn expects.
int Program::noteOffPoly(int note)
{
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = voices_[i];
        if (v.partIndex() == index_ && v.state() == kVoiceOn && v.note == note) {
            v.setState(kVoiceReleasing);
            v.releaseFlag = 1;
            setGateModuleState(v.noteGate(), 3);
            released_.append(note, 0);
        }
    }
    // A result of 1 means this removed the last held note, so the part gate closes with it.
    if (held_.remove(note) == 1)
        setGateState(3);
    return 0;
}

bool Program::noteOff(int note)
{
    // A key that was pushed out of the held list by stealing is ignored here, since its voice now
    // plays another note.
    if (!held_.contains(note))
        return false;
    if (polyphony() == 1)
        noteOffMono(note);
    else
        noteOffPoly(note);
    return true;
}

// Stops the voices at once instead of letting them release; the graph stays built. The lists are
// cleared last because freeVoice still takes entries out of the released one.
void Program::allNotesOff()
{
    for (int i = 0; i < kVoiceCount; ++i)
        if (voices_[i].partIndex() == index_)
            freeVoice(voices_[i]);
    held_.clear();
    released_.clear();
}

} // namespace vk
