/*
 * Checks how connections take and give back references on the ports that feed them. The fixture
 * builds a six-connection table and a map from module index to record; acquiring a range stores a
 * port per connection in `sources` and raises that port's `readers`, and releasing reads the same
 * array to undo it. The tests cover a voice's start and end, an exhausted buffer pool, and absent
 * modules with out-of-range bounds.
 */
#include "engine/graph/ConnectionManager.h"
#include "engine/modules/Gate.h"
#include "engine/modules/Mixer.h"
#include "engine/modules/ModuleTypes.h"

#include <gtest/gtest.h>

#include <vector>

namespace vk {
namespace {

Connection conn(int srcSlot, int dstSlot, int dstInput)
{
    Connection c;
    // The group is that of the destination slot, so slot 20 feeding slot 6 counts as a voice
    // connection, while slot 20 feeding slot 23 does not.
    c.word = Connection::makeWord(slotInfo(dstSlot).group, 0, srcSlot, 0, 0, dstSlot, dstInput, 0);
    c.amount = 0x4000;
    return c;
}

struct SourcesFixture : ::testing::Test {
    AudioBufferPool pool;
    EngineContext ctx;
    ConnectionManager table;
    MixerBlock mixerBlock;
    GateBlock gateBlock;
    MixerModule mixer{};
    GateModule noteGate{}, partGate{}, transport{};
    ModuleRecord* modules[ConnectionManager::kMaxModules] = {};
    // Entry i belongs to connection i of the table; null means that no reference is held for it.
    Port* sources[ConnectionManager::kCapacity] = {};

    void SetUp() override
    {
        ctx.bufferPool = &pool;
        // Slot 9 feeds two inputs, so one port gets two readers; slot 20 has a voice reader and a
        // part reader.
        const std::vector<Connection> conns
            = {conn(0, 6, 0), conn(20, 6, 0), conn(32, 6, 0), conn(9, 8, 0), conn(9, 8, 1), conn(20, 23, 0)};
        table.assign(conns.data(), static_cast<int>(conns.size()));
        initModule(&mixer, kTypeMixer, &mixerBlock.header, 0, &ctx);
        for (GateModule* g : {&noteGate, &partGate, &transport})
            initModule(g, kTypeGate, &gateBlock.header, 0, &ctx);
        modules[table.slotModule(0)] = &noteGate;
        modules[table.slotModule(9)] = &mixer;
        modules[table.slotModule(20)] = &partGate;
        modules[table.slotModule(32)] = &transport;
    }
};

TEST_F(SourcesFixture, VoiceStartTakesReferencesAndVoiceEndGivesBackPartAndGlobalOnes)
{
    ASSERT_EQ(table.voiceConnections(), 5);
    EXPECT_EQ(acquireConnectionSources(table, modules, 0, table.voiceConnections(), sources), 0);
    for (int i = 0; i < table.voiceConnections(); ++i)
        EXPECT_EQ(sources[i], modulePort(modules[table.slotModule(table.at(i).sourceSlot())], 0)) << i;
    EXPECT_EQ(sources[5], nullptr); // beyond the range
    EXPECT_EQ(mixer.out.readers, 2u);
    EXPECT_TRUE(mixer.out.hasBuffer());
    EXPECT_EQ(partGate.out.readers, 1u);
    EXPECT_EQ(transport.out.readers, 1u);

    // The part's own reference on the part gate (it feeds the LFO).
    EXPECT_EQ(acquireConnectionSources(table, modules, table.voiceConnections(), table.count(), sources), 0);
    EXPECT_EQ(partGate.out.readers, 2u);

    // All five voice entries are cleared, but only the part and global counts drop: the part gate
    // goes from 2 to 1, its remaining reader being connection 5.
    releaseVoiceSources(table, sources);
    EXPECT_EQ(partGate.out.readers, 1u);
    EXPECT_EQ(transport.out.readers, 0u);
    EXPECT_EQ(mixer.out.readers, 2u); // the voice's own module gives its buffer back on reset
    EXPECT_EQ(noteGate.out.readers, 1u);
    for (int i = 0; i < table.voiceConnections(); ++i)
        EXPECT_EQ(sources[i], nullptr);
    EXPECT_EQ(sources[5], &partGate.out);

    resetModule(&mixer);
    EXPECT_EQ(pool.freeCount(), AudioBufferPool::kBufferCount);
    releaseConnectionSources(sources, table.voiceConnections(), table.count());
    EXPECT_EQ(partGate.out.readers, 0u);
}

TEST_F(SourcesFixture, AnAudioSourceWithoutBufferFailsAndCanBeReleased)
{
    // The hogs take every buffer, leaving none for the mixer's output.
    std::vector<Port> hogs(AudioBufferPool::kBufferCount);
    for (Port& p : hogs) {
        p.makeAudio(&pool);
        pool.acquire(p);
    }
    EXPECT_EQ(acquireConnectionSources(table, modules, 0, table.count(), sources), -1);
    // The entry is stored despite the failure, so the release below can undo the count.
    EXPECT_EQ(sources[3], &mixer.out);
    EXPECT_FALSE(mixer.out.hasBuffer());
    releaseConnectionSources(sources, 0, table.count());
    EXPECT_EQ(mixer.out.readers, 0u);
    EXPECT_EQ(partGate.out.readers, 0u);
    EXPECT_EQ(pool.freeCount(), 0);
}

TEST_F(SourcesFixture, SourcesWithoutModuleObjectsStayEmpty)
{
    modules[table.slotModule(32)] = nullptr;
    EXPECT_EQ(acquireConnectionSources(table, modules, 0, table.count(), sources), 0);
    EXPECT_EQ(sources[2], nullptr);
    // Clamped ranges.
    EXPECT_EQ(acquireConnectionSources(table, modules, -5, 0, sources), 0);
    // Had the empty range above counted the note gate again, one reader would remain here.
    releaseConnectionSources(sources, -3, 200);
    EXPECT_EQ(noteGate.out.readers, 0u);
}

} // namespace
} // namespace vk
