#pragma once
// The controller side's copy of everything the kernel plays: the parameter
// block of every module of every part, the global blocks and each part's
// connections. Every edit updates the copy first and then posts a kernel
// message, so the copy can be read back (display, presets) without touching
// the audio thread.
//
// Locking: the copy is edited under the instance's model lock (a recursive
// mutex shared with the parameter table). Every public operation takes it;
// callers may hold it across several operations. The audio thread never waits
// for it: it uses tryLockForAudio() and skips the edit when the lock is taken.
//
// Parts: 1 the upper layer, 2 the lower layer, 0 the global blocks; parts 3
// and 4 exist in the copy but nothing enables them. Layer-indexed operations
// count layers from 0 (0 upper, 1 lower).
#include "engine/core/Topology.h"
#include "engine/program/DefaultPatch.h"
#include "engine/program/PresetStreams.h"
#include "engine/graph/ConnectionManager.h"
#include "engine/kernel/KernelPoster.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace vk {

class SoftwareKernelProgram {
public:
    static constexpr int kMaxConnections = ConnectionManager::kCapacity;

    // Uses `modelLock` when given (the instance's lock), else a lock of its own.
    explicit SoftwareKernelProgram(KernelPoster& kernel, std::recursive_mutex* modelLock = nullptr);
    virtual ~SoftwareKernelProgram();
    SoftwareKernelProgram(const SoftwareKernelProgram&) = delete;
    SoftwareKernelProgram& operator=(const SoftwareKernelProgram&) = delete;

    // Builds the default blocks of every part and the global defaults and
    // posts the default patch.
    virtual void initialise();
    // Overwrites a layer's blocks with the default layer words (posts nothing).
    virtual void loadDefaultLayer(int layer) {}
    // Installs and sends a part's default layer (connections and blocks).
    virtual void sendLayer(int part) {}

    std::recursive_mutex& modelLock() { return *lock_; }
    // For the audio thread: owns the lock only when it was free.
    std::unique_lock<std::recursive_mutex> tryLockForAudio()
    {
        return std::unique_lock<std::recursive_mutex>(*lock_, std::try_to_lock);
    }

    // Whether the caller runs on the kernel's audio thread.
    bool onAudioThread() const { return kernel_.onAudioThread(); }
    // The kernel's master tune (A4 in Hz) and analog detune (0..1).
    void setMasterTune(float hz) { kernel_.setMasterTune(hz); }
    float getMasterTune() const { return kernel_.getMasterTune(); }
    void setDetune(float x) { kernel_.setDetune(x); }
    float getDetune() const { return kernel_.getDetune(); }

    // -1 after construction, 8 after initialise: word 3 of blocks rebuilt
    // from defaults.

    // --- module blocks: part 0 with slots 32-37 and 40, parts 1-4 with
    // slots 0-31 except 28 ---------------------------------------------------

    // The block and its length, or null (length 0).
    const uint16_t* getModuleBlock(int part, int slot, int* length) const;
    // block[word] = trunc(value x 16384); posts the word.
    void setModuleParameter(int part, int slot, int wordIndex, float value);
    // Stores raw at storeIndex (wordIndex when -1); posts raw for wordIndex.
    void setModuleWord(int part, int slot, int wordIndex, int16_t raw, int storeIndex = -1);
    // block[word] x 2^-14 (0 when there is no such word).
    float getModuleParameter(int part, int slot, int wordIndex) const;
    // Posts a whole block as a module block.
    void postModuleBlock(int part, int slot);

    // --- connections (parts 1-4) --------------------------------------------

    int findConnection(int part, int srcSlot, int srcPort, int kind, int dstSlot, int dstPort) const;
    int16_t getConnectionAmount(int part, int srcSlot, int srcPort, int kind, int dstSlot, int dstPort) const;
    void setConnectionAmount(int part, int srcSlot, int srcPort, int kind, int dstSlot, int dstPort, int16_t amount);
    // Index of the existing connection (nothing posted), the new index after
    // a post, or the manager's negative result.
    int addConnection(int part, int srcSlot, int srcPort, int kind, int dstSlot, int dstPort, int16_t amount,
                      uint16_t extra);
    int replaceConnection(int part, int oldSrcSlot, int oldSrcPort, int srcSlot, int srcPort, int kind, int dstSlot,
                          int dstPort, int16_t amount, uint16_t extra);
    int removeConnection(int part, int srcSlot, int srcPort, int kind, int dstSlot, int dstPort);
    // Whether removing the connection and adding it again with this amount
    // and extra would leave the table as it is: it is there with them (and
    // nothing of its own beside), first among the connections to its input
    // of its kind, where the add would put it.
    bool holdsAsAdded(int part, int srcSlot, int srcPort, int kind, int dstSlot, int dstPort, int16_t amount,
                      uint16_t extra) const;
    // Moves the amount of every connection of the part with these endpoints
    // and kind (a table read from outside may hold several) that lies
    // outside low .. high to the nearer end, posting each change.
    void holdConnectionAmounts(int part, int srcSlot, int srcPort, int kind, int dstSlot, int dstPort, int16_t low,
                               int16_t high);
    // The part's connection table (an empty table for other parts).
    const ConnectionManager& connections(int part) const;

