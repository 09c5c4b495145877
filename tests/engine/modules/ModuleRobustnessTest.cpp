// Drives every registered module type with silence, full-scale, random and
// gate-like inputs under several parameter sets and requires finite, bounded,
// denormal-free outputs. Types registered later are covered automatically.
#include "tests/support/ModuleHarness.h"
#include "engine/modules/Vca.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace vk {
namespace {

using test::ModuleHarness;

// Gates drives port states from control ports; the other signals set both a control value and a
// block of samples.
enum class Signal { Silence, FullScale, Random, Gates };
// AnyWords: every parameter word drawn from the whole 16-bit range, as a
// damaged preset may hold; only finiteness is required then (levels reach
// +60 dB, and a negative level word gives a gain of 1e-45, which the render's
// flush-to-zero mode absorbs). TopOfRange: every word at 0x4000 (1.0):
// feedback, resonance and levels at their top together.
enum class Params { Defaults, RandomQ14, SmallIntegers, AnyWords, TopOfRange };
// Where the inputs' sources are control ports, audio ports, or a seeded mix.
enum class Sources { Control, Audio, Mixed };

constexpr float kBound = 1000.0f;
constexpr int kSeconds = 2;

const char* name(Signal s)
{
    switch (s) {
    case Signal::Silence:
        return "silence";
    case Signal::FullScale:
        return "full-scale";
    case Signal::Random:
        return "random";
    default:
        return "gates";
    }
}

// The parametric EQ may lift a full-scale input by its largest gain: four
// bands at +40 dB (+20 dB modulated by +1) and the output level at +12 dB.
float boundOf(int type)
{
    // The four bands and the output sum to 172 dB, and 10^(172 / 20) is about 4 x 10^8, far above
    // the common bound.
    return type == kTypeParamEq ? std::pow(10.0f, (4.0f * 40.0f + 12.0f) / 20.0f) : kBound;
}

bool sane(float v, float bound = kBound)
{
    // An infinite bound selects the weaker check, which accepts subnormal values. With a finite
    // bound a value must also lie within it and not be subnormal; zero passes, while NaN and
    // infinity fail both ways.
    if (std::isinf(bound))
        return std::isfinite(v);
    return std::isfinite(v) && std::fabs(v) <= bound && std::fpclassify(v) != FP_SUBNORMAL;
}

// One configuration for drive. The seed stands last and has a default, so most calls can leave it
// out.
struct Run {
    int type;
    Params params;
    Signal signal;
    Sources sources;
    float sampleRate;
    unsigned seed = 0;
};

std::string describe(const Run& r)
{
    return "type " + std::to_string(r.type) + ", params " + std::to_string(static_cast<int>(r.params)) + ", "
           + name(r.signal) + ", sources " + std::to_string(static_cast<int>(r.sources)) + ", "
           + std::to_string(static_cast<int>(r.sampleRate)) + " Hz, seed " + std::to_string(r.seed);
}

// Runs one module for kSeconds of audio: choose the parameter words, apply and initialise, connect
// sources, then feed and check block by block. A failed ASSERT leaves only this function, so the
// caller has to ask HasFatalFailure before going on.
void drive(const Run& r)
{
    SCOPED_TRACE(describe(r));
    ModuleHarness h(r.type, -2, r.sampleRate);
    // The seed depends only on the type and the run's seed, so a failure repeats exactly. For type
    // 0 and seed 2 it is 1234 + 2 x 7919 = 17072.
    std::mt19937 rng(1234u + static_cast<unsigned>(r.type) + 7919u * r.seed);
    std::uniform_real_distribution<float> uni(-1.0f, 1.0f);

    auto words = h.defaultWords();
    // The first four words keep their defaults in every parameter set, so the variant in word 3 is
    // not varied here.
    for (size_t k = 4; k < words.size(); ++k) {
        if (r.params == Params::RandomQ14)
            words[k] = static_cast<int16_t>(std::uniform_int_distribution<int>(0, 0x4000)(rng));
        else if (r.params == Params::SmallIntegers)
            words[k] = static_cast<int16_t>(std::uniform_int_distribution<int>(-1, 5)(rng));
        else if (r.params == Params::AnyWords)
            words[k] = static_cast<int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(rng));
        else if (r.params == Params::TopOfRange)
            words[k] = 0x4000;
    }
    h.apply(words);
    h.init(3);

