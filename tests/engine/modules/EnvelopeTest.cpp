#include "tests/support/ModuleHarness.h"
#include "engine/core/DisplayUnits.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/modules/Envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace vk {
namespace {

using test::ModuleHarness;

constexpr float kRate = 44100.0f;

// One envelope with a gate on input 0 and its modulation inputs 1-7.
struct EnvelopeRig {
    ModuleHarness h{kTypeEnvelope};
    Port* gate = nullptr;
    Port* mods[8] = {};
    Port* out = nullptr;

    void build(int attack, int decay, int release, int sustain, int invert = 0)
    {
        h.applyWords({{8, attack}, {10, decay}, {11, release}, {15, sustain}, {21, invert}});
        h.init();
        gate = &h.gateSource(0);
        h.connect(0, *gate);
        for (int i = 1; i <= 7; ++i) {
            mods[i] = &h.controlSource(0.0f);
            h.connect(i, *mods[i]);
        }
        out = h.listen(0);
    }
    EnvelopeBlock& block() { return h.block<EnvelopeBlock>(); }
    EnvelopeModule& env() { return h.object<EnvelopeModule>(); }
    float step(int gateState)
    {
        gate->state = gateState;
        h.process();
        return out->value;
    }
    // Runs blocks with the gate held until pred holds; answers the number of
    // blocks run (capped).
    template <class Pred> int holdUntil(Pred pred, int gateState = 2, int cap = 200000)
    {
        for (int n = 1; n <= cap; ++n)
            if (pred(step(gateState)))
                return n;
        return cap;
    }
    float msToBlocks(float ms) const { return ms * kRate / 1000.0f / kBlockFrames; }
};

struct EnvelopeFixture : ::testing::Test, EnvelopeRig {};

TEST_F(EnvelopeFixture, ApplyRunsTheTapers)
{
    build(0x2000, 0x4000, 0, 0x4000);
    EXPECT_EQ(block().variant, 8);
    EXPECT_FLOAT_EQ(block().attack, 453.0f);
    EXPECT_FLOAT_EQ(block().decay, 34625.371f);
    EXPECT_FLOAT_EQ(block().release, 0.798f);
    EXPECT_FLOAT_EQ(block().sustain, 0.98253f);
    EXPECT_FLOAT_EQ(block().spareTime, 0.5f);
    EXPECT_FLOAT_EQ(block().spareLevel, 0.0f);
}

TEST_F(EnvelopeFixture, SetOneStoresAndReports)
{
    build(0, 0, 0, 0);
    struct Row {
        int word, raw;
        float display;
        int unit;
    };
    const Row rows[] = {
        {8, 0x4000, 6166.0f, kUnitMilliseconds},
        {10, 0x2000, 1569.522f, kUnitMilliseconds},
        {11, 0x4000, 40194.0f, kUnitMilliseconds},
        {15, 0x1000, 0.255264f, kUnitNumber},
        {12, 0x2000, 0.5f, kUnitNumber},
        {21, 1, 1.0f, kUnitSwitch},
        {17, 3, 3.0f, kUnitSelector},
        {3, 8, 8.0f, kUnitSelector},
    };
    for (const auto& r : rows) {
        const auto got = h.set(r.word, r.raw);
        EXPECT_FLOAT_EQ(got.display, r.display) << "word " << r.word;
        EXPECT_EQ(got.unit, r.unit) << "word " << r.word;
    }
    EXPECT_FLOAT_EQ(block().attack, 6166.0f);
    EXPECT_FLOAT_EQ(block().sustain, 0.255264f);
    EXPECT_EQ(block().invert, 1);
    EXPECT_EQ(h.set(30, 5).unit, -1); // other words: nothing reported
}

// Blocks from the gate start until the attack passes 1 and hands over to the
// decay.
int attackBlocks(EnvelopeRig& f)
{
    EXPECT_EQ(f.step(1), 0.0f); // the gate-start block outputs the base level
    return 1 + f.holdUntil([&f](float) { return f.env().stage() == kStageDecay; });
}

TEST(EnvelopeTest, AttackReachesFullLevelAfterItsTime)
{
    for (int word : {0x1555, 0x2000, 0x3000}) {
        EnvelopeRig f;
        f.build(word, 0x2000, 0x2000, 0x2000);
        // (1 - x) x 1.111111 passes 1 when x falls below 1/10, i.e. after the
        // attack time.
        EXPECT_NEAR(attackBlocks(f), f.msToBlocks(f.block().attack) + 1.0f, 1.5f) << "word " << word;
        EXPECT_GT(f.out->value, 0.999f);
    }
}

TEST_F(EnvelopeFixture, ShortestAttackReachesFullLevelWithinTwoBlocks)
{
    // 0.79 ms is raised to the 1 ms minimum.
    build(0, 0x2000, 0x2000, 0x2000);
    step(1);
    EXPECT_NEAR(step(2), (1.0f - std::pow(0.1f, 32.0f / 44.1f)) * 1.111111f, 1e-5f);
    EXPECT_GT(step(2), 1.0f);
    EXPECT_EQ(env().stage(), kStageDecay);
}

TEST_F(EnvelopeFixture, DecayFallsToOneTenThousandthOverItsTime)
{
    build(0, 0x2000, 0x2000, 0); // sustain 0.0001
    const float decayMs = block().decay;
    step(1);
    holdUntil([this](float) { return env().stage() == kStageDecay; });
    // x after n decay blocks = 0.0001^(32 n / T): 0.01 at half the decay time.
    const int half = static_cast<int>(std::lround(msToBlocks(decayMs) / 2.0f));
    float level = 0.0f;
    for (int i = 0; i < half; ++i)
        level = step(2);
    const float x = (level - 0.0001f) / (1.0f - 0.0001f);
    EXPECT_NEAR(std::log10(x), -2.0, 0.02);
    // The stage turns to sustain once the decay time has run.
    const int more = holdUntil([this](float) { return env().stage() == kStageSustain; });
    EXPECT_NEAR(half + more, msToBlocks(decayMs), 2.0f);
    EXPECT_NEAR(step(2), 0.0001f, 1e-6f);
}

TEST_F(EnvelopeFixture, ReleaseFallsToOneTenthPerReleaseTimeAndFinishesAfterFour)
{
    build(0, 0, 0x2000, 0x4000); // release 3810 ms, sustain 0.98253
    step(1);
    holdUntil([this](float) { return env().stage() == kStageSustain; });
    EXPECT_FLOAT_EQ(step(2), 0.98253f);
    const float start = 0.98253f - 0.0001f;
    const float releaseBlocks = msToBlocks(3810.0f);
    step(3);
    const int oneTime = static_cast<int>(std::lround(releaseBlocks)) - 1;
    float level = 0.0f;
    for (int i = 0; i < oneTime; ++i)
        level = step(0);
    EXPECT_NEAR(level / start, 0.1f, 0.002f);
    const int rest = holdUntil([this](float) { return env().stage() == kStageFinished; }, 0);
    EXPECT_NEAR(1 + oneTime + rest, 4.0f * releaseBlocks, 2.0f);
    EXPECT_EQ(out->value, 0.0f);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(step(0), 0.0f);
}

TEST_F(EnvelopeFixture, ReleaseDuringAttackStartsFromOneMinusX)
{
    build(0x3000, 0, 0x2000, 0x4000); // a 2187 ms attack
    step(1);
    for (int i = 0; i < 20; ++i)
        step(2);
    const float x = env().x;
    const float attackLevel = out->value;
    step(3);
    EXPECT_FLOAT_EQ(env().releaseStart, 1.0f - x); // without the 1.111111 factor
    EXPECT_NE(env().releaseStart, attackLevel);
    EXPECT_EQ(env().stage(), kStageRelease);
}

TEST_F(EnvelopeFixture, RetriggerOnAReusedStateStartsFromTheReleaseLevel)
{
    build(0x2000, 0, 0x3000, 0x4000); // 453 ms attack, 9912 ms release
    step(1);
    holdUntil([this](float) { return env().stage() == kStageSustain; });
    step(2);
    step(3);
    float releaseLevel = 0.0f;
    for (int i = 0; i < 100; ++i)
        releaseLevel = step(0);
    ASSERT_GT(releaseLevel, 0.3f);
    EXPECT_FLOAT_EQ(env().baseLevel, releaseLevel);

    // The voice ends and its state is taken again from the pool: stage and
    // base level survive the new initialisation.
    h.init();
    EXPECT_EQ(env().stage(), kStageRelease);
    EXPECT_FLOAT_EQ(env().baseLevel, releaseLevel);
    EXPECT_EQ(env().x, 1.0f);

    EXPECT_FLOAT_EQ(step(1), releaseLevel);
    // The attack ends as soon as the level passes 1, well before its time.
    const int blocks = holdUntil([this](float) { return env().stage() == kStageDecay; });
    EXPECT_LT(blocks, msToBlocks(453.0f) * 0.6f);
}

TEST_F(EnvelopeFixture, FirstInitialisationClearsTheState)
{
    EnvelopeModule& e = h.object<EnvelopeModule>();
    e.stageWord = 0x7F | 0x100;
    e.baseLevel = 0.7f;
    h.init();
    EXPECT_EQ(e.marker, kEnvelopeMarker);
    EXPECT_EQ(e.stageWord, 0x100u);
    EXPECT_EQ(e.baseLevel, 0.0f);
    EXPECT_EQ(e.x, 1.0f);
}

// The pool lends envelope objects to the amplifier too. An object it held
// last starts afresh, whatever the amplifier left in the envelope's fields
// (here a marker that happens to match and a NaN where the release starts):
// the attack runs from the first block, as on a new object.
TEST_F(EnvelopeFixture, AnObjectTheAmplifierHeldLastStartsAfresh)
{
    build(0x2000, 0, 0x3000, 0x4000);
    step(1);
    holdUntil([this](float) { return env().stage() == kStageSustain; });
    step(2);
    step(3);
    for (int i = 0; i < 10; ++i)
        step(0);
    EnvelopeModule& e = env();
    ASSERT_GT(e.baseLevel, 0.3f);
    e.word = moduleword::withType(e.word, kTypeVca);
    e.releaseStart = std::numeric_limits<float>::quiet_NaN();
    h.init();
    EXPECT_EQ(e.stageWord & 0x7Fu, 0u);
    EXPECT_EQ(e.baseLevel, 0.0f);
    EXPECT_EQ(e.releaseStart, 0.0f);
    step(2);
    EXPECT_EQ(e.counter, 32.0f); // not started again by the finite check
}

TEST_F(EnvelopeFixture, AttackModulationShortensTheAttackToOneMillisecond)
{
    build(0x4000, 0x2000, 0x2000, 0x2000); // 6166 ms attack
    mods[2]->value = 1.5f;
    step(1);
    const int blocks = holdUntil([](float v) { return v >= 0.999f; });
    EXPECT_LE(blocks, 2);
}

TEST_F(EnvelopeFixture, DriftScalesTheTimes)
{
    build(0x2000, 0x2000, 0x2000, 0x2000);
    h.ctx.driftAmount = 1.0f;
    h.slotDrift[6] = 0.5f;
    h.voiceDrift[0] = 0.5f; // drift = |1 + 1 x 0.5| = 1.5
    EXPECT_NEAR(attackBlocks(*this), msToBlocks(453.0f * 1.5f) + 1.0f, 1.5f);
}

// A lone gate source is read in line; two sources (the second closed) go
// through the combination. Both must follow the same states, those outside
// 0..3 included, with the times modulated while the sustain holds.
TEST(EnvelopeTest, ALoneGateSourceReadsAsTheCombinedGates)
{
    EnvelopeRig lone, pair;
    lone.build(0x1000, 0x1000, 0x1000, 0x2000);
    pair.build(0x1000, 0x1000, 0x1000, 0x2000);
    pair.h.connect(0, pair.h.gateSource(0));
    const int states[] = {1, 2, 2, 7, 2, -1, 2, 2, 2, 2, 3, 0, 4, 0, 1, 2, 3, 0, 0};
    int n = 0;
    for (const int s : states) {
        for (EnvelopeRig* r : {&lone, &pair})
            r->mods[5]->value = 0.1f * static_cast<float>(n % 4);
        for (int b = 0; b < 40; ++b, ++n) {
            const float a = lone.step(s);
            const float c = pair.step(s);
            ASSERT_EQ(std::memcmp(&a, &c, sizeof a), 0) << "state " << s << ", block " << n;
            ASSERT_EQ(lone.env().stageWord, pair.env().stageWord) << "state " << s << ", block " << n;
        }
    }
}

// The block step is kept while the stage's time holds. An envelope that
// keeps it must play the same bytes as one that forgets it before every
// block, through attacks, decays and releases whose times hold, move and
// return, with attack and decay times equal (the same exponent on two
// bases) and a release taken mid-attack and mid-decay.
TEST(EnvelopeTest, TheKeptStepPlaysTheSameBytesAsOneWorkedOutEveryBlock)
{
    struct Case {
        int attack, decay, release, sustain;
    };
    const Case cases[] = {{0, 0, 0, 0x2000}, {0x1000, 0x1000, 0x1000, 0x1000}, {0x2000, 0x800, 0x3000, 0x3000}};
    // Gate state and the modulation of the attack, decay and release times
    // for a run of blocks.
    struct Run {
        int gate;
        float attackMod, decayMod, releaseMod;
        int blocks;
    };
    const Run runs[]
        = {{1, 0.0f, 0.0f, 0.0f, 1},   {2, 0.0f, 0.0f, 0.0f, 6},  {2, 0.3f, 0.0f, 0.0f, 4},   {2, 0.0f, 0.0f, 0.0f, 30},
           {2, 0.0f, 0.2f, 0.0f, 20},  {2, 0.0f, 0.0f, 0.0f, 40}, {3, 0.0f, 0.0f, 0.0f, 1},   {0, 0.0f, 0.0f, 0.5f, 15},
           {0, 0.0f, 0.0f, 0.0f, 30},  {1, 0.0f, 0.0f, 0.0f, 1},  {2, 0.0f, 0.0f, 0.0f, 3},   {3, 0.0f, 0.0f, 0.0f, 1},
           {0, 0.0f, 0.0f, -0.2f, 9},  {1, 0.0f, 0.0f, 0.0f, 1},  {2, 0.0f, 0.0f, 0.0f, 400}, {3, 0.0f, 0.0f, 0.0f, 1},
           {0, 0.0f, 0.0f, 0.0f, 4000}};
    for (const Case& c : cases) {
        EnvelopeRig kept, fresh;
        for (EnvelopeRig* r : {&kept, &fresh})
            r->build(c.attack, c.decay, c.release, c.sustain);
        int n = 0;
        for (const Run& run : runs) {
            for (EnvelopeRig* r : {&kept, &fresh}) {
                r->mods[2]->value = run.attackMod;
                r->mods[3]->value = run.decayMod;
                r->mods[5]->value = run.releaseMod;
            }
            for (int b = 0; b < run.blocks; ++b, ++n) {
                fresh.env().stepExponent = std::numeric_limits<float>::quiet_NaN();
                const float a = kept.step(run.gate);
                const float f = fresh.step(run.gate);
                ASSERT_EQ(std::memcmp(&a, &f, sizeof a), 0) << "attack " << c.attack << ", block " << n;
                ASSERT_EQ(kept.env().stageWord, fresh.env().stageWord) << "attack " << c.attack << ", block " << n;
            }
        }
        EXPECT_GE(kept.env().stage(), kStageRelease) << "attack " << c.attack;
    }
}

// The finite check after each block: any one of the six values that is not
// finite starts the envelope again from a clean state; a finite state, odd
// values and negative zeros among them, stays as it is.
TEST_F(EnvelopeFixture, TheFiniteCheckRestartsOnAnyOneValueThatIsNotFinite)
{
    build(0x2000, 0x2000, 0x2000, 0x2000);
    step(1);
    for (int i = 0; i < 5; ++i)
        step(2);
    const auto keep = moduleTypeOps(kTypeEnvelope).keepFinite;
    ASSERT_NE(keep, nullptr);
    float EnvelopeModule::*const fields[]
        = {&EnvelopeModule::x,         &EnvelopeModule::counter,    &EnvelopeModule::releaseStart,
           &EnvelopeModule::baseLevel, &EnvelopeModule::decayLevel, &EnvelopeModule::lastOutput};
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    EnvelopeModule& e = env();
    int field = 0;
    for (float EnvelopeModule::*f : fields) {
        for (const float b : bad) {
            for (float EnvelopeModule::*g : fields)
                e.*g = 0.25f;
            e.lastOutput = -0.0f;
            e.*f = b;
            keep(h.module());
            EXPECT_EQ(e.x, 1.0f) << "field " << field << ", value " << b;
            for (float EnvelopeModule::*g : fields) {
                if (g != &EnvelopeModule::x) {
                    EXPECT_EQ(e.*g, 0.0f) << "field " << field << ", value " << b;
                }
            }
        }
        ++field;
    }
    const float kept[] = {3.0e38f, -1.0e-40f, 0.5f, -0.0f, 1.0e-30f, 7.0f};
    for (int i = 0; i < 6; ++i)
        e.*fields[i] = kept[i];
    keep(h.module());
    for (int i = 0; i < 6; ++i) {
        const float now = e.*fields[i];
        EXPECT_EQ(std::memcmp(&now, &kept[i], sizeof now), 0) << "field " << i;
    }
}

TEST_F(EnvelopeFixture, InvertNegatesAndNoGateGivesZero)
{
    build(0, 0, 0x2000, 0x4000, 1);
    step(1);
    for (int i = 0; i < 5; ++i)
        step(2);
    EXPECT_FLOAT_EQ(out->value, -0.98253f);
    EXPECT_FLOAT_EQ(env().lastOutput, 0.98253f);

    h.disconnectAll();
    h.process();
    EXPECT_EQ(out->value, 0.0f);
    out->value = 0.5f;
    h.processWithoutInputs();
    EXPECT_EQ(out->value, 0.0f);
}

} // namespace
} // namespace vk
