/*
 * Runs single modules through the core interface, without the test harness, to pin down what the
 * simple types do. One group copies its scaled inputs to audio outputs; the other exposes twelve
 * control ports that remain at rest. The fixture builds the context, block and zeroed object
 * storage by hand, then feeds one audio source into input 0.
 */
#include "core/AudioBufferPool.h"
#include "core/Module.h"
#include "modules/ModuleTypes.h"

#include <gtest/gtest.h>

#include <vector>

namespace vk {
namespace {

// Runs one module of `type` for a block, its input 0 fed by an audio port
// holding `in` and its input 1 by nothing.
struct StandInFixture {
    explicit StandInFixture(int type)
    {
        ctx.bufferPool = &pool;
        block.type = static_cast<uint8_t>(type);
        const ModuleTypeOps& ops = moduleTypeOps(type);
        // The module lives in these zeroed bytes. The vector must not be resized later, since m
        // points into it.
        storage.assign(ops.objectSize, 0);
        m = reinterpret_cast<ModuleRecord*>(storage.data());
        initModule(m, type, &block, 0, &ctx);
        source.makeAudio(&pool);
        // The source needs a buffer from the pool before its samples can be written.
        pool.acquire(source);
        for (int i = 0; i < kBlockFrames; ++i)
            source.samples()[i] = 0.01f * static_cast<float>(i);
        conn.amount = 0x2000; // gain 0.5
        sources[0] = &source;
    }
    void process()
    {
        ModuleInputs in{&conn, sources, counts};
        processModule(m, in);
    }

    AudioBufferPool pool;
    EngineContext ctx;
    BlockHeader block;
    std::vector<unsigned char> storage;
    ModuleRecord* m = nullptr;
    Port source;
    Connection conn;
    Port* sources[1] = {};
    // One connection on input 0 and none on the others, so the single entry in sources belongs to
    // input 0.
    uint8_t counts[12] = {1, 0};
};

TEST(StandIns, EffectsPassTheirInputsThrough)
{
    for (int type : {13, 24, 32, 34, 38, 40}) {
        StandInFixture f(type);
        // Type 13 has one output, the others listed have two.
        const int ports = type == 13 ? 1 : 2;
        for (int p = 0; p < 2; ++p) {
            Port* port = modulePort(f.m, p);
            ASSERT_EQ(port != nullptr, p < ports) << type;
            if (port != nullptr) {
                EXPECT_TRUE(port->isAudio());
                // The test gives each output its buffer, which the module then writes during
                // process.
                f.pool.acquire(*port);
            }
        }
        EXPECT_EQ(modulePort(f.m, 2), nullptr);
        f.process();
        const float* out = modulePort(f.m, 0)->samples();
        ASSERT_NE(out, nullptr);
        // The ramp of 0.01 * i is halved by the connection amount, so sample 31 reads 0.155.
        for (int i = 0; i < kBlockFrames; ++i)
            EXPECT_FLOAT_EQ(out[i], 0.005f * static_cast<float>(i)) << type;
        if (ports == 2) {
            const float* right = modulePort(f.m, 1)->samples();
            for (int i = 0; i < kBlockFrames; ++i)
                EXPECT_EQ(right[i], 0.0f); // nothing feeds input 1
        }
        const int freeBefore = f.pool.freeCount();
        resetModule(f.m);
        // Reset must hand back each output buffer; the source keeps its own, so the count rises by
        // exactly the number of ports.
        EXPECT_EQ(f.pool.freeCount(), freeBefore + ports);
    }
}

TEST(StandIns, SequencerAndGalaxyStayAtRest)
{
    for (int type : {41, 42}) {
        StandInFixture f(type);
        f.process();
        for (int p = 0; p < 12; ++p) {
            Port* port = modulePort(f.m, p);
            ASSERT_NE(port, nullptr) << type << " " << p;
            EXPECT_FALSE(port->isAudio());
            EXPECT_EQ(port->state, 0);
        }
        // Both start at 1, so the zeros checked below must have been written by set.
        float display = 1.0f;
        int32_t unit = 1;
        moduleTypeOps(type).set(0x1000, 5, &display, &unit, &f.block, &f.ctx);
        EXPECT_EQ(display, 0.0f);
        EXPECT_EQ(unit, 0);
    }
}

} // namespace
} // namespace vk