    float mixL[kBlockFrames] = {};
    float mixR[kBlockFrames] = {};
    // The VCA also adds to a stereo mix outside its ports, so it gets buffers before the first
    // block. For other types these stay at zero and pass the mix check.
    if (r.type == kTypeVca) {
        h.object<VcaModule>().mixLeft = mixL;
        h.object<VcaModule>().mixRight = mixR;
    }

    const int inputs = std::min(slotInfo(h.slot()).inputs, ModuleHarness::kMaxInputs);
    std::vector<Port*> sources;
    for (int i = 0; i < inputs; ++i) {
        // Gate runs always use control ports. The generator is drawn from only for Mixed, so the
        // other source kinds leave its sequence untouched at this step.
        const bool audio = r.signal != Signal::Gates
                           && (r.sources == Sources::Audio || (r.sources == Sources::Mixed && rng() % 2 == 0));
        Port& p = audio ? h.audioSource() : h.controlSource(0.0f);
        h.connect(i, p, 0x4000, i % 3 == 2 ? 1 : 0);
        sources.push_back(&p);
    }
    std::vector<Port*> outputs;
    // Sixteen indices are probed because the number of outputs differs by type; a null result
    // means there is no such port. Listening also marks the port as read, as some modules skip
    // unread outputs.
    for (int i = 0; i < 16; ++i)
        if (Port* p = h.listen(i))
            outputs.push_back(p);

    const float bound = r.params == Params::AnyWords ? INFINITY : boundOf(r.type);
    // With blocks of 32 frames this is 44100 x 2 / 32 = 2756 blocks, and 6000 at 96000 Hz.
    const int blocks = static_cast<int>(r.sampleRate) * kSeconds / kBlockFrames;
    for (int b = 0; b < blocks; ++b) {
        for (Port* p : sources) {
            switch (r.signal) {
            case Signal::Silence:
                p->value = 0.0f;
                ModuleHarness::setSamples(*p, 0.0f);
                break;
            case Signal::FullScale: {
                // The control value stays at +1 for blocks 0 to 39, at -1 for 40 to 79, and so on,
                // so that slow states can build up before each jump.
                p->value = (b / 40) % 2 == 0 ? 1.0f : -1.0f;
                float s[kBlockFrames];
                // The sign flips on every sample, which is the highest frequency the sample rate
                // can carry, at full level.
                for (int i = 0; i < kBlockFrames; ++i)
                    s[i] = i % 2 == 0 ? 1.0f : -1.0f;
                ModuleHarness::setSamples(*p, s);
                break;
            }
            case Signal::Random: {
                p->value = uni(rng);
                float s[kBlockFrames];
                for (float& v : s)
                    v = uni(rng);
                ModuleHarness::setSamples(*p, s);
                break;
            }
            case Signal::Gates: {
                // start, held, release, off: a note every 200 blocks.
                const int t = b % 200;
                // Block 0 starts the note, 1 to 119 hold it, 120 releases it, and 121 to 199 are
                // off before the next start.
                p->state = t == 0 ? 1 : t < 120 ? 2 : t == 120 ? 3 : 0;
                break;
            }
            }
        }
        std::fill(mixL, mixL + kBlockFrames, 0.0f);
        h.process();
        for (Port* o : outputs) {
            if (o->isAudio()) {
                const float* s = o->samples();
                // An audio output may have no buffer, in which case there are no samples to check.
                for (int i = 0; s != nullptr && i < kBlockFrames; ++i)
                    ASSERT_TRUE(sane(s[i], bound)) << "block " << b << " sample " << i << " = " << s[i];
            } else {
                // Gate outputs carry a state 0..3 in the value's place.
                const bool gateState = o->state >= 0 && o->state <= 3;
                // Read as a float, the bits of state 1 are a subnormal near 1.4e-45, which sane
                // rejects, so small states are accepted separately.
                ASSERT_TRUE(sane(o->value, bound) || gateState) << "block " << b << " value " << o->value;
            }
        }
        for (int i = 0; i < kBlockFrames; ++i)
            ASSERT_TRUE(sane(mixL[i], bound) && sane(mixR[i], bound)) << "block " << b << " mix sample " << i;
    }
    h.reset();
}

