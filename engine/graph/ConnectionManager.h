#pragma once
// A table of up to 96 connections kept sorted by destination, and the tables
// derived from it: which modules make up the graph and in what order, where
// each destination slot's connections start, and how many connections feed
// each of the 201 module inputs.
//
// The same class serves the controller-side program model, every kernel part
// and the kernel's global graph. Kernel-side tables are touched only on the
// audio thread; nothing here allocates.
#include "engine/core/Connection.h"
#include "engine/core/Module.h"

#include <cstdint>

namespace vk {

// Number of words of a connection's external form.
inline constexpr int kExternalConnectionWords = 8;
// Connections per piece of a connection-table message.
inline constexpr int kConnectionsPerPiece = 31;
// Words of the table header that piece 0 carries before its connections.
inline constexpr int kConnectionTableHeaderWords = 3;

// Number of output ports of a module type (0 for types without ports).
int moduleOutputPortCount(int typeCode);

// Reads one connection from its external form. Resolves both endpoints to
// slots; answers false (the connection is dropped) when an endpoint names no
// slot, the destination input is beyond the destination slot's inputs or the
// source port is beyond the source module's ports. A scale index outside
// 0..13 is stored as 0, and so is a factor above 1 on an input that valid
// tables never scale: of the modules whose level follows their inputs
// (passesInputLevel) only a filter's cutoff takes one. Bits 0-1 get the
// destination slot's group.
bool readExternalConnection(const uint16_t* words, Connection* out);
// Writes the external form of a connection.
void writeExternalConnection(const Connection& c, uint16_t* words);
// Whether a module type's output level follows what its inputs bring (a
// filter, an amplifier, a mixer, an effect...), rather than being bounded by
// the module whatever arrives (an oscillator, an envelope, a gate...).
bool passesInputLevel(int typeCode);
// Drops, in order, every connection whose source and destination both pass
// their input level and whose destination already feeds its source through
// such modules (a self-connection included): a loop of them feeds each
// block's output back in with a gain that may exceed 1 and grow without
// bound. No table the program model builds has one; loops through an
// oscillator or an envelope (cross-modulation) are kept. Returns the count
// kept (the kept connections are moved to the front, in their order).
int dropGainLoops(Connection* conns, int count);
// True when both endpoints name slots and the input and port exist.
bool connectionEndpointsValid(const Connection& c);

class ConnectionManager {
public:
    static constexpr int kCapacity = 96;
    static constexpr int kMaxModules = 48; // also the size of a remap table

    ConnectionManager();

    // --- table operations ------------------------------------------------

    // Appends one piece of a connection-table message (count connections in
    // external form) to `storage` (room for kCapacity connections). Piece 0
    // (`first`) starts a new table. Invalid connections are dropped and the
    // storage never grows past kCapacity. On the last piece the connections
    // that close a gain loop are dropped (dropGainLoops), the rest adopted as
    // the table (sorted by key) and the graph rebuilt.
    void load(const uint16_t* words, int count, Connection* storage, bool first, bool last);
    // Replaces the table with `count` connections (at most kCapacity are
    // kept): sets each one's destination group, sorts them by key (keeping
    // the order of equal keys) and rebuilds.
    void assign(const Connection* conns, int count, int* remap = nullptr);

    // Inserts at index (shifting the rest up) and rebuilds. -1 when the
    // table is full or the index is outside 0..count.
    int insertAt(int index, const Connection& c, int* remap = nullptr);
    // Sorted insert before the first connection whose key is not below the
    // new one's; recounts inputs. -1 when the table is full or an endpoint is
    // invalid.
    int insert(int srcSlot, int srcPort, int kind, int dstSlot, int dstInput, int16_t amount, uint16_t extra,
               int bits14);
    // Overwrites the connection at index (recounts inputs). False when the
    // index is outside the table.
    bool setAt(int index, const Connection& c);
    // Overwrites the first connection whose key is not below the new key and
    // whose source slot is oldSrcSlot. -1 when none matches or the table is
    // empty or full.
    int replace(int oldSrcSlot, int unused, int srcSlot, int srcPort, int kind, int dstSlot, int dstInput,
                int16_t amount, uint16_t extra, int bits14);
    // Removes the connection at index (shifting the rest down) and rebuilds.
    bool removeAt(int index, int* remap = nullptr);
    // Removes the first connection with exactly these endpoints and kind;
    // recounts inputs. -1 when none matches.
    int remove(int srcSlot, int srcPort, int kind, int dstSlot, int dstInput);
    bool setAmount(int index, int16_t amount);
    bool setExtra(int index, uint16_t extra);
    // Sets amount, extra and bits 14-16 of the connection with these
    // endpoints and kind. -1 when none matches.
    int update(int srcSlot, int srcPort, int kind, int dstSlot, int dstInput, int16_t amount, uint16_t extra,
               int bits14);
    void clear();

    // Derives the module list and the input tables. With a remap table
    // (kMaxModules entries), entry k becomes the new index of the module that
    // had index k before, -1 when it left the graph.
    void rebuild(int* remap = nullptr);
    // Recounts only the per-slot first connections, the per-input counts and
    // the connection ranges (after a sorted insert or a removal).
    void recountInputs();

