/*
 * Keeps the program model's own copy of the blocks and connection tables and posts kernel messages
 * for changes, so that both sides hold the same words. Blocks are addressed by part and slot, with
 * part 0 for the global ones and real parts counted from 1. The setters look the target up, change
 * the model and then post, all under one recursive lock, and a failed lookup posts nothing.
 * Connection messages name an entry by its position, so the model's table must keep the same order
 * as the kernel's. The blocks hold no defaults until initialise has run.
 */
#include "engine/program/KernelProgram.h"

#include "engine/program/KernelMessages.h"
#include "engine/kernel/Opcodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vk {
namespace {

using LockGuard = std::lock_guard<std::recursive_mutex>;

} // namespace

// A caller may pass its own mutex to make the model part of a larger locked section; that mutex
// must outlive this object. Without one the member ownLock_ is used. The blocks are only zeroed
// here.
SoftwareKernelProgram::SoftwareKernelProgram(KernelPoster& kernel, std::recursive_mutex* modelLock)
    : kernel_(kernel),
      lock_(modelLock != nullptr ? modelLock : &ownLock_)
{
    std::memset(router_, 0, sizeof(router_));
    std::memset(output_, 0, sizeof(output_));
    std::memset(wrappers_, 0, sizeof(wrappers_));
    std::memset(arpeggiator_, 0, sizeof(arpeggiator_));
    std::memset(transport_, 0, sizeof(transport_));
    // The cast marks the bytewise clearing of a class type as intended; PartArea must stay a type
    // for which all-zero bytes are a valid state.
    std::memset(static_cast<void*>(parts_), 0, sizeof(parts_));
}

SoftwareKernelProgram::~SoftwareKernelProgram() = default;

// Takes no lock and posts nothing; initialise calls it with the lock held. marker_ is set first
// because it goes into word 3 of the part blocks.
void SoftwareKernelProgram::buildDefaults()
{
    marker_ = 8;
    for (int p = 1; p <= kPartCount; ++p) {
        PartArea& area = parts_[p - 1];
        for (int slot = 0; slot < kPartSlots; ++slot)
            if (uint16_t* b = partBlock(p, slot))
                defaultpatch::buildTypeDefaultBlock(slot, static_cast<int16_t>(marker_), b);
        area.connectionCount = 0;
        managers_[p - 1].clear();
    }
    for (int slot : {kSlotTransportGate, kSlotPartRouter, kSlotOutputStage, kSlotPatchEffect1, kSlotPatchEffect2,
                     kSlotPatchEffect3, kSlotArpeggiator})
        defaultpatch::buildGlobalDefaultBlock(slot, globalBlock(slot));
}

// The whole model is filled before the first message goes out. The parts are stopped while blocks
// are replaced and started only once these are sent. Both layers are sent, but part 2 ends up
// disabled.
void SoftwareKernelProgram::initialise()
{
    LockGuard lock(*lock_);
    buildDefaults();
    loadDefaultLayer(0);
    loadDefaultLayer(1);
    postCommand(kOpStopParts, 1);
    sendLayer(1);
    sendLayer(2);
    for (int slot :
         {kSlotPartRouter, kSlotOutputStage, kSlotPatchEffect1, kSlotPatchEffect2, kSlotPatchEffect3, kSlotArpeggiator})
        postModuleBlock(0, slot);
    postCommand(kOpStartParts, 1);
    postCommand(kOpEnablePart, 1);
    postCommand(kOpDisablePart, 2);
}

void SoftwareKernelProgram::postCommand(int opcode, int part)
{
    post(messages::command(opcode, part));
}

// ---------------------------------------------------------------------------
// Blocks

uint16_t* SoftwareKernelProgram::partBlock(int part, int slot)
{
    // Parts count from 1, so part 2 uses parts_[1]. The offset is checked before the addition, as
    // -1 would point in front of the blocks.
    const int offset = defaultpatch::partBlockOffset(slot);
    if (!validPart(part) || offset < 0)
        return nullptr;
    return parts_[part - 1].blocks + offset;
}

