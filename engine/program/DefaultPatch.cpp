#include "DefaultPatch.h"

#include "core/Module.h"

#include <algorithm>
#include <initializer_list>

namespace vk::defaultpatch {
namespace {

constexpr int16_t kMinus1 = -1;

struct Offsets {
    int offset[kPartSlots];
    int total;
};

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
    if (len == 0)
        return;
    const SlotInfo& s = slotInfo(slot);
    std::fill(b, b + len, 0);
    b[0] = static_cast<uint16_t>(0x200 | s.group);
    b[1] = static_cast<uint16_t>(s.type << 8 | s.instance);
    b[2] = static_cast<uint16_t>(len);
    if (len > 3)
        b[3] = static_cast<uint16_t>(marker);
    if (s.type == 2) {
        keyboardTail(b);
    } else if (s.type == 41) {
        for (int lane : {18, 151, 284})
            put(b, lane, {24, 0, 0, 1});
    }
}

void applyDefaultLayerWords(int slot, uint16_t* b)
{
    const int len = partBlockLength(slot);
    if (len <= 3)
        return;
    std::fill(b + 3, b + len, 0);
    switch (slot) {
    case 0: case 20: case 21: case 22: // gates
        put(b, 3, {8, 0, kMinus1});
        break;
    case 1: // keyboard
        put(b, 3, {8, 0, 0, 0, 0x0D70, 0x2000, 0x0666});
        keyboardTail(b);
        break;
    case 2: // oscillator 1
        put(b, 3, {8, 0, 0, 0, 0, 0x2000, 0x2000, 0x151E, 0, 0, -1, -1, -1, 1, 0, 0, 0});
        break;
    case 3: // oscillator 2
        put(b, 3, {8, 0, 0, 0, 0, 0x2000, 0x2333, 0x147A, 0, 0, -1, -1, -1, 1, 0, 0, 0});
        break;
    case 4: // high-pass
        put(b, 3, {8, 0, 0, 0, 163, 16, 0, 1, 6, 1, 1, 1, 1, 1, 0});
        break;
    case 5: // low-pass
        put(b, 3, {8, 0, 0, 0, 0x4000, 0, 0, 1, 1, 1, 1, 1, 1, 1, 2});
        break;
    case 6:
        put(b, 3, {8, 0, 0, 0, 0, 0, 0x0666, 0x1999, 0x0666, 0, 0x4000, 0x4000, 0x4000, 1, 1, 1, 1, 0, 0});
        break;
    case 7:
        put(b, 3, {8, 0, 0, 0, 0, 0, 0x0666, 0x1999, 0x0666, 0, 0x4000, 0x4000, 0x1999, 1, 1, 1, 1, 0, 0});
        break;
    case 8: // amplifier
        put(b, 3, {1, 0, 0, 0, 0x2CCC, 0, 0x1FC0, 1});
        break;
    case 9: // mixer
        put(b, 3, {8, 0, 0, 0, 0x4000, 0x4000, 0, 0, 0});
        break;
    case 10: case 11: // ring modulators
        put(b, 3, {8, 0, 0, 0});
        fill(b, 7, 15, 0x2000);
        put(b, 16, {0x3000, 0});
        break;
    case 12: case 13: // chorus/flanger
        put(b, 3, {8, 0, 0, 0, 0, 0x2000, 0x2000, 0x2000, 2, 0x2000, 0, 0, 0, 0, 0x2000, 0x3000, 0});
        break;
    case 14: case 15: // distortion
        put(b, 3, {8, 0, 0, 0, 0x2000, 0x2000, 0, 0x2000, 0x2000, 0, 0, 0x2000, 0x2000, 0x2000, 0x3000, 0});
        break;
    case 16: case 17: // parametric EQ
        put(b, 3, {8, 0, 0, 0, 0x0A3D, 0x2000, 0x1333, 0x2000, 0x2000, 0x1EB8, 0x2000, 0x2000,
                   0x2CCC, 0x2000, 0, 0, 0, 0, 0x2000, 0, 0x3000, 0});
        break;
    case 18: case 19: // phaser
        put(b, 3, {8, 0, 0, 0, 3, 0x2000, 0x2000, 0x2000, 0x2000, 0, 0x2000, 2, 0, 0, 0, 0x3000, 0});
        break;
    case 23: // LFO
        put(b, 3, {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
        break;
    case 24: // step sequencer
        put(b, 3, {8, 0, 0, 0, 1, 1, 0x2000, 4, 0, 31, 0, 1, 0, 1, 1, 24, 0x0666, 0x0666, 0x4000, 0x0666});
        fill(b, 119, 150, 0x2000);
        put(b, 151, {24, 0, 0, 1});
        put(b, 284, {24, 0, 0, 1});
        break;
    case 25: // Galaxy
        b[3] = 8;
        break;
    case 26: // noise
        put(b, 3, {8, 0, 0, 0, 0x0147, 0x4000, 0x4000, 0x4000, 0x4000, 3, 0, 1, 2, -1});
        break;
    case 27: // part settings: one voice per note, polyphony 8
        b[3] = 8;
        b[15] = 1;
        b[17] = 8;
        break;
    case 29:
        put(b, 3, {8, 0, 0, 0, 0x2000, 0, 0, 0, 1});
        break;
    case 30:
        put(b, 3, {8, 0, 0, 0, 0x2000, 0, 0, 1, 1});
        break;
    default:
        break;
    }
}

int globalBlockLength(int slot)
{
    switch (slot) {
    case 32: return 6;
    case 33: return 47;
    case 34: return 29;
    case 35: case 36: case 37: return 40;
    case 40: return 15;
    default: return 0;
    }
}

void buildGlobalDefaultBlock(int slot, uint16_t* b)
{
    const int len = globalBlockLength(slot);
    std::fill(b, b + len, 0);
    switch (slot) {
    case 33: // part router: parts 1 and 2 on, keys 0-127; parts 3 and 4 off
        put(b, 0, {0x01FF, 0x2E00, 47, 8, 0, 0, 0});
        put(b, 7, {1, 0, 0, 8, 0x3000, 0, 0, 0, 0, 127});
        put(b, 17, {1, 0, 0, 8, 0x3000, 0, 0, 0, 0, 127});
        put(b, 27, {0, 0, 1, 32, 0x2EE0, 0, 0, 0, 0, 127});
        put(b, 37, {0, 0, 1, 32, 0x2EE0, 0, 0, 0, 0, 127});
        break;
    case 34: // output stage
        put(b, 0, {0x01FF, 0x3000, 29, 8, 0, 0, 0, 0x4000, 0x4000, 0, 0, 0x4000, 0x4000, 0, 0,
                   0, 0, 0, 0, 0, 0, 0, 0, 0x4000, 0x4000, 0, 0, 0x4000, 0x2000});
        break;
    case 35: case 36: case 37: { // wrappers around a pass-through
        const int w = slot - 35;
        put(b, 0, {0x0102, 0x3100 | w, 40, 8, 0, 0, 0, 2, 1, 0, 0x01FF, 0x1600 | w, 7, -1});
        break;
    }
    case 40: // arpeggiator clock
        put(b, 0, {0x0102, 0x3D00, 15, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2CCC, 0});
        break;
    default: // slot 32 stays all zero
        break;
    }
}

int buildEffectWrapperBlock(uint16_t* b, int instance, int kind)
{
    static constexpr int kInner[5][2] = {{22, 7}, {24, 20}, {28, 21}, {29, 17}, {40, 30}};
    if (kind < 0 || kind > 4)
        return 1;
    std::fill(b, b + 40, 0);
    put(b, 0, {0x0102, 0x3100 | (instance & 0xFF), 40});
    b[7] = static_cast<uint16_t>(kind);
    b[8] = 1;
    put(b, 10, {0x0103, kInner[kind][0] << 8 | (instance & 0xFF), kInner[kind][1], -1});
    return 0;
}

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

int effectKindOfType(int wrappedType)
{
    switch (wrappedType) {
    case 24: return 1;
    case 28: return 2;
    case 29: return 3;
    case 40: return 4;
    default: return 0;
    }
}

// Group bits 0, kind 0; amount Q14; extra word = curve | scale << 4.
const DefaultConnection kDefaultConnections[kDefaultConnectionCount] = {
    {0, 0, 6, 0, 0x4000, 0x00},   {0, 0, 7, 0, 0x4000, 0x00},   {24, 3, 6, 0, 0x4000, 0x00},
    {24, 3, 7, 0, 0x4000, 0x00},  {20, 0, 23, 0, 0x4000, 0x00}, {20, 0, 25, 0, 0x4000, 0x00},
    {0, 0, 1, 0, 0x4000, 0x00},   {20, 0, 24, 0, 0x4000, 0x00}, {20, 0, 29, 1, 0x4000, 0x00},
    {21, 0, 30, 1, 0x4000, 0x00}, {1, 0, 2, 0, 0x4000, 0x31},   {1, 0, 3, 0, 0x4000, 0x31},
    {1, 5, 2, 0, 0x4000, 0xA0},   {1, 5, 3, 0, 0x4000, 0xA0},   {1, 0, 5, 1, 0x4000, 0xC1},
    {2, 0, 9, 0, 0x4000, 0x00},   {3, 0, 9, 1, 0x4000, 0x00},   {2, 4, 3, 3, 0x4000, 0x00},
    {3, 0, 2, 0, 0x0000, 0x31},   {9, 0, 4, 0, 0x4000, 0x00},   {4, 0, 5, 0, 0x4000, 0x00},
    {5, 0, 8, 0, 0x4000, 0x00},   {23, 0, 29, 0, 0x4000, 0x00}, {23, 0, 30, 0, 0x4000, 0x00},
    {29, 0, 5, 1, 0x0000, 0x93},  {29, 0, 8, 2, 0x0000, 0x01},  {29, 0, 2, 0, 0x0000, 0x72},
    {29, 0, 3, 0, 0x0000, 0x72},  {30, 0, 2, 0, 0x0000, 0x72},  {30, 0, 3, 0, 0x0000, 0x72},
    {6, 0, 8, 4, 0x4000, 0x00},   {7, 0, 2, 2, 0x3000, 0x00},   {7, 0, 2, 0, 0x0000, 0x84},
    {7, 0, 3, 0, 0x0000, 0x84},   {7, 0, 5, 1, 0x4000, 0x41},   {24, 2, 5, 1, 0x4000, 0x41},
    {26, 0, 4, 3, static_cast<int16_t>(0xA000), 0x00},          {26, 0, 2, 5, static_cast<int16_t>(0xA000), 0x00},
    {26, 0, 3, 5, static_cast<int16_t>(0xA000), 0x00},          {26, 1, 2, 4, 0x0000, 0x00},
    {26, 1, 3, 4, 0x4000, 0x00},  {26, 3, 23, 5, 0x4000, 0x00}, {22, 0, 31, 0, 0x4000, 0x00},
    {24, 0, 31, 0, 0x4000, 0x00}, {25, 0, 31, 0, 0x4000, 0x00},
};

} // namespace vk::defaultpatch
