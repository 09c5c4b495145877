// What runs on the audio thread allocates nothing: kernel render, the graph
// operations, buffer and pool traffic and module processing.
#include "tests/support/ConnectionTableMessages.h"
#include "tests/support/CountingAllocator.h"
#include "engine/graph/ConnectionManager.h"
#include "engine/graph/ModulePools.h"
#include "engine/kernel/VektariQXKernel.h"
#include "engine/graph/ConnectionTable.h"
#include "engine/modules/Gate.h"
#include "engine/modules/Mixer.h"
#include "engine/modules/Vca.h"
#include "engine/modules/ModuleTypes.h"
#include "platform/Clock.h"
#include "tests/support/HeadlessSynth.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vk {
namespace {

// Two heap requests, the int and the vector's storage, must be counted here. This shows that the
// counter works, so a count of zero in the tests below means that nothing was allocated.
TEST(NoAllocation, CounterSeesAllocationsOfThisThread)
{
    test::AllocationCounter counter;
    auto p = std::make_unique<int>(3);
    std::vector<int> v(10);
    EXPECT_EQ(counter.count(), 2);
}

TEST(NoAllocation, KernelRender)
{
    platform::FakeHighResClock clock;
    auto synth = std::make_unique<test::HeadlessSynth>(48000.0, &clock);
    float l[kBlockFrames], r[kBlockFrames];
    synth->note(0, 60, 100);
    synth->render(l, r); // executes the default patch and starts the note
    synth->kernel.referenceTone = true;
    // Counting starts after the first render, so what the patch set-up and the note start allocate
    // stays outside it.
    test::AllocationCounter counter;
    for (int b = 0; b < 100; ++b)
        synth->render(l, r);
    EXPECT_EQ(counter.count(), 0);
}

// Takes the group from the destination slot, so a caller names only the two ends and, if needed,
// an amount.
Connection conn(int srcSlot, int srcPort, int dstSlot, int dstInput, int16_t amount = 0x4000)
{
    Connection c;
    c.word = Connection::makeWord(slotInfo(dstSlot).group, 0, srcSlot, srcPort, 0, dstSlot, dstInput, 0);
    c.amount = amount;
    return c;
}

TEST(NoAllocation, GraphBuffersPoolsAndModules)
{
    // Set up outside the counter: pools, buffers, the table's messages.
    auto pools = std::make_unique<ModulePools>();
    auto manager = std::make_unique<ConnectionManager>();
    auto tableBlock = std::make_unique<ConnectionTableBlock>();
    // The block gets a plain pointer while the unique_ptr keeps ownership. Applying the messages
    // to the block below fills this manager through it.
    tableBlock->manager = manager.get();
    AudioBufferPool bufferPool;
    EngineContext ctx;
    ctx.bufferPool = &bufferPool;
    const auto messages = test::connectionTableMessages(
        1, {conn(0, 0, 6, 0), conn(9, 0, 8, 0), conn(20, 0, 9, 1), conn(9, 0, 8, 1, 0x2000)});
    GateBlock gateBlock;
    MixerBlock mixerBlock;
    VcaBlock vcaBlock;
    mixerBlock.levels[1] = 1.0f;
    Port* sources[ConnectionManager::kCapacity] = {};
    ModuleRecord* modules[ConnectionManager::kMaxModules] = {};
    int remap[ConnectionManager::kMaxModules];
    float values[8];

    test::AllocationCounter counter;
    for (int round = 0; round < 3; ++round) {
        // Two elements are skipped at the front and two left off at the end: a message of 20
        // elements is applied as the 16 from index 2 on.
        for (const auto& m : messages)
            moduleTypeOps(kTypeConnectionTable)
                .apply(m.data() + 2, static_cast<int>(m.size()) - 4, &tableBlock->header, &ctx);
        // The edits at the end of a round change the table, so finding four again in the next
        // round shows that the messages replace the old contents and do not add to them.
        ASSERT_EQ(manager->count(), 4);
        // The graph: gate, amplifier, mixer; part gate.
        ASSERT_EQ(manager->moduleCount(), 4);
        for (int k = 0; k < manager->moduleCount(); ++k) {
            const int type = slotInfo(manager->moduleSlot(k)).type;
            modules[k] = pools->allocate(type, slotInfo(manager->moduleSlot(k)).group == kGroupGlobal);
            ASSERT_NE(modules[k], nullptr);
            // Modules of gate type share one block, and whatever is neither gate nor amplifier
            // gets the mixer's. That holds only for the four modules of this graph.
            BlockHeader* block = type == kTypeGate  ? &gateBlock.header
                                 : type == kTypeVca ? &vcaBlock.header
                                                    : &mixerBlock.header;
            initModule(modules[k], type, block, 0, &ctx);
        }
        // Zero is the success value. The sources array is indexed by connection, and inputsOf()
        // below picks a slot's share out of it.
        ASSERT_EQ(acquireConnectionSources(*manager, modules, 0, manager->count(), sources), 0);

        gateBlock.level = 1.0f;
        for (int k = 0; k < manager->moduleCount(); ++k)
            processModule(modules[k], manager->inputsOf(manager->moduleSlot(k), sources));
        const ModuleInputs amp = manager->inputsOf(8, sources);
        routeInputs(amp, 7, values);
        float dest[kBlockFrames] = {};
        mixAudioInput(amp, 0, dest);
        combineGates(manager->inputsOf(6, sources).sources, manager->inputCount(slotFirstInput(6)));

        manager->insert(23, 0, 0, 2, 0, 0x4000, 0, 0);
        manager->removeAt(0, remap);
        manager->remove(23, 0, 0, 2, 0);

        releaseConnectionSources(sources, 0, manager->count());
        for (int k = 0; k < manager->moduleCount(); ++k) {
            // The reset comes before the release because the record may not be touched once the
            // pool has it back.
            resetModule(modules[k]);
            pools->release(modules[k]);
        }
    }
    EXPECT_EQ(counter.count(), 0);
    // Buffers must balance too: after three rounds of taking and giving back, the pool is full
    // again.
    EXPECT_EQ(bufferPool.freeCount(), AudioBufferPool::kBufferCount);
}

} // namespace
} // namespace vk