uint16_t* SoftwareKernelProgram::globalBlock(int slot)
{
    switch (slot) {
    case kSlotTransportGate:
        return transport_;
    case kSlotPartRouter:
        return router_;
    case kSlotOutputStage:
        return output_;
    case kSlotPatchEffect1:
    case kSlotPatchEffect2:
    case kSlotPatchEffect3:
        return wrappers_[slot - kSlotPatchEffect1];
    case kSlotArpeggiator:
        return arpeggiator_;
    default:
        return nullptr;
    }
}

uint16_t* SoftwareKernelProgram::block(int part, int slot, int* length)
{
    uint16_t* b = nullptr;
    int n = 0;
    if (part == 0) {
        b = globalBlock(slot);
        n = defaultpatch::globalBlockLength(slot);
    } else if (validPart(part)) {
        b = partBlock(part, slot);
        n = defaultpatch::partBlockLength(slot);
    }
    // Without a block the length is 0 too, so a caller that only tests its index against the
    // length is also turned away.
    if (length != nullptr)
        *length = b != nullptr ? n : 0;
    return b;
}

const uint16_t* SoftwareKernelProgram::block(int part, int slot, int* length) const
{
    return const_cast<SoftwareKernelProgram*>(this)->block(part, slot, length);
}

// The pointer leads into the live block, not to a copy, and the lock ends with the call: a later
// setModuleWord shows through it.
const uint16_t* SoftwareKernelProgram::getModuleBlock(int part, int slot, int* length) const
{
    LockGuard lock(*lock_);
    return block(part, slot, length);
}

void SoftwareKernelProgram::setModuleParameter(int part, int slot, int wordIndex, float value)
{
    setModuleWord(part, slot, wordIndex, floatToQ14(value, Q14Infinity::Zero));
}

// storeIndex lets the model keep the value in another word than the one the kernel is told about;
// -1 means the same word. Both indices are checked before anything is written, so a bad one leaves
// model and kernel as they were.
void SoftwareKernelProgram::setModuleWord(int part, int slot, int wordIndex, int16_t raw, int storeIndex)
{
    LockGuard lock(*lock_);
    int n = 0;
    uint16_t* b = block(part, slot, &n);
    const int at = storeIndex == -1 ? wordIndex : storeIndex;
    if (b == nullptr || wordIndex < 0 || wordIndex >= n || at < 0 || at >= n)
        return;
    b[at] = static_cast<uint16_t>(raw);
    post(messages::setParameter(part, slot, wordIndex, raw));
}

float SoftwareKernelProgram::getModuleParameter(int part, int slot, int wordIndex) const
{
    LockGuard lock(*lock_);
    int n = 0;
    const uint16_t* b = block(part, slot, &n);
    if (b == nullptr || wordIndex < 0 || wordIndex >= n)
        return 0.0f;
    // The stored word is unsigned, so it is first read as signed: 0xE000 becomes -8192 and then
    // -0.5.
    return static_cast<float>(static_cast<int16_t>(b[wordIndex])) * kQ14;
}

void SoftwareKernelProgram::postModuleBlock(int part, int slot)
{
    LockGuard lock(*lock_);
    int n = 0;
    if (const uint16_t* b = block(part, slot, &n))
        post(messages::moduleBlock(part, slot, b, n));
}

// ---------------------------------------------------------------------------
// Connections

const ConnectionManager& SoftwareKernelProgram::connections(int part) const
{
    static const ConnectionManager empty;
    return validPart(part) ? managers_[part - 1] : empty;
}

