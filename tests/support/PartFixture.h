#pragma once
// A product kernel with a small voice graph in parts 1 and 2 (note gate,
// keyboard and mixer per voice, the part gate as part module), for tests of
// parts, voices and note handling.
#include "tests/support/ConnectionTableMessages.h"
#include "engine/graph/ModulePools.h"
#include "engine/kernel/VektariQXKernel.h"
#include "engine/modules/Keyboard.h"
#include "engine/modules/ModuleTypes.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vk::test {

inline Connection connection(int srcSlot, int srcPort, int dstSlot, int dstInput, int16_t amount = 0x4000)
{
    Connection c;
    c.word = Connection::makeWord(slotInfo(dstSlot).group, 0, srcSlot, srcPort, 0, dstSlot, dstInput, 0);
    c.amount = amount;
    return c;
}

// Note gate, keyboard and part gate into the mixer; the mixer (an audio
// port, so every voice takes a buffer) into oscillator 1.
inline std::vector<Connection> smallVoiceGraph()
{
    return {connection(0, 0, 9, 0), connection(1, 0, 9, 1), connection(20, 0, 9, 2), connection(9, 0, 2, 0)};
}

struct Resources {
    std::array<int, kPoolCount> pools{};
    int buffers = 0;
    bool operator==(const Resources& o) const { return pools == o.pools && buffers == o.buffers; }
};

class PartFixture : public ::testing::Test {
public:
    VektariQXKernel kernel;
    float left[kBlockFrames] = {};
    float right[kBlockFrames] = {};

    void SetUp() override { kernel.initialise(); }

    Program& part(int index) { return *kernel.part(index); }

    Resources resources()
    {
        Resources r;
        for (int p = 0; p < kPoolCount; ++p)
            r.pools[p] = kernel.modulePools().pool(p).freeCount();
        r.buffers = kernel.bufferPool().freeCount();
        return r;
    }

    void sendTable(int index, const std::vector<Connection>& conns)
    {
        for (auto& m : connectionTableMessages(index + 1, conns))
            part(index).applyBlock(28, static_cast<int>(m.size()) - 4, m.data() + 2);
    }

    // Applies a module block to a part slot: its header words, the given
    // (word, value) pairs, every other word 0.
    void sendBlock(int index, int slot, std::initializer_list<std::pair<int, int>> words)
    {
        const SlotInfo& info = slotInfo(slot);
        std::vector<uint16_t> m(4 + static_cast<size_t>(info.blockWords), 0);
        m[0] = static_cast<uint16_t>((index + 1) << 8 | kOpWriteBlock);
        m[1] = blockcmd::word1(info.type, info.group);
        m[2] = static_cast<uint16_t>(m.size());
        m[3] = blockcmd::moduleWord3(info.instance);
        uint16_t* block = m.data() + 4;
        block[0] = 0x201;
        block[1] = static_cast<uint16_t>(info.type << 8);
        block[2] = static_cast<uint16_t>(info.blockWords);
        for (auto [word, value] : words)
            block[word] = static_cast<uint16_t>(value);
        part(index).applyBlock(slot, info.blockWords, m.data() + 2);
    }

    // Part settings: assign mode, voices per note, polyphony, legato.
    void sendSettings(int index, int mode, int voicesPerNote, int polyphony, bool legato = false)
    {
        sendBlock(index, 27, {{3, mode}, {8, legato ? 1 : 0}, {15, voicesPerNote}, {17, polyphony}});
    }

    // Sets up part index 0 (and optionally 1) with the small graph, started.
    void playable(int mode, int voicesPerNote, int polyphony, bool legato = false, int index = 0)
    {
        sendSettings(index, mode, voicesPerNote, polyphony, legato);
        sendTable(index, smallVoiceGraph());
        kernel.startParts(index + 1);
        ASSERT_TRUE(part(index).graphBuilt());
    }

    void render()
    {
        float* outs[2] = {left, right};
        kernel.render(2, outs, kBlockFrames);
    }

    void noteOn(int note, int velocity = 100, int index = 0) { kernel.handleMidiNote(0x90 | index, note, velocity); }
    void noteOff(int note, int index = 0) { kernel.handleMidiNote(0x80 | index, note, 0); }

    // Notes of the part's voices in a state, in voice order.
    std::vector<int> voiceNotes(int state, int index = 0)
    {
        std::vector<int> notes;
        for (int v = 0; v < kVoiceCount; ++v)
            if (kernel.voice(v).partIndex() == index && kernel.voice(v).state() == state)
                notes.push_back(kernel.voice(v).note);
        return notes;
    }
    std::vector<int> sounding(int index = 0) { return voiceNotes(kVoiceOn, index); }

    int noteGateState(int voice)
    {
        ModuleRecord* g = kernel.voice(voice).noteGate();
        return g != nullptr ? modulePort(g, 0)->state : -1;
    }
    int partGateState(int index = 0)
    {
        Program& p = part(index);
        const int k = p.connections().slotModule(20);
        return k >= 0 && p.modules()[k] != nullptr ? modulePort(p.modules()[k], 0)->state : -1;
    }
    // The keyboard's target pitch of a voice (-1 without keyboard).
    float keyboardTarget(int voice)
    {
        auto* k = static_cast<KeyboardModule*>(kernel.voice(voice).keyboard());
        return k != nullptr ? k->targetPitch : -1.0f;
    }
};

} // namespace vk::test
