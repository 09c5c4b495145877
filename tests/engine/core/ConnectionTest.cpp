#include "engine/core/Connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vk {
namespace {

Connection route(int16_t amount, int curve, int scale, int input = 0)
{
    Connection c;
    c.word = Connection::makeWord(0, 0, 23, 0, 0, 2, input, 0);
    c.amount = amount;
    c.extra = static_cast<uint16_t>(scale << 4 | curve);
    return c;
}

TEST(ConnectionGain, AmountCurveAndScale)
{
    struct Case {
        int16_t amount;
        int curve, scale;
        float gain;
    };
    const Case cases[] = {
        // clang-format off
        {0x4000, 0, 0, 1.0f},       {0x2000, 1, 0, 0.51f},    {0x3000, 2, 0, 0.5f},
        {0, 15, 0, -1.0f},          {0x4000, 0, 3, 48.0f},    {0x2000, 0, 3, 24.0f},
        {0x2000, 7, 0, 0.51f},      {0x2000, 14, 0, 0.51f},   {0x4000, 15, 0, 1.0f},
        {0x2000, 15, 0, 0.0f},      {0x2000, 3, 0, 0.4996f},  {0x2000, 4, 0, 0.44444f},
        {0x7FFF, 1, 0, 1.0f},       {-0x2000, 1, 0, 0.0f},    {-0x2000, 15, 0, -1.0f}, // clamped at both ends
        {-0x2000, 0, 0, -0.5f},     {0x4000, 0, 13, 0.0f},    {0x4000, 0, 11, 0.34481f},
        {0x4000, 0, 14, 1.0f},      {0x4000, 0, -1, 1.0f},    // unknown scales count as scale 0
        {0x1000, 1, 0, 0.047f + (0.269f - 0.047f) * 0.5f},     // between points 1 and 2
        // clang-format on
    };
    for (const Case& c : cases)
        EXPECT_NEAR(connectionGain(route(c.amount, c.curve, c.scale)), c.gain, 1e-5f)
            << c.amount << " curve " << c.curve << " scale " << c.scale;
}

// A module's inputs over a small fixed set of sources.
struct Inputs {
    std::vector<Connection> conns;
    std::vector<Port*> sources;
    uint8_t counts[8] = {};
    void add(int input, Port* p, const Connection& c)
    {
        conns.push_back(c);
        sources.push_back(p);
        ++counts[input];
    }
    ModuleInputs view() const { return {conns.data(), sources.data(), counts}; }
};

TEST(RouteInputs, SumsControlSourcesPerInputAndFlushesTinyValues)
{
    Port a, b, tiny, audio;
    a.value = 0.5f;
    b.value = 2.0f;
    tiny.value = 1e-31f;
    AudioBufferPool pool;
    audio.makeAudio(&pool);
    pool.acquire(audio);

    Inputs in;
    in.add(0, &a, route(0x4000, 0, 0));
    in.add(0, &b, route(0x2000, 0, 3)); // 0.5 x 48 x 2
    in.add(1, &tiny, route(0x4000, 0, 0));
    in.add(3, &tiny, route(0x4000, 0, 0));
    in.add(3, &audio, route(0x4000, 0, 0)); // an audio source: no flush, audio not summed
    in.add(4, nullptr, route(0x4000, 0, 0)); // a missing source adds nothing
    float out[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(routeInputs(in.view(), 5, out), 6);
    EXPECT_FLOAT_EQ(out[0], 0.5f + 48.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 1e-31f);
    EXPECT_EQ(out[4], 0.0f);
    EXPECT_FALSE(inputHasAudio(in.view(), 0));
    EXPECT_TRUE(inputHasAudio(in.view(), 3));
}

TEST(RouteInputs, APlanGivesTheSumsAndPlacesOfTheConnectionsItWasMadeFrom)
{
    Port a, b, tiny, negativeTiny, audio, audio2;
    a.value = 0.5f;
    b.value = -3.25f;
    tiny.value = 1e-31f;
    negativeTiny.value = -2e-35f;
    AudioBufferPool pool;
    audio.makeAudio(&pool);
    pool.acquire(audio);
    audio2.makeAudio(&pool);
    pool.acquire(audio2);

    // Inputs with nothing, control sources only, tiny values with and without
    // an audio source beside them, missing sources, several per input.
    Inputs in;
    in.add(0, &a, route(0x4000, 0, 0));
    in.add(0, &b, route(0x2000, 1, 3));
    in.add(0, &tiny, route(0x3000, 0, 0));
    in.add(2, &tiny, route(0x4000, 0, 0));
    in.add(2, &audio, route(0x4000, 0, 0));
    in.add(2, &negativeTiny, route(0x1000, 2, 5));
    in.add(3, nullptr, route(0x4000, 0, 0));
    in.add(3, &negativeTiny, route(0x4000, 0, 0));
    in.add(5, &audio, route(0x2000, 0, 0));
    in.add(5, &b, route(-0x2000, 0, 7));
    in.add(5, &audio2, route(0x1000, 0, 0)); // the last audio source of the input
    in.add(7, &a, route(0x4000, 0, 1));
    const ModuleInputs plain = in.view();
    RoutePlan plan;
    ASSERT_TRUE(makeRoutePlan(plain, 8, plan));
    ModuleInputs planned = plain;
    planned.plan = &plan;
    // The same with the gains read from a table, as a voice's modules read them.
    float gains[12];
    for (int k = 0; k < 12; ++k)
        gains[k] = connectionGain(plain.conns[k]);
    ModuleInputs plannedWithGains = planned;
    plannedWithGains.gains = gains;

    for (const ModuleInputs* p : {&planned, &plannedWithGains}) {
        for (int inputs = 0; inputs <= 8; ++inputs) {
            float expected[8], got[8];
            std::fill(expected, expected + 8, 7.0f);
            std::fill(got, got + 8, 7.0f);
            EXPECT_EQ(routeInputs(*p, inputs, got), routeInputs(plain, inputs, expected)) << inputs;
            EXPECT_EQ(std::memcmp(got, expected, sizeof got), 0) << "same bytes with " << inputs << " inputs";
        }
        // One input's sum at a time, in a register.
        ASSERT_TRUE(routePlanned(*p, 8));
        float expected[8];
        routeInputsUnplanned(plain, 8, expected);
        for (int i = 0; i < 8; ++i) {
            const float sum = routeInput(*p, i);
            EXPECT_EQ(std::memcmp(&sum, &expected[i], sizeof sum), 0) << "input " << i;
        }
    }
    EXPECT_FALSE(routePlanned(planned, 9));
    EXPECT_FALSE(routePlanned(plain, 1));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(planned.first(i), plain.first(i)) << i;
        EXPECT_EQ(inputHasAudio(planned, i), inputHasAudio(plain, i)) << i;
        EXPECT_EQ(lastAudioSource(planned, i), lastAudioSource(plain, i)) << i;
    }
    EXPECT_EQ(lastAudioSource(plain, 0), -1);
    EXPECT_EQ(lastAudioSource(plain, 2), 4);
    EXPECT_EQ(lastAudioSource(plain, 5), 10);

    // More control sources than a plan holds, or more inputs: no plan.
    Inputs crowded;
    for (int j = 0; j <= RoutePlan::kMaxControls; ++j)
        crowded.add(1, &a, route(0x4000, 0, 0));
    EXPECT_FALSE(makeRoutePlan(crowded.view(), 2, plan));
    EXPECT_FALSE(makeRoutePlan(plain, RoutePlan::kMaxInputs + 1, plan));
}

// The planned sums flush by a mask made from the value's bits: each value
// about the threshold, the zeros, the infinities and NaNs give the unplanned
// sums' bytes, at positive, negative and zero gains, alone, after a term of
// either sign, and with an audio source beside them (which turns the flush
// off); the sums of the whole plan and of one input at a time alike.
TEST(RouteInputs, APlanFlushesTheValuesTheUnplannedSumsFlush)
{
    const float below = std::nextafter(1e-30f, 0.0f);
    const float values[]
        = {0.0f, -0.0f, 1e-30f, -1e-30f, below, -below, 1e-40f, -1e-40f, 0.3f, -2.5f, INFINITY, -INFINITY, NAN, -NAN};
    const int16_t amounts[] = {0x4000, -0x2000, 0};
    AudioBufferPool pool;
    Port audio, lead, negativeLead;
    audio.makeAudio(&pool);
    pool.acquire(audio);
    lead.value = 0.75f;
    negativeLead.value = -0.75f;
    for (float v : values) {
        for (int16_t amount : amounts) {
            Port p;
            p.value = v;
            Inputs in;
            in.add(0, &p, route(amount, 0, 0));
            in.add(1, &lead, route(0x4000, 0, 0)); // sums that do not start at 0
            in.add(1, &p, route(amount, 0, 0));
            in.add(2, &audio, route(0x4000, 0, 0));
            in.add(2, &p, route(amount, 0, 0));
            in.add(3, &negativeLead, route(0x4000, 0, 0));
            in.add(3, &p, route(amount, 0, 0));
            in.add(3, &p, route(amount, 0, 0));
            const ModuleInputs plain = in.view();
            RoutePlan plan;
            ASSERT_TRUE(makeRoutePlan(plain, 4, plan));
            ModuleInputs planned = plain;
            planned.plan = &plan;
            float expected[4], got[4];
            routeInputsUnplanned(plain, 4, expected);
            routeInputs(planned, 4, got);
            EXPECT_EQ(std::memcmp(got, expected, sizeof got), 0) << v << " at amount " << amount;
            for (int i = 0; i < 4; ++i) {
                const float sum = routeInput(planned, i);
                EXPECT_EQ(std::memcmp(&sum, &expected[i], sizeof sum), 0)
                    << v << " at amount " << amount << ", input " << i << " alone";
            }
        }
    }
}

TEST(RouteInputs, MixesAudioSourcesWithTheirGains)
{
    AudioBufferPool pool;
    Port x, y;
    x.makeAudio(&pool);
    y.makeAudio(&pool);
    pool.acquire(x);
    pool.acquire(y);
    for (int f = 0; f < kBlockFrames; ++f) {
        x.samples()[f] = static_cast<float>(f);
        y.samples()[f] = 1.0f;
    }
    Inputs in;
    in.add(0, &x, route(0x4000, 0, 0));
    in.add(1, &x, route(0x2000, 0, 0));
    in.add(1, &y, route(0x4000, 0, 2));
    float dest[kBlockFrames] = {};
    mixAudioInput(in.view(), 1, dest);
    for (int f = 0; f < kBlockFrames; ++f)
        EXPECT_FLOAT_EQ(dest[f], 0.5f * f + 9.0f);
}

TEST(CombineGates, States)
{
    Port p[3];
    const auto combine = [&](std::vector<int> states, bool withMissing = false) {
        std::vector<Port*> ptrs;
        for (size_t i = 0; i < states.size(); ++i) {
            p[i].state = states[i];
            ptrs.push_back(&p[i]);
        }
        if (withMissing)
            ptrs.push_back(nullptr);
        return combineGates(ptrs.data(), static_cast<int>(ptrs.size()));
    };
    EXPECT_EQ(combine({1, 3}), 3);
    EXPECT_EQ(combine({2, 0}), 2);
    EXPECT_EQ(combine({0, 0}), 0);
    EXPECT_EQ(combine({1, 2}), 1);
    EXPECT_EQ(combine({2, 3}), 3);
    EXPECT_EQ(combine({0, 3}), 3);
    EXPECT_EQ(combine({3, 2, 1}), 3);
    EXPECT_EQ(combine({1}, true), 1);
    EXPECT_EQ(combine({}, true), 0); // a missing port counts as off
    EXPECT_EQ(combine({5, 7, -3}), 0); // states outside 0..3 count as none
    EXPECT_EQ(combine({6, 2, 4}), 2);
    EXPECT_EQ(combineGates(nullptr, 0), 0);
}

} // namespace
} // namespace vk