TEST(ModuleRobustnessTest, EveryTypeStaysFiniteAndBounded)
{
    // With an empty registry the loop below would run no module and the test would pass without
    // checking anything.
    ASSERT_FALSE(registeredModuleTypes().empty());
    for (const auto& [type, ops] : registeredModuleTypes()) {
        if (ops->objectSize == 0 || ops->process == nullptr)
            continue; // block-only types
        for (Params p : {Params::Defaults, Params::RandomQ14, Params::SmallIntegers})
            for (Signal s : {Signal::Silence, Signal::FullScale, Signal::Random, Signal::Gates})
                for (Sources src : {Sources::Control, Sources::Audio, Sources::Mixed}) {
                    // Gate runs ignore the source kind, so one is enough. Each of the three
                    // parameter sets then gives 3 x 3 + 1 = 10 runs, 30 in all.
                    if (s == Signal::Gates && src != Sources::Control)
                        continue;
                    drive({type, p, s, src, 44100.0f});
                    if (HasFatalFailure())
                        return;
                }
        // These runs add what the grid above lacks: other sample rates, and every varied word at
        // 1.0, where feedback and levels are highest together.
        drive({type, Params::RandomQ14, Signal::Random, Sources::Mixed, 96000.0f});
        drive({type, Params::RandomQ14, Signal::Random, Sources::Audio, 22050.0f});
        drive({type, Params::TopOfRange, Signal::Random, Sources::Audio, 44100.0f});
        drive({type, Params::TopOfRange, Signal::FullScale, Sources::Audio, 96000.0f});
        drive({type, Params::Defaults, Signal::Gates, Sources::Control, 22050.0f});
        for (float rate : {22050.0f, 96000.0f})
            for (Params p : {Params::RandomQ14, Params::SmallIntegers})
                drive({type, p, Signal::Random, Sources::Audio, rate});
        // Seeds 0 and 2 use random input, 1 and 3 full scale; the first two run at 44100 Hz and
        // the last two at 22050 Hz, so each pairing occurs once.
        for (unsigned seed = 0; seed < 4; ++seed)
            drive({type, Params::AnyWords, seed % 2 == 0 ? Signal::Random : Signal::FullScale, Sources::Audio,
                   seed < 2 ? 44100.0f : 22050.0f, seed});
        // Checked once after the whole group, so one type can report several failing runs before
        // the test stops.
        if (HasFatalFailure())
            return;
    }
}

TEST(ModuleRobustnessTest, EveryTypeRunsWithoutInputListAndResets)
{
    for (const auto& [type, ops] : registeredModuleTypes()) {
        if (ops->objectSize == 0)
            continue;
        SCOPED_TRACE(type);
        ModuleHarness h(type);
        h.apply(h.defaultWords());
        h.init();
        for (int i = 0; i < 16; ++i)
            h.listen(i);
        const int freeBefore = h.pool().freeCount();
        for (int b = 0; b < 10; ++b)
            h.processWithoutInputs();
        h.reset();
        // Every buffer an output held went back to the pool.
        EXPECT_GE(h.pool().freeCount(), freeBefore);
        // Without a reset function a type is not held to the port check below, only to the buffer
        // count above.
        if (ops->reset == nullptr)
            continue;
        for (int i = 0; i < 16; ++i) {
            // Asks for each port again after the reset; an index without a port is accepted, and
            // an existing port must have given up its buffer.
            const Port* p = h.output(i);
            EXPECT_TRUE(p == nullptr || !p->hasBuffer()) << "port " << i;
        }
    }
}

} // namespace
} // namespace vk
