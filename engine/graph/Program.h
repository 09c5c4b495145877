#pragma once
// A part: one layer of the kernel. It keeps the decoded blocks of its 32
// voice and part module slots, its connection table and the module objects of
// its part-level modules, its held and released note lists and its voice
// assignment settings, and assigns the kernel's voices to notes.
#include "engine/core/EngineContext.h"
#include "engine/core/Module.h"
#include "engine/graph/ConnectionManager.h"
#include "engine/graph/ConnectionTable.h"
#include "engine/modules/PartSettings.h"
#include "engine/graph/NoteList.h"
#include "engine/graph/Voice.h"

#include <cstdint>
#include <memory>

namespace vk {

class ModulePools;

inline constexpr int kPartGateSlot = kSlotPartGate1;
inline constexpr int kPartSettingsSlot = kSlotPartSettings;
inline constexpr int kConnectionTableSlot = kSlotConnectionTable;

// Assign modes (bits 0-2 of the part's mode word).
enum AssignMode : int {
    kAssignPoly = 0, // steals the oldest held note's voice
    kAssignPolyReuse = 1, // reuses releasing voices first; unison
    kAssignSoloLow = 4,
    kAssignSoloHigh = 5,
    kAssignSoloLast = 6,
};

class Program : private ConnectionTableOwner {
public:
    Program();
    virtual ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Decides which part modules run before the voices (pass 0) and which
    // after them (pass 1).
    virtual void assignPasses() = 0;
    // Opcode 35; nothing in this product.
    virtual void programHook(int, int) {}

    // Kernel initialise: index 0..3, the context, the pools and the kernel's
    // 32 voice records. Key range 0..127, polyphony 32, priority 0.
    void setup(int index, EngineContext* ctx, ModulePools* pools, Voice* voices);

    int index() const { return index_; }
    bool graphBuilt() const { return built_ != 0; }
    bool enabled() const { return enabled_ != 0; }
    void setEnabled(bool on) { enabled_ = on ? 1 : 0; }
    int activeVoices() const { return activeVoices_; }

    // --- blocks and graph -------------------------------------------------

    // Opcode 22 for slots 0..31: writes the copy's header and runs the type's
    // apply with the command (pointer to command word 2).
    void applyBlock(int slot, int blockWords, const uint16_t* cmd);
    BlockHeader* block(int slot) const;
    PartSettingsBlock& settings() const;

    // Builds the graph from the connection table. 0, or -1 (no graph).
    int buildGraph(ModuleRecord* const* globalModules);
    // Frees the part's voices, clears the note lists and returns the part
    // modules to their pools. 0.
    int releaseGraph();
    // Runs the part modules of pass 0 or 1.
    void processModules(int pass);
    // The part gate (slot 20): 1 just opened, 3 just closed.
    void setGateState(int state);
    // Recounts every module's arriving and leaving connections into its
    // block copy's header.
    void recountModuleConnections();

    ConnectionManager& connections() { return manager_; }
    const ConnectionManager& connections() const { return manager_; }
    // Source ports of the connections that feed part modules, aligned with
    // the connection table (for writing: the part derives its modules'
    // routing again at its next block).
    Port** sourceTable()
    {
        routeLayout_ = 0;
        return sources_;
    }
    // Module objects by graph index (part modules, then global modules).
    ModuleRecord** modules() { return modules_; }
    // The inputs, with their routing, that owned module k ran with at the
    // last block.
    const ModuleInputs& moduleInputs(int k) const { return inputs_[k]; }
    ModuleRecord* const* globalModuleList() const { return globalList_; }
    // Live edits: the part modules of the current table at their graph
    // indices (the part owns them from now on), then the global modules.
    void adoptModules(ModuleRecord* const* partModules);
    // The global module of a slot in the list the graph was built with.
    ModuleRecord* globalModuleOf(int slot) const;
    // Takes a part module of a slot from its pool, initialised with the
    // slot's block copy; null when the type has no object to give.
    ModuleRecord* takePartModule(int slot);

    // --- notes ----------------------------------------------------------------

