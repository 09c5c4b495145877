/*
 * Drives the kernel's global module graph from the outside: tests build the graph, send it module
 * blocks as command words, render 32-frame blocks and inspect the output, pools and reference
 * counts. Kernels with an overridden renderParts feed known signals into the part bus, from which
 * the output stage and a chain of effect wrappers produce the final pair. The graph exists only
 * after initialise, so that call comes before a block is sent. Transport commands are followed
 * through the gate's state and through the records that reach a listener.
 */
#include "engine/graph/ModulePools.h"
#include "engine/kernel/GlobalGraph.h"
#include "engine/kernel/Opcodes.h"
#include "engine/kernel/VektariQXKernel.h"
#include "engine/modules/GlobalModules.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/dsp/GatherLanes.h"
#include "tests/support/LaneTiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace vk {
namespace {

// The expected output is the mix of the two buses multiplied by this factor.
constexpr float kOutputGain = 2.818383f;

// A product kernel whose parts write fixed signals into the part bus.
class BusKernel final : public VektariQXKernel {
public:
    // The four levels differ, so a swap of sides or of parts changes the output.
    float part1[2] = {0.5f, -0.25f}; // left, right
    float part2[2] = {0.125f, 0.75f};

protected:
    void renderParts(int) override
    {
        // Entries 0 and 1 are the left and right of part 1, entries 8 and 9 those of part 2.
        float* b[16] = {};
        getOutputBuffers(b);
        for (int i = 0; i < kBlockFrames; ++i) {
            // The ramp restarts at 0 in each block, so consecutive blocks carry identical input
            // and any leftover from the previous block would show in the output.
            const float ramp = static_cast<float>(i) / kBlockFrames;
            b[0][i] = part1[0] * ramp;
            b[1][i] = part1[1] * ramp;
            b[8][i] = part2[0] * ramp;
            b[9][i] = part2[1] * ramp;
        }
    }
};

// Opcode 22 for part 0: the block's words follow the four command words.
std::vector<uint16_t> globalBlockCommand(int type, int instance, const std::vector<uint16_t>& block)
{
    std::vector<uint16_t> w
        = {kOpWriteBlock, blockcmd::word1(type, kGroupGlobal),
           static_cast<uint16_t>(block.size() + blockcmd::kHeaderWords), blockcmd::moduleWord3(instance)};
    w.insert(w.end(), block.begin(), block.end());
    // Commands are padded to an even number of words, and the size in the third word leaves the
    // padding out. The output stage's 29 words plus the 4 command words make 33, so one zero is
    // added; a six-word gate block makes 10 and needs none.
    if (w.size() % 2 != 0)
        w.push_back(0);
    return w;
}

// The output stage's block with f0..f21.
std::vector<uint16_t> outputStageBlock(const std::array<float, 22>& f)
{
    // Seven leading words and 22 levels make the 29 that is also stored in word 2.
    std::vector<uint16_t> b(29, 0);
    b[0] = 0x0202;
    b[1] = kTypeOutputStage << 8;
    b[2] = 29;
    b[3] = 8;
    // Levels are stored as signed 16-bit values with 16384 for 1.0, so 0.5 becomes 8192. A level
    // must lie between -2 and just under 2 to fit.
    for (int i = 0; i < 22; ++i)
        b[7 + i] = static_cast<uint16_t>(static_cast<int16_t>(std::lround(f[i] * 16384.0f)));
    return b;
}

// Levels that pass both parts through the wrapper chain to the output. Level 21, the master
// volume, stays 0, so a test that wants sound has to raise it.
std::array<float, 22> defaultOutputStage()
{
    std::array<float, 22> f{};
    for (int i : {0, 1, 4, 5, 16, 17, 20})
        f[i] = 1.0f;
    return f;
}

struct Rendered {
    float left[kBlockFrames];
    float right[kBlockFrames];
};

// Renders exactly one block; its buffers start at zero on each call, so no samples are carried
// over from the block before.
Rendered renderBlock(SoftwareKernel& k)
{
    Rendered r{};
    float* outs[2] = {r.left, r.right};
    k.render(2, outs, kBlockFrames);
    return r;
}

void send(SoftwareKernel& k, const std::vector<uint16_t>& words)
{
    k.executeCommands(words.data(), static_cast<int>(words.size()));
}

TEST(GlobalGraphTest, BuildTakesGlobalObjectsAndExactBufferReferences)
{
    auto k = std::make_unique<VektariQXKernel>();
    // Read before initialise, so that the comparison below shows the shared part of the pool
    // untouched by the build.
    const int freeA = k->modulePools().pool(kPoolA).freeCount();
    k->initialise();
    EXPECT_EQ(k->globalBuildResult(), 0);
    // Output stage, three wrappers, part bus, gate and three pass-throughs
    // all come from pool A's global reserve.
    EXPECT_EQ(k->modulePools().pool(kPoolA).freeCount(), freeA);
    EXPECT_EQ(k->modulePools().pool(kPoolA).freeReserveCount(), modulePoolGlobalReserve(kPoolA) - 9);
    // Bus ports 0-3, the three sends, three wrapper outputs, the final pair.
    EXPECT_EQ(k->bufferPool().freeCount(), 256 - (4 + 6 + 6 + 2));

    GlobalGraph& g = k->globalGraph();
    // The list ends with a null pointer. It holds six of the nine objects taken from the pool,
    // since the three pass-throughs are reached through their wrappers.
    const ModuleRecord* const* list = g.moduleList();
    int n = 0;
    while (list[n] != nullptr)
        ++n;
    EXPECT_EQ(n, 6);
    EXPECT_EQ(list[5], g.moduleOf(kTransportGateSlot));
    for (int slot : {34, 35, 36, 37, 39}) {
        ASSERT_NE(g.moduleOf(slot), nullptr) << slot;
        EXPECT_EQ(moduleword::type(g.moduleOf(slot)->word), slotInfo(slot).type) << slot;
    }
    EXPECT_EQ(g.table().count(), GlobalGraph::kFixedConnections);
    for (int i = 0; i < g.table().count(); ++i) {
        const Connection& c = g.table().at(i);
        EXPECT_EQ(c.destGroup(), kGroupGlobal);
        EXPECT_EQ(c.amount, 0x4000);
        // Connections are kept in ascending key order, and equal keys are allowed.
        if (i > 0) {
            EXPECT_LE(g.table().at(i - 1).key(), c.key());
        }
        ASSERT_NE(g.sources()[i], nullptr) << i;
        // Each connection's source buffer must count one reader, no more: a higher count would
        // keep the buffer from returning to its pool.
        EXPECT_EQ(g.sources()[i]->readers, 1u) << i;
    }
    float* b[16] = {};
    k->getOutputBuffers(b);
    for (int e : {0, 1, 8, 9})
        EXPECT_NE(b[e], nullptr) << e;
    EXPECT_EQ(b[2], nullptr);
}

TEST(GlobalGraphTest, GlobalModulesAreBuiltWhileVoicesHoldEverySharedObject)
{
    auto k = std::make_unique<VektariQXKernel>();
    std::vector<ModuleRecord*> held;
    // Takes mixers until the allocator returns null, the state that voices holding everything
    // would leave. The global modules then have to come from the reserve.
    while (ModuleRecord* m = k->modulePools().allocate(kTypeMixer))
        held.push_back(m);
    k->initialise();
    EXPECT_EQ(k->globalBuildResult(), 0);
    EXPECT_NE(k->globalGraph().outputLeft(), nullptr);
}

TEST(GlobalGraphTest, OutputStageMixesThePartsThroughTheWrapperChain)
{
    struct Row {
        const char* name;
        std::array<float, 22> f;
        float gainPart1, gainPart2; // final output = gain x bus (before the fixed gain)
    };
    // Starts from the default levels and replaces only the listed ones, so each row shows just
    // what it changes.
    auto with = [](std::initializer_list<std::pair<int, float>> changes) {
        auto f = defaultOutputStage();
        for (auto [i, v] : changes)
            f[i] = v;
        return f;
    };
    // Gains follow from the levels: in the third row master volume 0.5 times the output levels 1.0
    // + 1.0 + 0.5 gives 1.25. With level 6 raised, part 2 arrives twice, once through effect 1 and
    // once directly, hence 2.0.
    const Row rows[] = {
        {"defaults: master volume 0 is silent", defaultOutputStage(), 0.0f, 0.0f},
        {"master volume 1: both buses", with({{21, 1.0f}}), 1.0f, 1.0f},
        {"output levels add up", with({{21, 0.5f}, {18, 1.0f}, {19, 0.5f}}), 1.25f, 1.25f},
        {"part levels", with({{21, 1.0f}, {0, 0.5f}, {4, 0.25f}}), 0.5f, 0.25f},
        {"effect 1 not fed into send 2: only direct send 2 remains", with({{21, 1.0f}, {16, 0.0f}, {2, 0.5f}}), 0.5f,
         0.0f},
        {"direct send 2 adds to effect 1's output", with({{21, 1.0f}, {6, 1.0f}}), 1.0f, 2.0f},
        {"effect 3 send does not reach the output", with({{21, 1.0f}, {16, 0.0f}, {3, 1.0f}}), 0.0f, 0.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A new kernel per row keeps the levels and buffers of one row out of the next.
        auto k = std::make_unique<BusKernel>();
        k->initialise();
        send(*k, globalBlockCommand(kTypeOutputStage, 0, outputStageBlock(r.f)));
        for (int pass = 0; pass < 2; ++pass) { // a second block must not accumulate
            const Rendered out = renderBlock(*k);
            for (int i = 0; i < kBlockFrames; ++i) {
                const float ramp = static_cast<float>(i) / kBlockFrames;
                // With master volume 1 the left sample 16 is 0.5 x (0.5 + 0.125) = 0.3125, or
                // about 0.8807 after the fixed gain.
                const float l = r.gainPart1 * k->part1[0] * ramp + r.gainPart2 * k->part2[0] * ramp;
                const float rr = r.gainPart1 * k->part1[1] * ramp + r.gainPart2 * k->part2[1] * ramp;
                ASSERT_NEAR(out.left[i], kOutputGain * l, 1e-5f) << i;
                ASSERT_NEAR(out.right[i], kOutputGain * rr, 1e-5f) << i;
            }
        }
    }
}

// The stage's sends, returns and final output on the AVX2 build give the
// same bytes as on the baseline build: every port of the stage over three
// blocks of buses with signed zeros, denormals and large values, every send
// and return at a different level.
TEST(GlobalGraphTest, OutputStageWideLoopsGiveTheSameBytesAsThePlainOnes)
{
    VK_SKIP_UNLESS_LANE_TIER(test::LaneTier::Avx2);
    // Writes a fixed pattern that depends only on frame, bus and block number, so two kernels of
    // this type get identical input.
    struct OddBusKernel final : VektariQXKernel {
        int block = 0;
        void renderParts(int) override
        {
            float* b[16] = {};
            getOutputBuffers(b);
            const int buses[4] = {0, 1, 8, 9};
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < kBlockFrames; ++i) {
                    const int n = i * 7 + j * 11 + block * 5;
                    // At frame 0 of the first bus n is 0, which gives -0.0. At frame 2 it is 14,
                    // which gives 0.7 x 2^-6. At frame 4 of the second bus it is 39, a multiple of
                    // 13, which gives the denormal. The exponent runs from -20 to 19.
                    b[buses[j]][i] = n % 9 == 0    ? -0.0f
                                     : n % 13 == 0 ? 1e-39f
                                                   : std::ldexp(n % 2 == 0 ? 0.7f : -1.3f, n % 40 - 20);
                }
            ++block;
        }
    };
    std::array<float, 22> f{};
    // The levels fall from 0.95 to 0.11, so none of them is zero and no path is muted.
    for (int i = 0; i < 22; ++i)
        f[i] = 0.95f - 0.04f * static_cast<float>(i);
    float ports[2][3][OutputStage::kPorts][kBlockFrames];
    for (int wide = 0; wide < 2; ++wide) {
        // The switch lives outside the kernel, so it is set before the kernel of this pass is
        // built and renders.
        dsp::useGatherLanes = wide != 0;
        auto k = std::make_unique<OddBusKernel>();
        k->initialise();
        send(*k, globalBlockCommand(kTypeOutputStage, 0, outputStageBlock(f)));
        auto* stage = static_cast<OutputStage*>(k->globalGraph().moduleOf(kOutputStageSlot));
        ASSERT_NE(stage, nullptr);
        for (int block = 0; block < 3; ++block) {
            renderBlock(*k);
            for (int p = 0; p < OutputStage::kPorts; ++p) {
                ASSERT_NE(stage->ports[p].samples(), nullptr) << p;
                // The samples are copied out because the next block renders into the same ports.
                std::memcpy(ports[wide][block][p], stage->ports[p].samples(), sizeof ports[wide][block][p]);
            }
        }
    }
    // The switch outlasts this test, so it goes back to what the machine offers; otherwise later
    // tests would run on the setting of the last pass.
    dsp::useGatherLanes = dsp::kGatherLanesAvailable;
    for (int block = 0; block < 3; ++block)
        for (int p = 0; p < OutputStage::kPorts; ++p) {
            // Compares bytes because a float comparison would treat -0.0 and 0.0 as equal.
            EXPECT_EQ(std::memcmp(ports[0][block][p], ports[1][block][p], sizeof ports[0][block][p]), 0)
                << "block " << block << " port " << p;
            // Two silent ports would also match, so each port must carry at least one nonzero
            // sample.
            EXPECT_TRUE(
                std::any_of(ports[0][block][p], ports[0][block][p] + kBlockFrames, [](float v) { return v != 0.0f; }))
                << "block " << block << " port " << p;
        }
}

TEST(GlobalGraphTest, WrapperSwapReturnsTheOldEffectBeforeTakingTheNew)
{
    auto k = std::make_unique<VektariQXKernel>();
    k->initialise();
    GlobalGraph& g = k->globalGraph();
    auto* wrapper = static_cast<EffectWrapper*>(g.moduleOf(kFirstWrapperSlot));
    // The count with the initial pass-through in place, to which the buffer pool must return after
    // the swaps.
    const int buffers = k->bufferPool().freeCount();
    const ModulePoolBase& f = k->modulePools().pool(kPoolF);
    std::vector<uint16_t> block(kWrapperBlockWords);

    // A pass-through in place of a pass-through: the same object again.
    ModuleRecord* passThrough = wrapper->wrapped;
    buildEffectWrapperBlock(block.data(), 0, 0);
    send(*k, globalBlockCommand(kTypeEffectWrapper, 0, block));
    EXPECT_EQ(wrapper->wrapped, passThrough);

    // The last argument picks the effect: 0 is a pass-through, 2 the delay and 3 the reverb.
    buildEffectWrapperBlock(block.data(), 0, 3); // reverb
    send(*k, globalBlockCommand(kTypeEffectWrapper, 0, block));
    ASSERT_NE(wrapper->wrapped, nullptr);
    ModuleRecord* reverb = wrapper->wrapped;
    EXPECT_EQ(g.wrapper(0).wrappedType, kTypeReverb);
    EXPECT_EQ(f.freeCount(), f.capacity() - 1);

    // Delay in place of reverb: the one element goes back and is taken again.
    buildEffectWrapperBlock(block.data(), 0, 2);
    send(*k, globalBlockCommand(kTypeEffectWrapper, 0, block));
    // Delay and reverb share the elements of pool F. Getting the same address back shows that the
    // old effect was released first; taking the new one first would have needed a second element.
    EXPECT_EQ(wrapper->wrapped, reverb);
    EXPECT_EQ(g.wrapper(0).wrappedType, kTypeStereoDelay);
    EXPECT_EQ(f.freeCount(), f.capacity() - 1);

    // Back to a pass-through: F is whole again and the wrapper's returns
    // hold exactly one buffer reference each.
    buildEffectWrapperBlock(block.data(), 0, 0);
    send(*k, globalBlockCommand(kTypeEffectWrapper, 0, block));
    EXPECT_EQ(f.freeCount(), f.capacity());
    EXPECT_EQ(k->bufferPool().freeCount(), buffers);
    ASSERT_NE(modulePort(wrapper, 0), nullptr);
    EXPECT_EQ(modulePort(wrapper, 0)->readers, 1u);
    EXPECT_EQ(modulePort(wrapper, 1)->readers, 1u);
}

TEST(GlobalGraphTest, WrapperWithoutModuleGivesSilence)
{
    auto k = std::make_unique<BusKernel>();
    k->initialise();
    auto f = defaultOutputStage();
    f[21] = 1.0f;
    send(*k, globalBlockCommand(kTypeOutputStage, 0, outputStageBlock(f)));
    // Proves that sound gets through before the wrapper is emptied. Sample 16 is used because the
    // ramp makes sample 0 zero in any case.
    EXPECT_NE(renderBlock(*k).left[16], 0.0f);

    std::vector<uint16_t> block(kWrapperBlockWords);
    buildEffectWrapperBlock(block.data(), 1, 0);
    // The type word is overwritten after the block is built, so the rest of the block stays well
    // formed and only the hosted type is unknown.
    block[11] = 0x0101; // a type that no wrapper hosts
    send(*k, globalBlockCommand(kTypeEffectWrapper, 1, block));
    // Slot 36 is wrapper 1, the middle of the chain.
    EXPECT_EQ(static_cast<EffectWrapper*>(k->globalGraph().moduleOf(36))->wrapped, nullptr);
    // With the default levels the buses reach the output only through the chain, so an empty
    // wrapper 1 has to silence it although the other two still host a pass-through. Repeated
    // blocks would reveal old samples left in its returns.
    for (int pass = 0; pass < 3; ++pass) {
        const Rendered out = renderBlock(*k);
        for (int i = 0; i < kBlockFrames; ++i) {
            ASSERT_EQ(out.left[i], 0.0f);
            ASSERT_EQ(out.right[i], 0.0f);
        }
    }
}

TEST(GlobalGraphTest, TransportStartThenStopReadsOneTwoThree)
{
    auto k = std::make_unique<VektariQXKernel>();
    k->initialise();
    GlobalGraph& g = k->globalGraph();
    k->startTransport();
    // The level changes with the command itself, while the state moves only when a block is
    // rendered.
    EXPECT_EQ(g.transportLevel(), 1.0f);
    renderBlock(*k);
    EXPECT_EQ(g.transportState(), 1);
    k->stopTransport();
    renderBlock(*k);
    EXPECT_EQ(g.transportState(), 2);
    renderBlock(*k);
    // No command came in between: state 2 lasts one block, then 3 for one block, and then the gate
    // rests at 0.
    EXPECT_EQ(g.transportState(), 3);
    renderBlock(*k);
    EXPECT_EQ(g.transportState(), 0);

    // Start and stop in one block: the gate sees only the last level.
    k->startTransport();
    k->stopTransport();
    renderBlock(*k);
    EXPECT_EQ(g.transportState(), 0);

    // A transport-gate block resets the level.
    k->startTransport();
    // The gate's block is sent while the level is still 1 from the start command, so the 0 below
    // can only come from the block.
    send(*k, globalBlockCommand(kTypeGate, 0, {0x0202, 0x0100, 6, 8, 0, 0}));
    EXPECT_EQ(g.transportLevel(), 0.0f);
}

TEST(GlobalGraphTest, TransportCommandsWriteValueReports)
{
    struct Listener final : SoftwareKernelListener {
        void moduleDataReported(int, int, int, const void*, int) override {}
        void moduleValueReported(int part, int slot, int word, int unit, float value) override
        {
            seen.push_back({part, slot, word, unit, value});
        }
        struct Seen {
            int part, slot, word, unit;
            float value;
        };
        std::vector<Seen> seen;
    } listener;
    auto k = std::make_unique<VektariQXKernel>();
    k->initialise();
    k->addListener(&listener);
    k->startTransport();
    k->stopTransport();
    // The records reach the listener in two steps: the render publishes them at its end and the
    // dispatch then delivers them.
    renderBlock(*k);
    k->dispatchGuiRecords();
    ASSERT_EQ(listener.seen.size(), 2u);
    // Start and stop each leave a report of their own, and both carry the value 0, the one for
    // start included.
    for (const auto& s : listener.seen) {
        EXPECT_EQ(s.part, 0);
        EXPECT_EQ(s.slot, kTransportGateSlot);
        EXPECT_EQ(s.word, 5);
        EXPECT_EQ(s.unit, 0);
        EXPECT_EQ(s.value, 0.0f);
    }
}

// A wrapper block for effect kind 2 (delay) or 3 (reverb) at mix 1 and unit
// output gain, so that anything the effect reads reaches the output.
std::vector<uint16_t> wetEffectBlock(int wrapper, int kind)
{
    std::vector<uint16_t> block(kWrapperBlockWords);
    buildEffectWrapperBlock(block.data(), wrapper, kind);
    // The two effects keep their mix and output level at different words, counted from the start
    // of the hosted effect's block inside the wrapper's block.
    const int mixWord = kind == 2 ? 17 : 13;
    const int levelWord = kind == 2 ? 19 : 15;
    block[kWrappedBlockFirstWord + mixWord] = 0x4000;
    block[kWrappedBlockFirstWord + levelWord] = 0x3000;
    return block;
}

TEST(GlobalGraphTest, PatchEffectSwapsReadOldLinesAsSilenceAndClearNoMemory)
{
    auto k = std::make_unique<BusKernel>();
    // The input is silent, so any nonzero output sample must come from old contents of the effect
    // memory.
    k->part1[0] = k->part1[1] = k->part2[0] = k->part2[1] = 0.0f;
    k->initialise();
    auto f = defaultOutputStage();
    f[21] = 1.0f;
    send(*k, globalBlockCommand(kTypeOutputStage, 0, outputStageBlock(f)));

    // Every delay and reverb object full of old audio, as earlier patches
    // would leave it.
    ModulePoolBase& pool = k->modulePools().pool(kPoolF);
    // Takes elements until the pool is empty, so that each one can be filled whichever the
    // wrappers receive later.
    std::vector<double*> elements;
    while (void* e = pool.allocate(true))
        elements.push_back(static_cast<double*>(e));
    ASSERT_EQ(elements.size(), 5u);
    const size_t doubles = pool.elementSize() / sizeof(double);
    // 0.25 is audible if read and exact in a double, so the count at the end can find written
    // places by comparing for inequality.
    for (double* e : elements)
        std::fill(e, e + doubles, 0.25);
    for (double* e : elements)
        pool.release(e);

    // Each pair gives the effects of wrappers 0 and 1. Wrapper 0 changes kind every time, while
    // wrapper 1 also replaces a delay by a delay and a reverb by a reverb, where stale lines could
    // pass for its own.
    const int kinds[][2] = {{2, 3}, {3, 2}, {2, 2}, {3, 3}, {2, 3}};
    for (const auto& pair : kinds) {
        for (int w = 0; w < 2; ++w)
            send(*k, globalBlockCommand(kTypeEffectWrapper, w, wetEffectBlock(w, pair[w])));
        ASSERT_EQ(k->globalGraph().wrapper(0).wrappedType, pair[0] == 2 ? kTypeStereoDelay : kTypeReverb);
        for (int b = 0; b < 20; ++b) {
            const Rendered out = renderBlock(*k);
            for (int i = 0; i < kBlockFrames; ++i) {
                ASSERT_EQ(out.left[i], 0.0f) << "block " << b;
                ASSERT_EQ(out.right[i], 0.0f) << "block " << b;
            }
        }
    }
    // Five swaps of both wrappers and 100 blocks wrote a few pages, not the
    // megabytes of the lines.
    size_t changed = 0;
    // Silence written over the fill counts as a change too, so clearing the lines would exceed the
    // limit of 256 KiB, which is 32768 doubles over the five elements.
    for (const double* e : elements)
        changed += static_cast<size_t>(std::count_if(e, e + doubles, [](double v) { return v != 0.25; }));
    EXPECT_LT(changed * sizeof(double), size_t{256} * 1024) << changed << " doubles changed";
}

} // namespace
} // namespace vk