int SoftwareKernelProgram::findConnection(int part, int srcSlot, int srcPort, int kind, int dstSlot, int dstPort) const
{
    LockGuard lock(*lock_);
    if (!validPart(part))
        return -1;
    // The endpoints compared in the words at once: source slot and port
    // (bits 3-13), destination slot, input and kind (bits 17-31). Values
    // outside their fields match nothing.
    if (srcSlot < 0 || srcSlot > 0x7F || srcPort < 0 || srcPort > 0xF || kind < 0 || kind > 0xF || dstSlot < 0
        || dstSlot > 0x7F || dstPort < 0 || dstPort > 0xF)
        return -1;
    // Bits 0-2 and 14-16 are masked out, so connections that differ only there count as equal. If
    // several match, the first in the table is returned.
    constexpr uint32_t kEndpoints = 0xFFFE3FF8u;
    const uint32_t wanted = Connection::makeWord(0, 0, srcSlot, srcPort, 0, dstSlot, dstPort, kind);
    const ConnectionManager& m = managers_[part - 1];
    const Connection* table = m.connections();
    for (int i = 0; i < m.count(); ++i)
        if ((table[i].word & kEndpoints) == wanted)
            return i;
    return -1;
}

int16_t SoftwareKernelProgram::getConnectionAmount(int part, int srcSlot, int srcPort, int kind, int dstSlot,
                                                   int dstPort) const
{
    // A missing connection reads as 0, the same as one whose amount is 0; findConnection tells
    // them apart.
    LockGuard lock(*lock_);
    const int i = findConnection(part, srcSlot, srcPort, kind, dstSlot, dstPort);
    return i >= 0 ? managers_[part - 1].at(i).amount : 0;
}

void SoftwareKernelProgram::setConnectionAmount(int part, int srcSlot, int srcPort, int kind, int dstSlot, int dstPort,
                                                int16_t amount)
{
    LockGuard lock(*lock_);
    const int i = findConnection(part, srcSlot, srcPort, kind, dstSlot, dstPort);
    if (i < 0)
        return;
    managers_[part - 1].setAmount(i, amount);
    post(messages::connectionAmount(part, i, amount));
}

void SoftwareKernelProgram::holdConnectionAmounts(int part, int srcSlot, int srcPort, int kind, int dstSlot,
                                                  int dstPort, int16_t low, int16_t high)
{
    LockGuard lock(*lock_);
    const int first = findConnection(part, srcSlot, srcPort, kind, dstSlot, dstPort);
    if (first < 0)
        return;
    // The table is sorted by key and keeps equal keys in their order: every
    // connection with these endpoints follows the first, among its key's.
    ConnectionManager& m = managers_[part - 1];
    const uint32_t key = m.at(first).key();
    for (int i = first; i < m.count() && m.at(i).key() == key; ++i) {
        const Connection& c = m.at(i);
        if (c.sourceSlot() != srcSlot || c.sourcePort() != srcPort)
            continue;
        // low must not exceed high. With limits 0 and 0x4000 an amount of 0x5000 becomes 0x4000,
        // while 0x2000 stays and costs no message.
        const int16_t held = std::clamp(c.amount, low, high);
        if (held == c.amount)
            continue;
        m.setAmount(i, held);
        post(messages::connectionAmount(part, i, held));
    }
}

int SoftwareKernelProgram::addConnection(int part, int srcSlot, int srcPort, int kind, int dstSlot, int dstPort,
                                         int16_t amount, uint16_t extra)
{
    LockGuard lock(*lock_);
    if (!validPart(part))
        return -1;
    const int existing = findConnection(part, srcSlot, srcPort, kind, dstSlot, dstPort);
    // An existing connection is returned as it is: the amount and extra passed in are ignored and
    // nothing is posted.
    if (existing >= 0)
        return existing;
    ConnectionManager& m = managers_[part - 1];
    const int v = m.insert(srcSlot, srcPort, kind, dstSlot, dstPort, amount, extra, 0);
    if (v < 0)
        return v;
    const int found = findConnection(part, srcSlot, srcPort, kind, dstSlot, dstPort);
    if (found >= 0)
        m.setAmount(found, amount);
    uint16_t record[messages::kConnectionWords];
    // The record is read back from the table after the amount is set, so the message carries what
    // the model now holds.
    writeExternalConnection(m.at(v), record);
    post(messages::addConnection(part, v, record));
    return v;
}