    int noteOn(int note, int velocity);
    int noteOffMono(int note);
    int noteOffPoly(int note);
    // Solo or polyphonic note-off by the polyphony, only for a held note.
    // True when the note was held.
    bool noteOff(int note);
    void allNotesOff();
    // Frees one voice of this part (finished, stolen by a stop, all notes off).
    void freeVoice(Voice& v);

    NoteList& heldNotes() { return held_; }
    NoteList& releasedNotes() { return released_; }
    const NoteList& heldNotes() const { return held_; }
    const NoteList& releasedNotes() const { return released_; }

    int assignMode() const { return static_cast<int>(settings().mode & 7u); }
    bool legato() const { return (settings().mode & (1u << 5)) != 0; }
    int voicesPerNote() const;
    int polyphony() const;
    int keyLow() const { return settings().keyLow; }
    int keyHigh() const { return settings().keyHigh; }
    bool inKeyRange(int note) const { return note >= keyLow() && note <= keyHigh(); }
    int lastNote() const { return settings().lastNote; }

    // --- bend and pressure --------------------------------------------------

    float pitchBend = 0.0f; // -1..1 (opcode 36)
    uint16_t aftertouchNote = 255; // 255: channel pressure (opcode 40)
    float aftertouchPressure = 0.0f; // 0..1
    // Opcode 36's word: bend = word / 16384 - 1.
    void setPitchBendWord(int word) { pitchBend = static_cast<float>(word) * kQ14 - 1.0f; }
    // Opcode 40's word: note in the low byte, pressure (0..127) in the high byte.
    void setAftertouchWord(int word)
    {
        aftertouchNote = static_cast<uint16_t>(word & 0xFF);
        aftertouchPressure = static_cast<float>((word >> 8) & 0xFF) / 127.0f;
    }

    EngineContext* context() const { return ctx_; }
    ModulePools* pools() const { return pools_; }
    Voice* voices() const { return voices_; }

private:
    void connectionTableAdopted() override
    {
        routeLayout_ = 0;
        recountModuleConnections();
    }
    void teardownGraph();
    void enterGlobalModules();
    void writeHeader(int slot);
    void soloTail(int note, int velocity, int mode, int v);
    void soloVoiceUpdate(int note, int velocity, int mode, int v);
    void retarget(Voice& v, int note, int velocity);
    void gateVoice(Voice& v, int note, int velocity);
    // Bit i for each voice that may be free: the complement of the word the
    // voices' owner keeps of those that are not free, or all 32 where the
    // voices keep none.
    uint32_t voicesThatMayBeFree() const;

    int32_t index_ = -1;
    uint8_t built_ = 0;
    uint8_t enabled_ = 0;
    int32_t activeVoices_ = 0;

    std::unique_ptr<unsigned char[]> blockStorage_;
    BlockHeader* blocks_[kPartSlots] = {};

    EngineContext* ctx_ = nullptr;
    ModulePools* pools_ = nullptr;
    Voice* voices_ = nullptr;

    ModuleRecord* modules_[kMaxGraphModules] = {};
    // Bit k: modules_[k] came from a pool for this part (a block's passes
    // visit only these).
    uint64_t ownedModules_ = 0;
    static_assert(kMaxGraphModules <= 64);
    bool owns(int k) const { return (ownedModules_ >> k & 1u) != 0; }
    void setOwned(int k, bool owned);
    // Derives each owned module's inputs and routing again.
    void refreshRoutes();
    ModuleRecord* const* globalList_ = nullptr;
    // Each owned module's inputs with its routing (entry k for
    // modules_[k]), derived for the table layout `routeLayout_` (0: not
    // derived), the modules and the source table: again after a change.
    ModuleInputs inputs_[kMaxGraphModules] = {};
    RoutePlan routes_[kMaxGraphModules] = {};
    uint32_t routeLayout_ = 0;

    ConnectionManager manager_;
    Port* sources_[ConnectionManager::kCapacity] = {};

    NoteList held_;
    NoteList released_;
};

class VektariQXProgram : public Program {
public:
    // Gates run after the voices (pass 1), every other part module before.
    void assignPasses() override;
};

} // namespace vk