    // --- the table --------------------------------------------------------

    int count() const { return count_; }
    const Connection* connections() const { return table_; }
    const Connection& at(int index) const { return table_[index]; }
    int pending() const { return pending_; }

    // Connections [0, voiceConnections) feed voice modules; [voiceConnections,
    // voicePartConnections) feed part modules; the rest global modules.
    int voiceConnections() const { return voiceConnections_; }
    int voicePartConnections() const { return voicePartConnections_; }

    // --- the graph ----------------------------------------------------------

    // Modules are numbered: gate, keyboard, envelopes, amplifiers, other voice
    // modules, then part modules, then global modules.
    int moduleCount() const { return moduleCount_; }
    bool hasGate() const { return gate_ != 0; }
    bool hasKeyboard() const { return keyboard_ != 0; }
    int envelopeCount() const { return envelopes_; }
    int amplifierCount() const { return amplifiers_; }
    int voiceModuleCount() const { return voiceModules_; }
    int partModuleCount() const { return partModules_; }
    int globalModuleCount() const { return globalModules_; }
    // Index of the first part module / first global module.
    int firstPartModule() const { return voiceModules_; }
    int firstGlobalModule() const { return voiceModules_ + partModules_; }
    int moduleSlot(int module) const { return module >= 0 && module < moduleCount_ ? moduleSlot_[module] : -1; }
    int modulePool(int module) const { return module >= 0 && module < moduleCount_ ? modulePool_[module] : -1; }
    // Graph index of the module of a slot, -1 when the slot is not in the graph.
    int slotModule(int slot) const { return slot >= 0 && slot < kSlotCount ? slotModule_[slot] : -1; }

    // --- inputs ---------------------------------------------------------------

    // Index of the first connection arriving at a slot (the table's count when
    // none arrives).
    int firstConnection(int slot) const { return slot >= 0 && slot < kSlotCount ? firstConnection_[slot] : count_; }
    // Connections feeding input number n of the 201-input numbering.
    int inputCount(int input) const { return input >= 0 && input < kInputCount ? inputCounts_[input] : 0; }
    // Connections arriving at / leaving a slot.
    int arriving(int slot) const;
    int leaving(int slot) const;
    // Changes whenever the table's layout does (which connections feed which
    // inputs; not their amounts): what is derived from inputsOf (a voice's
    // routing) holds while it stays. Never 0.
    uint32_t layout() const { return layout_; }
    // What the module of a slot reads: its incoming connections, their source
    // ports from `sources` (a table aligned with the connection table) and its
    // per-input counts. Empty when no connection arrives.
    ModuleInputs inputsOf(int slot, Port* const* sources) const;

private:
    Connection table_[kCapacity];
    int count_ = 0;
    int pending_ = 0;

    int voiceConnections_ = 0;
    int voicePartConnections_ = 0;

    int moduleCount_ = 0;
    int gate_ = 0;
    int keyboard_ = 0;
    int envelopes_ = 0;
    int amplifiers_ = 0;
    int voiceModules_ = 0;
    int partModules_ = 0;
    int globalModules_ = 0;
    int8_t moduleSlot_[kMaxModules] = {};
    int8_t modulePool_[kMaxModules] = {};
    int8_t slotModule_[kSlotCount] = {};

    int16_t firstConnection_[kSlotCount] = {};
    uint8_t inputCounts_[kInputCount] = {};
    // Per slot, counted with inputCounts_: the connections arriving and the
    // first input's number (what every render's inputsOf reads).
    int16_t arriving_[kSlotCount] = {};
    // Per slot, the connections leaving it (its outputs' readers).
    int16_t leaving_[kSlotCount] = {};
    int16_t firstInput_[kSlotCount] = {};
    // connectionGain of each connection, kept with the table.
    float gains_[kCapacity] = {};
    uint32_t layout_ = 1;
};

// Source references. A connection's reader holds one reference on its source
// port; `sources` tables are aligned with the connection table (entry i is the
// source port of connection i).
//
// Takes a reference on the source port of connections [begin, end) and
// records the port in sources[i]. modules[k] is the object of graph module k
// (null when the caller holds none; its connections get no source). Answers
// 0, or -1 when an audio source port got no buffer (the pool is empty); the
// references already taken stay, recorded in `sources`.
int acquireConnectionSources(const ConnectionManager& table, ModuleRecord* const* modules, int begin, int end,
                             Port** sources);
// Gives back the references recorded in sources[begin, end) and clears them.
void releaseConnectionSources(Port** sources, int begin, int end);
// When a voice ends: gives back the references its start took on ports of
// part-level and global modules (the voice's own modules return their buffers
// when they are reset) and clears the voice's source table.
void releaseVoiceSources(const ConnectionManager& table, Port** sources);
// One reference on a port / one reference given back (control ports count
// readers; audio ports hold a buffer while read).
void acquirePortReference(Port& port);
void releasePortReference(Port& port);

} // namespace vk
