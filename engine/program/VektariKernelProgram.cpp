/*
 * Turns patch-level settings into edits of the shared block copy and into the kernel messages that
 * carry them. Volume, balance, effect and play-mode changes write words of the global blocks and
 * post the whole block. The setters for key assign, arpeggiator, polyphony, solo priority and
 * unison only store a member; nothing sounds different until applyKeyModes combines them with the
 * play mode and rewrites both layers' settings. setPlayMode ends with that call itself. Public
 * operations that touch this state take the recursive model lock, so they can call each other
 * while holding it.
 */
#include "engine/program/KernelMessages.h"
#include "engine/program/KernelProgram.h"
#include "engine/kernel/Opcodes.h"
#include "engine/modules/GlobalModules.h"
#include "engine/modules/PartSettings.h"

#include <algorithm>
#include <cmath>

namespace vk {
namespace {

using LockGuard = std::lock_guard<std::recursive_mutex>;

// Part-router words of the key ranges (low, high) of parts 1 and 2.
constexpr int kUpperLowKey = kRouterLowKey;
constexpr int kUpperHighKey = kRouterHighKey;
constexpr int kLowerLowKey = kRouterLowKey + kRouterRecordWords;
constexpr int kLowerHighKey = kRouterHighKey + kRouterRecordWords;
// Output-stage words: the layer gains are parts 1 and 2's levels.
constexpr int kUpperGain = kOutputPart1Level;
constexpr int kLowerGain = kOutputPart2Level;
// The assign mode's bits of the part settings' assign word.
constexpr uint16_t kAssignBits = 7;

float clamp01(float x)
{
    // The finite test comes first because std::clamp would pass NaN through. Infinity also becomes
    // 0, not 1.
    return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f;
}

// The Q14 word of a value within 0..1.
uint16_t q14(float x)
{
    return static_cast<uint16_t>(floatToQ14(x, Q14Infinity::Saturate));
}

} // namespace

VektariKernelProgram::VektariKernelProgram(KernelPoster& kernel, std::recursive_mutex* modelLock)
    : SoftwareKernelProgram(kernel, modelLock)
{}

VektariKernelProgram::~VektariKernelProgram() = default;

void VektariKernelProgram::initialise()
{
    LockGuard lock(*lock_);
    SoftwareKernelProgram::initialise();
    // The model holds the polyphony the default patch's layers play, so that
    // the polyphony slot reads what plays and the key-assign step of a load
    // gives the layers back what they had.
    polyphony_ = defaultpatch::kDefaultPolyphony;
}

void VektariKernelProgram::loadDefaultLayer(int layer)
{
    LockGuard lock(*lock_);
    if (layer < 0 || layer >= kPlayableParts)
        return;
    // Slots without a block of their own give null and are passed over. Layer 0 is part 1, hence
    // the + 1.
    for (int slot = 0; slot < kPartSlots; ++slot)
        if (uint16_t* b = partBlock(layer + 1, slot))
            defaultpatch::applyDefaultLayerWords(slot, b);
}

void VektariKernelProgram::sendLayer(int part)
{
    LockGuard lock(*lock_);
    if (part != 1 && part != 2)
        return;
    Connection conns[defaultpatch::kDefaultConnectionCount];
    for (int i = 0; i < defaultpatch::kDefaultConnectionCount; ++i) {
        const defaultpatch::DefaultConnection& d = defaultpatch::kDefaultConnections[i];
        conns[i].word = Connection::makeWord(0, 0, d.sourceSlot, d.sourcePort, 0, d.destSlot, d.destInput, 0);
        conns[i].amount = d.amount;
        conns[i].extra = d.extra;
    }
    // The part's table must be filled before the transfer, which takes its records from that same
    // table.
    managers_[part - 1].assign(conns, defaultpatch::kDefaultConnectionCount);
    transferOwnConnections(part);
    // The connection slot is left out because its contents have just travelled as connection
    // messages, not as a module block.
    for (int slot = 0; slot < kPartSlots; ++slot)
        if (slot != kSlotConnectionTable)
            postModuleBlock(part, slot);
}

// ---------------------------------------------------------------------------
// Output stage

void VektariKernelProgram::setVolume(float x)
{
    LockGuard lock(*lock_);
    output_[kOutputVolume] = q14(clamp01(x));
    postModuleBlock(0, kSlotOutputStage);
}

float VektariKernelProgram::getVolume() const
{
    LockGuard lock(*lock_);
    return q14ToFloat(output_[kOutputVolume]);
}

void VektariKernelProgram::setBalance(float x)
{
    LockGuard lock(*lock_);
    x = clamp01(x);
    // One layer stays at full gain while the other fades: 0.25 gives upper 0.5 and lower 1.0, 0.75
    // gives upper 1.0 and lower 0.5, and 0.5 gives both 1.0.
    output_[kUpperGain] = q14(x >= 0.5f ? 1.0f : 2.0f * x);
    output_[kLowerGain] = q14(x >= 0.5f ? 2.0f * (1.0f - x) : 1.0f);
    postModuleBlock(0, kSlotOutputStage);
}

float VektariKernelProgram::getBalance() const
{
    LockGuard lock(*lock_);
    const float lower = q14ToFloat(output_[kLowerGain]);
    // Inverts setBalance: a lower gain below 1 means the upper half of the range, so 0.5 gives (2
    // - 0.5) x 0.5 = 0.75. With the lower at exactly 1, the upper gain decides, and 0.5 gives
    // 0.25.
    if (lower != 1.0f)
        return (2.0f - lower) * 0.5f;
    return q14ToFloat(output_[kUpperGain]) * 0.5f;
}

// ---------------------------------------------------------------------------
// Play mode, split and key modes

void VektariKernelProgram::writeKeyRanges(int upperLow, int upperHigh, int lowerLow, int lowerHigh)
{
    // Changes the copy only; the caller has to post the router block afterwards.
    router_[kUpperLowKey] = static_cast<uint16_t>(upperLow);
    router_[kUpperHighKey] = static_cast<uint16_t>(upperHigh);
    router_[kLowerLowKey] = static_cast<uint16_t>(lowerLow);
    router_[kLowerHighKey] = static_cast<uint16_t>(lowerHigh);
}

void VektariKernelProgram::setPartsEnabled(bool upper, bool lower)
{
    // Can only enable. A part passed as false stays as it was, so callers disable both parts
    // first.
    if (upper)
        postCommand(kOpEnablePart, 1);
    if (lower)
        postCommand(kOpEnablePart, 2);
}

void VektariKernelProgram::setPlayMode(int mode)
{
    LockGuard lock(*lock_);
    if (mode < kWhole || mode > kSplit)
        return;
    playMode_ = mode;
    // Both parts are off while the key ranges change, and only those the new mode uses are enabled
    // again.
    postCommand(kOpDisablePart, 1);
    postCommand(kOpDisablePart, 2);
    switch (mode) {
    case kWhole:
        splitPoint_ = 60;
        // Only the upper range is written; the lower one keeps its old words, as part 2 stays
        // disabled in this mode.
        router_[kUpperLowKey] = 0;
        router_[kUpperHighKey] = 127;
        postModuleBlock(0, kSlotPartRouter);
        setPartsEnabled(true, false);
        break;
    case kDual:
        splitPoint_ = 60;
        writeKeyRanges(0, 127, 0, 127);
        postModuleBlock(0, kSlotPartRouter);
        setPartsEnabled(true, true);
        break;
    default:
        // Split point 60 gives the upper layer 60-127 and the lower 0-59. The max keeps split
        // point 0 from producing -1, which would wrap to 65535 in the unsigned word.
        writeKeyRanges(splitPoint_, 127, 0, std::max(splitPoint_ - 1, 0));
        postModuleBlock(0, kSlotPartRouter);
        setPartsEnabled(true, true);
        // Modes 0 and 3 both play polyphonically in keyAssignStep, but holdMode gives 2 for 0 and
        // 1 for 3.
        if (keyAssignMode_ == 0)
            keyAssignMode_ = 3;
        break;
    }
    // Split allows an arpeggiator together with a key-assign mode; on leaving it, the arpeggiator
    // wins.
    if (arpeggiatorMode_ != 0 && mode != kSplit)
        keyAssignMode_ = 0;
    applyKeyModes();
}

void VektariKernelProgram::setSplitPoint(int key)
{
    LockGuard lock(*lock_);
    splitPoint_ = std::clamp(key, 0, 127);
    // Outside Split the point is only remembered, and entering Whole or Dual sets it back to 60.
    if (playMode_ != kSplit)
        return;
    postCommand(kOpDisablePart, 1);
    postCommand(kOpDisablePart, 2);
    writeKeyRanges(splitPoint_, 127, 0, std::max(splitPoint_ - 1, 0));
    postModuleBlock(0, kSlotPartRouter);
    setPartsEnabled(true, true);
}

void VektariKernelProgram::setArpeggiatorWord(int word, int value)
{
    setModuleWord(0, kSlotArpeggiator, word, static_cast<int16_t>(value));
}

void VektariKernelProgram::keyAssignStep(int layer, int mode)
{
    uint16_t* b = partBlock(layer + 1, kSlotPartSettings);
    int assign = 0, perNote = 1, voices = polyphony_;
    switch (mode) {
    case 1:
        // Priorities 0-2 become assign values 4-6, which still fit the three assign bits.
        assign = soloPriority_ + 4;
        voices = 1;
        break;
    case 2:
        assign = 1;
        perNote = unisonVoices_;
        break;
    case 4:
        assign = 1;
        break;
    default:
        break; // 0 and 3: polyphonic
    }
    // The assign mode is the word's low three bits; the rest of it (the
    // default blocks' initialisation marker) stays as it is, so that a
    // restore gives back the word it saved.
    b[kPartAssignMode] = static_cast<uint16_t>((b[kPartAssignMode] & ~kAssignBits) | assign);
    b[kPartVoicesPerNote] = static_cast<uint16_t>(perNote);
    b[kPartPolyphony] = static_cast<uint16_t>(voices);
    // The message counts layers from 0, while the block post below counts parts from 1. Notes are
    // released before the new voice settings arrive.
    post(messages::allNotesOff(layer));
    postModuleBlock(layer + 1, kSlotPartSettings);
}

int VektariKernelProgram::holdMode() const
{
    return keyAssignMode_ == 0 || keyAssignMode_ == 4 ? 2 : 1;
}

void VektariKernelProgram::applyKeyModes()
{
    LockGuard lock(*lock_);
    const bool arp = arpeggiatorMode_ != 0;
    // Whole arpeggiates the upper layer, Dual both, and Split the lower alone, leaving the upper
    // its own key-assign mode.
    const bool upper = arp && playMode_ != kSplit;
    const bool lower = arp && playMode_ != kWhole;
    // Modes 1-4 are stored as 0-3. With the arpeggiator off the word keeps its last value, and the
    // two layer switches below carry the off state.
    if (upper || lower)
        setArpeggiatorWord(kArpClockMode, arpeggiatorMode_ - 1);
    keyAssignStep(0, upper ? 0 : keyAssignMode_);
    setArpeggiatorWord(kArpClockUpper, upper ? 1 : 0);
    keyAssignStep(1, lower ? 0 : keyAssignMode_);
    setArpeggiatorWord(kArpClockLower, lower ? 1 : 0);
    postModuleBlock(0, kSlotPartRouter);
    // The hold value depends on the key-assign mode, so layers already held are sent it again.
    for (int layer = 0; layer < kPlayableParts; ++layer)
        if (hold_[layer])
            kernel_.setHoldMode(layer, holdMode());
}

void VektariKernelProgram::setHold(int layer, bool on)
{
    LockGuard lock(*lock_);
    if (layer < 0 || layer >= kPlayableParts)
        return;
    hold_[layer] = on;
    kernel_.setHoldMode(layer, on ? holdMode() : 0);
}

void VektariKernelProgram::setKeyAssignMode(int mode)
{
    LockGuard lock(*lock_);
    keyAssignMode_ = std::clamp(mode, 0, 4);
    if (keyAssignMode_ != 0)
        arpeggiatorMode_ = 0;
}

void VektariKernelProgram::setArpeggiatorMode(int mode)
{
    LockGuard lock(*lock_);
    // In Split the key-assign mode survives this call, but a later setKeyAssignMode with a
    // non-zero mode still clears the arpeggiator, so the order of the two calls matters.
    arpeggiatorMode_ = std::clamp(mode, 0, 4);
    if (arpeggiatorMode_ != 0 && playMode_ != kSplit)
        keyAssignMode_ = 0;
}

void VektariKernelProgram::setPolyphony(int voices)
{
    LockGuard lock(*lock_);
    // The minimum is 2; a single voice comes from key-assign mode 1, which ignores this value.
    polyphony_ = std::clamp(voices, 2, kVoiceCount);
}

void VektariKernelProgram::setSoloPriority(int priority)
{
    LockGuard lock(*lock_);
    soloPriority_ = std::clamp(priority, 0, 2);
}

void VektariKernelProgram::setUnisonVoices(int voices)
{
    LockGuard lock(*lock_);
    unisonVoices_ = std::clamp(voices, 2, 4);
}

// ---------------------------------------------------------------------------
// Patch effects and the bend wheel

void VektariKernelProgram::setMultiEffectType(int wrapper, int kind)
{
    LockGuard lock(*lock_);
    if (wrapper < 0 || wrapper >= kPatchEffectCount)
        return;
    uint16_t* b = wrappers_[wrapper];
    if (defaultpatch::buildEffectWrapperBlock(b, wrapper, kind) != 0)
        return;
    // The preset writer leaves out blocks whose word 3 is 0xFFFF, so this value also keeps the
    // effect in saved patches.
    b[3] = 8;
    defaultpatch::applyEffectKindDefaults(b, kind);
    postModuleBlock(0, kSlotPatchEffect1 + wrapper);
}

int VektariKernelProgram::getMultiEffectType(int wrapper) const
{
    LockGuard lock(*lock_);
    if (wrapper < 0 || wrapper >= kPatchEffectCount)
        return 0;
    return defaultpatch::effectKindOfType(wrappers_[wrapper][11] >> 8);
}

void VektariKernelProgram::setBendWheel(float x)
{
    LockGuard lock(*lock_);
    bendWheel_ = clamp01(x);
    // A bend of 2x - 1 travels as (bend + 1) x 0x4000.
    const auto word = static_cast<uint16_t>(std::trunc(bendWheel_ * 2.0f * 16384.0f));
    // Centre 0.5 gives 16384 and full up gives 32768, which needs the unsigned word. Both parts
    // receive it in every play mode.
    post(messages::pitchBend(1, word));
    post(messages::pitchBend(2, word));
}

} // namespace vk