// Only the source changes; kind, destination slot and input are the same for the old and the new
// connection.
int SoftwareKernelProgram::replaceConnection(int part, int oldSrcSlot, int oldSrcPort, int srcSlot, int srcPort,
                                             int kind, int dstSlot, int dstPort, int16_t amount, uint16_t extra)
{
    LockGuard lock(*lock_);
    if (!validPart(part))
        return -1;
    ConnectionManager& m = managers_[part - 1];
    const int v = m.replace(oldSrcSlot, oldSrcPort, srcSlot, srcPort, kind, dstSlot, dstPort, amount, extra, 0);
    if (v < 0)
        return v;
    uint16_t record[messages::kConnectionWords];
    writeExternalConnection(m.at(v), record);
    post(messages::replaceConnection(part, v, record));
    return v;
}

int SoftwareKernelProgram::removeConnection(int part, int srcSlot, int srcPort, int kind, int dstSlot, int dstPort)
{
    LockGuard lock(*lock_);
    if (!validPart(part))
        return -1;
    const int v = managers_[part - 1].remove(srcSlot, srcPort, kind, dstSlot, dstPort);
    if (v >= 0)
        post(messages::removeConnection(part, v));
    return v;
}

// Besides having equal values, the connection must be the first of its key, so the entry before it
// has to have another key.
bool SoftwareKernelProgram::holdsAsAdded(int part, int srcSlot, int srcPort, int kind, int dstSlot, int dstPort,
                                         int16_t amount, uint16_t extra) const
{
    LockGuard lock(*lock_);
    const int i = findConnection(part, srcSlot, srcPort, kind, dstSlot, dstPort);
    if (i < 0)
        return false;
    const ConnectionManager& m = managers_[part - 1];
    const Connection& c = m.at(i);
    // An add writes the flag and the three carried bits as 0.
    return c.amount == amount && c.extra == extra && c.flagBit() == 0 && c.bits14to16() == 0
           && (i == 0 || m.at(i - 1).key() != c.key());
}

// Takes no lock itself. The records go out in pieces of at most 31: 70 become 31, 31 and 8, with
// last set on the third, and 62 become two full pieces, the second of them last.
void SoftwareKernelProgram::transferConnections(int part, const uint16_t* records, int count)
{
    if (!validPart(part))
        return;
    count = std::clamp(count, 0, kMaxConnections);
    PartArea& area = parts_[part - 1];
    ConnectionManager& m = managers_[part - 1];
    int chunk = 0;
    int done = 0;
    // Runs at least once, so a count of 0 still sends an empty piece 0 marked last and passes the
    // same empty piece to the model.
    do {
        const int remaining = count - done;
        const int n = std::min(remaining, messages::kConnectionsPerChunk);
        const bool last = remaining <= messages::kConnectionsPerChunk;
        const uint16_t* words = records + static_cast<size_t>(done) * messages::kConnectionWords;
        const KernelMessage msg = messages::connectionTable(part, words, n, last, chunk);
        m.load(words, n, area.storage, chunk == 0, last);
        post(msg);
        done += n;
        ++chunk;
    } while (done < count);
    area.connectionCount = static_cast<uint16_t>(m.count());
}

void SoftwareKernelProgram::transferOwnConnections(int part)
{
    if (!validPart(part))
        return;
    const ConnectionManager& m = managers_[part - 1];
    // The table is copied out in external form first, because transferConnections loads these
    // records back into the same manager.
    uint16_t records[kMaxConnections * messages::kConnectionWords];
    const int n = m.count();
    for (int i = 0; i < n; ++i)
        writeExternalConnection(m.at(i), records + i * messages::kConnectionWords);
    transferConnections(part, records, n);
}

} // namespace vk