    // --- word streams ---------------------------------------------------------

    // Parts 1-4 read a 'prog' payload into that part; part 0 reads a 'mult'
    // payload into the global blocks. 0, or the first failure (the part then
    // stays stopped). `beforeStart`, when given, runs once the whole payload
    // is in the copy and posted, before the part is started again (not after
    // a failure): the edits it makes reach the kernel before the part plays.
    int readProgram(int part, PresetInputStream& in, const std::function<void()>& beforeStart = {});
    // Walks a payload by readProgram's rules without changing anything:
    // 0 exactly when readProgram would read the same bytes without failing.
    int checkProgram(int part, PresetInputStream& in);
    // Writes a part's 'prog' payload: 0, or the first failure of the stream.
    int writeProgram(int part, PresetOutputStream& out);
    // Writes the 'mult' payload (global slots 33-37 and 40).
    int writeGlobalBlocks(PresetOutputStream& out);

protected:
    struct PartArea {
        uint16_t blocks[defaultpatch::kPartBlockWords];
        uint16_t connectionCount;
        Connection storage[kMaxConnections]; // pieces accumulate here while loading
    };

    static bool validPart(int part) { return part >= 1 && part <= kPartCount; }
    uint16_t* partBlock(int part, int slot);
    uint16_t* globalBlock(int slot);
    uint16_t* block(int part, int slot, int* length);
    const uint16_t* block(int part, int slot, int* length) const;

    void post(const KernelMessage& m) { kernel_.postMessage(m); }
    void postCommand(int opcode, int part);
    // Replaces a part's connections with `count` records in external form,
    // loading each piece into the copy's table and posting it (pieces of at
    // most 31; the piece with fewer than 32 remaining is the last).
    void transferConnections(int part, const uint16_t* records, int count);
    // Same, from the part's own table.
    void transferOwnConnections(int part);
    void buildDefaults();
    // readProgram (apply) and checkProgram (no apply) share this walk.
    int walkProgram(int part, PresetInputStream& in, bool apply, const std::function<void()>& beforeStart = {});

    KernelPoster& kernel_;
    std::recursive_mutex ownLock_;
    std::recursive_mutex* lock_;

    uint16_t router_[47];
    uint16_t output_[29];
    uint16_t wrappers_[kPatchEffectCount][40];
    uint16_t arpeggiator_[15];
    uint16_t transport_[6];
    PartArea parts_[kPartCount];
    ConnectionManager managers_[kPartCount];
    int marker_ = -1;
};

// The product's patch-level settings on top of the copy.
class VektariKernelProgram : public SoftwareKernelProgram {
public:
    enum PlayMode : int { kWhole = 0, kDual = 1, kSplit = 2 };

    explicit VektariKernelProgram(KernelPoster& kernel, std::recursive_mutex* modelLock = nullptr);
    ~VektariKernelProgram() override;

    void initialise() override;
    void loadDefaultLayer(int layer) override;
    void sendLayer(int part) override;

    void setVolume(float x);
    float getVolume() const;
    void setBalance(float x);
    float getBalance() const;
    void setPlayMode(int mode);
    int getPlayMode() const { return playMode_; }
    void setSplitPoint(int key);
    int getSplitPoint() const { return splitPoint_; }
    void setHold(int layer, bool on);
    bool getHold(int layer) const { return layer >= 0 && layer < kPlayableParts && hold_[layer]; }
    void applyKeyModes();
    void setMultiEffectType(int wrapper, int kind);
    int getMultiEffectType(int wrapper) const;
    void setBendWheel(float x);
    float getBendWheel() const { return bendWheel_; }

    // Written by the play-mode and patch mappers, who then call applyKeyModes.
    // A non-zero arpeggiator mode outside Split sets the key-assign mode to 0;
    // a non-zero key-assign mode sets the arpeggiator mode to 0.
    void setKeyAssignMode(int mode); // 0-4
    void setArpeggiatorMode(int mode); // 0 off, 1-4
    void setPolyphony(int voices); // 2-kVoiceCount
    void setSoloPriority(int priority); // 0-2
    void setUnisonVoices(int voices); // 2-4
    int getKeyAssignMode() const { return keyAssignMode_; }
    int getArpeggiatorMode() const { return arpeggiatorMode_; }
    int getPolyphony() const { return polyphony_; }
    int getSoloPriority() const { return soloPriority_; }
    int getUnisonVoices() const { return unisonVoices_; }

private:
    void writeKeyRanges(int upperLow, int upperHigh, int lowerLow, int lowerHigh);
    void setPartsEnabled(bool upper, bool lower);
    void keyAssignStep(int layer, int mode);
    void setArpeggiatorWord(int word, int value);
    int holdMode() const;

    int playMode_ = kWhole;
    int keyAssignMode_ = 3;
    int arpeggiatorMode_ = 0;
    int polyphony_ = kVoiceCount;
    int soloPriority_ = 2;
    int unisonVoices_ = 2;
    int splitPoint_ = 60;
    float bendWheel_ = 0.5f;
    bool hold_[kPlayableParts] = {false, false};
};

} // namespace vk
