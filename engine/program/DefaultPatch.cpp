/*
 * Supplies the 16-bit words a fresh program starts from: blocks for part slots and global slots,
 * patch-effect parameters and a table of connections. Offsets and lengths of part blocks both
 * derive from slotInfo, so the blocks sit back to back in slot order. A part block is made in two
 * steps: buildTypeDefaultBlock writes the header and type defaults, then applyDefaultLayerWords
 * replaces what follows the header. The words go straight into the caller's buffer with no bounds
 * check, so it must hold the whole block.
 */
#include "engine/program/DefaultPatch.h"

#include "engine/core/Module.h"
#include "engine/modules/GlobalModules.h"

#include <algorithm>
#include <initializer_list>

namespace vk::defaultpatch {
namespace {

constexpr int16_t kMinus1 = -1;

// Word offset of each part slot's block within its part, or -1 for a slot that has none.
struct Offsets {
    int offset[kPartSlots];
    int total;
};

// Lays the blocks out as a running sum of the lengths. With lengths 6, 0 and 10 the offsets would
// be 0, -1 and 6, and the next block would start at 16; a slot without a block takes no room.
Offsets computeOffsets()
{
    Offsets o{};
    int n = 0;
    for (int s = 0; s < kPartSlots; ++s) {
        const int len = slotInfo(s).blockWords;
        o.offset[s] = len > 0 ? n : -1;
        n += len > 0 ? len : 0;
    }
    o.total = n;
    return o;
}

const Offsets& offsets()
{
    static const Offsets o = computeOffsets();
    return o;
}

// Writes consecutive words starting at index from. Each value passes through int16_t, so -1 is
// stored as 0xFFFF and 0x4000 stays unchanged; the block must reach at least from plus the number
// of words.
void put(uint16_t* block, int from, std::initializer_list<int> words)
{
    for (int w : words)
        block[from++] = static_cast<uint16_t>(static_cast<int16_t>(w));
}

void fill(uint16_t* block, int from, int to, int value)
{
    for (int i = from; i <= to; ++i)
        block[i] = static_cast<uint16_t>(static_cast<int16_t>(value));
}

// Keyboard words 29-38 (curve settings) shared by the type default and the
// default layer.
void keyboardTail(uint16_t* b)
{
    put(b, 29, {0x0FF0, 0x0555, 0, 0x2000, 0x2000, 0x4000, 0, 0x2000, 0x2000, 0x4000});
}

} // namespace

int partBlockOffset(int slot)
{
    return slot >= 0 && slot < kPartSlots ? offsets().offset[slot] : -1;
}

int partBlockLength(int slot)
{
    if (slot < 0 || slot >= kPartSlots)
        return 0;
    return std::max(0, slotInfo(slot).blockWords);
}

void buildTypeDefaultBlock(int slot, int16_t marker, uint16_t* b)
{
    const int len = partBlockLength(slot);
    // Slots without a block are left alone, so a caller may loop over all part slots.
    if (len == 0)
        return;
    const SlotInfo& s = slotInfo(slot);
    std::fill(b, b + len, 0);
    b[0] = static_cast<uint16_t>(0x200 | s.group);
    b[1] = static_cast<uint16_t>(s.type << 8 | s.instance);
    b[2] = static_cast<uint16_t>(len);
    if (len > 3)
        b[3] = static_cast<uint16_t>(marker);
    if (s.type == kTypeKeyboard) {
        keyboardTail(b);
    } else if (s.type == kTypeStepSequencer) {
        // The three lanes start 133 words apart; each gets 24 in its first word and 1 in its
        // fourth.
        for (int lane : {18, 151, 284})
            put(b, lane, {24, 0, 0, 1});
    }
}

// Needs a block whose header is already in place, since words 0-2 are not touched. Everything from
// word 3 on is cleared first, so the marker and the type defaults vanish, and a value shared with
// the type default has to be written again here. A slot with no case keeps zeros from word 3 on.
void applyDefaultLayerWords(int slot, uint16_t* b)
{
    const int len = partBlockLength(slot);
    if (len <= 3)
        return;
    std::fill(b + 3, b + len, 0);
    switch (slot) {
    case kSlotNoteGate:
    case kSlotPartGate1:
    case kSlotPartGate2:
    case kSlotPartGate3: // gates
        put(b, 3, {8, 0, kMinus1});
        break;
    case kSlotKeyboard:
        put(b, 3, {8, 0, 0, 0, 0x0D70, 0x2000, 0x0666});
        keyboardTail(b);
        break;
    case kSlotOsc1:
        // Counted from word 3 and read with VcoWord: octave (7) is 0, width (8) is 0x2000, port 0
        // (12) has role 0 for saw, ports 1-3 have -1 for no role, and port 4 (16) has role 1.
        put(b, 3, {8, 0, 0, 0, 0, 0x2000, 0x2000, 0x151E, 0, 0, -1, -1, -1, 1, 0, 0, 0});
        break;
    case kSlotOsc2:
        // Differs from the first oscillator in two words: fine (9) is 0x2333, about 0.55 in Q14
        // instead of 0.5, and coarse (10) is 0x147A, about 0.32 instead of 0.33.
        put(b, 3, {8, 0, 0, 0, 0, 0x2000, 0x2333, 0x147A, 0, 0, -1, -1, -1, 1, 0, 0, 0});
        break;
    case kSlotFilter1: // high-pass
        put(b, 3, {8, 0, 0, 0, 163, 16, 0, 1, 6, 1, 1, 1, 1, 1, 0});
        break;
    case kSlotFilter2: // low-pass
        put(b, 3, {8, 0, 0, 0, 0x4000, 0, 0, 1, 1, 1, 1, 1, 1, 1, 2});
        break;
    case kSlotEnv1:
        put(b, 3, {8, 0, 0, 0, 0, 0, 0x0666, 0x1999, 0x0666, 0, 0x4000, 0x4000, 0x4000, 1, 1, 1, 1, 0, 0});
        break;
    case kSlotEnv2:
        put(b, 3, {8, 0, 0, 0, 0, 0, 0x0666, 0x1999, 0x0666, 0, 0x4000, 0x4000, 0x1999, 1, 1, 1, 1, 0, 0});
        break;
    case kSlotAmp:
        put(b, 3, {1, 0, 0, 0, 0x2CCC, 0, 0x1FC0, 1});
        break;
    case kSlotMixer:
        put(b, 3, {8, 0, 0, 0, 0x4000, 0x4000, 0, 0, 0});
        break;
    case kSlotRingMod1:
    case kSlotRingMod2: // ring modulators
        put(b, 3, {8, 0, 0, 0});
        fill(b, 7, 15, 0x2000);
        put(b, 16, {0x3000, 0});
        break;
    case kSlotChorus1:
    case kSlotChorus2: // chorus/flanger
        put(b, 3, {8, 0, 0, 0, 0, 0x2000, 0x2000, 0x2000, 2, 0x2000, 0, 0, 0, 0, 0x2000, 0x3000, 0});
        break;
    case kSlotDistortion1:
    case kSlotDistortion2: // distortion
        put(b, 3, {8, 0, 0, 0, 0x2000, 0x2000, 0, 0x2000, 0x2000, 0, 0, 0x2000, 0x2000, 0x2000, 0x3000, 0});
        break;
    case kSlotEq1:
    case kSlotEq2: // parametric EQ
        put(b, 3, {8,      0,      0,      0, 0x0A3D, 0x2000, 0x1333, 0x2000, 0x2000, 0x1EB8, 0x2000,
                   0x2000, 0x2CCC, 0x2000, 0, 0,      0,      0,      0x2000, 0,      0x3000, 0});
        break;
    case kSlotPhaser1:
    case kSlotPhaser2: // phaser
        put(b, 3, {8, 0, 0, 0, 3, 0x2000, 0x2000, 0x2000, 0x2000, 0, 0x2000, 2, 0, 0, 0, 0x3000, 0});
        break;
    case kSlotLfo:
        put(b, 3, {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
        break;
    case kSlotStepSequencer:
        // The run ends at word 22, so it covers the start of the first lane at 18: 24, 0x0666,
        // 0x0666, 0x4000 take the place of the type default's 24, 0, 0, 1. The lanes at 151 and
        // 284 get their type default back below.
        put(b, 3, {8, 0, 0, 0, 1, 1, 0x2000, 4, 0, 31, 0, 1, 0, 1, 1, 24, 0x0666, 0x0666, 0x4000, 0x0666});
        fill(b, 119, 150, 0x2000);
        put(b, 151, {24, 0, 0, 1});
        put(b, 284, {24, 0, 0, 1});
        break;
    case kSlotGalaxy:
        b[3] = 8;
        break;
    case kSlotNoise:
        put(b, 3, {8, 0, 0, 0, 0x0147, 0x4000, 0x4000, 0x4000, 0x4000, 3, 0, 1, 2, -1});
        break;
    case kSlotPartSettings: // part settings: one voice per note, polyphony 8
        b[3] = 8;
        b[15] = 1;
        b[17] = kDefaultPolyphony;
        break;
    case kSlotModEnv1:
        put(b, 3, {8, 0, 0, 0, 0x2000, 0, 0, 0, 1});
        break;
    case kSlotModEnv2:
        put(b, 3, {8, 0, 0, 0, 0x2000, 0, 0, 1, 1});
        break;
    default:
        break;
    }
}

// The lengths also stand in word 2 of the headers written below (47, 29, 40 and 15), so a change
// has to be made in both places.
int globalBlockLength(int slot)
{
    switch (slot) {
    case kSlotTransportGate:
        return 6;
    case kSlotPartRouter:
        return 47;
    case kSlotOutputStage:
        return 29;
    case kSlotPatchEffect1:
    case kSlotPatchEffect2:
    case kSlotPatchEffect3:
        return 40;
    case kSlotArpeggiator:
        return 15;
    default:
        return 0;
    }
}

void buildGlobalDefaultBlock(int slot, uint16_t* b)
{
    const int len = globalBlockLength(slot);
    std::fill(b, b + len, 0);
    switch (slot) {
    case kSlotPartRouter: // part router: parts 1 and 2 on, keys 0-127; parts 3 and 4 off
        put(b, 0, {0x01FF, kTypePartRouter << 8, 47, 8, 0, 0, 0});
        // Each part has ten words starting at 7 + 10 * (part - 1), so the fourth ends exactly at
        // the length of 47. The first word says whether the part is on, the last two are the key
        // range.
        put(b, 7, {1, 0, 0, 8, 0x3000, 0, 0, 0, 0, 127});
        put(b, 17, {1, 0, 0, 8, 0x3000, 0, 0, 0, 0, 127});
        put(b, 27, {0, 0, 1, 32, 0x2EE0, 0, 0, 0, 0, 127});
        put(b, 37, {0, 0, 1, 32, 0x2EE0, 0, 0, 0, 0, 127});
        break;
    case kSlotOutputStage:
        put(b, 0, {0x01FF, kTypeOutputStage << 8,
                   29,     8,
                   0,      0,
                   0,      0x4000,
                   0x4000, 0,
                   0,      0x4000,
                   0x4000, 0,
                   0,      0,
                   0,      0,
                   0,      0,
                   0,      0,
                   0,      0x4000,
                   0x4000, 0,
                   0,      0x4000,
                   0x2000});
        break;
    case kSlotPatchEffect1:
    case kSlotPatchEffect2:
    case kSlotPatchEffect3: { // wrappers around a pass-through
        // Instance 0-2, written into the type words of both the wrapper (word 1) and the wrapped
        // module (word 11), whose own header begins at word 10.
        const int w = slot - 35;
        put(b, 0,
            {0x0102, kTypeEffectWrapper << 8 | w, 40, 8, 0, 0, 0, 2, 1, 0, 0x01FF, kTypePassThrough << 8 | w, 7, -1});
        break;
    }
    case kSlotArpeggiator:
        put(b, 0, {0x0102, kTypeArpeggiator << 8, 15, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2CCC, 0});
        break;
    default: // slot 32 stays all zero
        break;
    }
}

int buildEffectWrapperBlock(uint16_t* b, int instance, int kind)
{
    // The vk:: is needed: without it the name would find this function itself and recurse without
    // end.
    return vk::buildEffectWrapperBlock(b, instance, kind);
}

// Sets only the words listed and clears nothing, so it expects a wrapper whose parameters are
// still zero. Kind 0 and unknown kinds leave the block as it is. In all four kinds the highest
// word written is 0x3000, 0.75 in Q14: at 28, 29, 25 and 38.
void applyEffectKindDefaults(uint16_t* b, int kind)
{
    switch (kind) {
    case 1: // chorus/flanger
        put(b, 18, {0x2CCC, 0x2666, 0x2666, 2, 0x3333});
        b[25] = 2;
        put(b, 27, {0x1999, 0x3000});
        break;
    case 2: // delay
        put(b, 17, {0x2CCC, 0x2CCC, 0x2666, 0x2666});
        put(b, 24, {0x3999, 0x2000, 0x2000, 0x2000});
        b[29] = 0x3000;
        break;
    case 3: // reverb
        put(b, 17, {0x3333, 0x2666, 0x3333, 0x3333, 0x0666, 0x1999, 0x0CCC, 1, 0x3000});
        break;
    case 4: // stereo phaser
        fill(b, 17, 20, 0x2000);
        b[21] = 2;
        fill(b, 22, 25, 0x2000);
        put(b, 26, {2, 0x2000, 0x2000});
        put(b, 33, {0x2000, 0x2000, 0x2000, 1});
        b[38] = 0x3000;
        break;
    default:
        break;
    }
}

// The pass-through has no case and so yields kind 0, the same as an unknown type.
int effectKindOfType(int wrappedType)
{
    switch (wrappedType) {
    case kTypeChorusFlanger:
        return 1;
    case kTypeStereoDelay:
        return 2;
    case kTypeReverb:
        return 3;
    case kTypeStereoPhaser:
        return 4;
    default:
        return 0;
    }
}

// Group bits 0, kind 0; amount Q14; extra word = curve | scale << 4.
const DefaultConnection kDefaultConnections[kDefaultConnectionCount] = {
    {kSlotNoteGate, 0, kSlotEnv1, 0, 0x4000, 0x00},
    {kSlotNoteGate, 0, kSlotEnv2, 0, 0x4000, 0x00},
    {kSlotStepSequencer, 3, kSlotEnv1, 0, 0x4000, 0x00},
    {kSlotStepSequencer, 3, kSlotEnv2, 0, 0x4000, 0x00},
    {kSlotPartGate1, 0, kSlotLfo, 0, 0x4000, 0x00},
    {kSlotPartGate1, 0, kSlotGalaxy, 0, 0x4000, 0x00},
    {kSlotNoteGate, 0, kSlotKeyboard, 0, 0x4000, 0x00},
    {kSlotPartGate1, 0, kSlotStepSequencer, 0, 0x4000, 0x00},
    {kSlotPartGate1, 0, kSlotModEnv1, 1, 0x4000, 0x00},
    {kSlotPartGate2, 0, kSlotModEnv2, 1, 0x4000, 0x00},
    {kSlotKeyboard, 0, kSlotOsc1, 0, 0x4000, 0x31},
    {kSlotKeyboard, 0, kSlotOsc2, 0, 0x4000, 0x31},
    {kSlotKeyboard, 5, kSlotOsc1, 0, 0x4000, 0xA0},
    {kSlotKeyboard, 5, kSlotOsc2, 0, 0x4000, 0xA0},
    {kSlotKeyboard, 0, kSlotFilter2, 1, 0x4000, 0xC1},
    {kSlotOsc1, 0, kSlotMixer, 0, 0x4000, 0x00},
    {kSlotOsc2, 0, kSlotMixer, 1, 0x4000, 0x00},
    {kSlotOsc1, 4, kSlotOsc2, 3, 0x4000, 0x00},
    {kSlotOsc2, 0, kSlotOsc1, 0, 0x0000, 0x31},
    {kSlotMixer, 0, kSlotFilter1, 0, 0x4000, 0x00},
    {kSlotFilter1, 0, kSlotFilter2, 0, 0x4000, 0x00},
    {kSlotFilter2, 0, kSlotAmp, 0, 0x4000, 0x00},
    {kSlotLfo, 0, kSlotModEnv1, 0, 0x4000, 0x00},
    {kSlotLfo, 0, kSlotModEnv2, 0, 0x4000, 0x00},
    {kSlotModEnv1, 0, kSlotFilter2, 1, 0x0000, 0x93},
    {kSlotModEnv1, 0, kSlotAmp, 2, 0x0000, 0x01},
    {kSlotModEnv1, 0, kSlotOsc1, 0, 0x0000, 0x72},
    {kSlotModEnv1, 0, kSlotOsc2, 0, 0x0000, 0x72},
    {kSlotModEnv2, 0, kSlotOsc1, 0, 0x0000, 0x72},
    {kSlotModEnv2, 0, kSlotOsc2, 0, 0x0000, 0x72},
    {kSlotEnv1, 0, kSlotAmp, 4, 0x4000, 0x00},
    {kSlotEnv2, 0, kSlotOsc1, 2, 0x3000, 0x00},
    {kSlotEnv2, 0, kSlotOsc1, 0, 0x0000, 0x84},
    {kSlotEnv2, 0, kSlotOsc2, 0, 0x0000, 0x84},
    {kSlotEnv2, 0, kSlotFilter2, 1, 0x4000, 0x41},
    {kSlotStepSequencer, 2, kSlotFilter2, 1, 0x4000, 0x41},
    {kSlotNoise, 0, kSlotFilter1, 3, static_cast<int16_t>(0xA000), 0x00},
    {kSlotNoise, 0, kSlotOsc1, 5, static_cast<int16_t>(0xA000), 0x00},
    {kSlotNoise, 0, kSlotOsc2, 5, static_cast<int16_t>(0xA000), 0x00},
    {kSlotNoise, 1, kSlotOsc1, 4, 0x0000, 0x00},
    {kSlotNoise, 1, kSlotOsc2, 4, 0x4000, 0x00},
    {kSlotNoise, 3, kSlotLfo, 5, 0x4000, 0x00},
    {kSlotPartGate3, 0, kSlotPlaceholder, 0, 0x4000, 0x00},
    {kSlotStepSequencer, 0, kSlotPlaceholder, 0, 0x4000, 0x00},
    {kSlotGalaxy, 0, kSlotPlaceholder, 0, 0x4000, 0x00},
};

} // namespace vk::defaultpatch
