#include "engine/core/DisplayUnits.h"
#include "engine/modules/Vco.h"

#include "platform/Clock.h"
#include "tests/support/ModuleHarness.h"
#include "engine/core/AnalogRandom.h"
#include "tests/support/FrequencyAnalysis.h"
#include "engine/dsp/BlepTable.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/GatherLanes.h"
#include "tests/support/LaneTiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>
#include <vector>

namespace vk {
namespace {

using test::ModuleHarness;

constexpr int kCoarseZero = 5461; // 0.3333: truncates to 0 semitones
constexpr int kFineCentre = 0x2000;

// One oscillator in voice slot 2 with a fake counter for its phase seeds.
struct VcoRig {
    explicit VcoRig(float sampleRate = 44100.0f)
        : h(kTypeVco, 2, sampleRate)
    {
        h.ctx.clock = &clock;
    }

    // Applies a block with the given roles (ports 0-3) and extra words, then
    // initialises the module for `voice`.
    void setup(std::initializer_list<int> roles, std::initializer_list<std::pair<int, int>> words = {}, int voice = 0)
    {
        auto w = h.defaultWords();
        w[9] = kFineCentre;
        w[10] = kCoarseZero;
        for (int p = 0; p < 4; ++p)
            w[12 + p] = -1;
        w[16] = -1;
        int p = 0;
        for (int r : roles)
            w[12 + p++] = static_cast<int16_t>(r);
        for (auto [k, v] : words)
            w[k] = static_cast<int16_t>(v);
        h.apply(w);
        h.init(voice);
    }
    Port& pitch(float semitones)
    {
        Port& p = h.controlSource(semitones);
        h.connect(0, p);
        return p;
    }
    std::vector<float> render(int port, int blocks)
    {
        std::vector<float> out;
        out.reserve(static_cast<size_t>(blocks) * kBlockFrames);
        for (int b = 0; b < blocks; ++b) {
            h.process();
            const float* s = h.samples(port);
            out.insert(out.end(), s, s + kBlockFrames);
        }
        return out;
    }
    COscillator& osc() { return h.object<COscillator>(); }
    VcoBlock& block() { return h.block<VcoBlock>(); }
    float frequency() { return osc().increment * h.ctx.sampleRate; }

    platform::FakeHighResClock clock;
    ModuleHarness h;
};

int blocksFor(double seconds, float sampleRate)
{
    return static_cast<int>(seconds * sampleRate / kBlockFrames) + 1;
}

// ---- decoding -----------------------------------------------------------------

TEST(VcoDecode, TuningFactorAtDefaultsIsTwiceThePitchConstant)
{
    VcoRig r;
    r.setup({kVcoRoleSaw});
    EXPECT_NEAR(r.block().tuning, 0.5946f, 1e-4f);
    EXPECT_FLOAT_EQ(r.block().coarseRatio, 1.0f);
    EXPECT_FLOAT_EQ(r.block().fine, 1.0f);
}

TEST(VcoDecode, CoarseTuneTruncatesExceptInVariantZero)
{
    struct Case {
        int word;
        int variant;
        double semitones;
    };
    const Case cases[] = {
        {0x2000, 0, 6.0},      {0x2000, 8, 6.0}, {9830, 0, 9.599},  {9830, 8, 9.0},
        {kCoarseZero, 8, 0.0}, {0, 8, -12.0},    {0x4000, 8, 24.0}, {-100, 0, -12.0},
    };
    for (const auto& c : cases) {
        VcoRig r;
        r.setup({kVcoRoleSaw}, {{3, c.variant}, {10, c.word}});
        EXPECT_NEAR(12.0 * std::log2(r.block().coarseRatio), c.semitones, 2e-3)
            << "word " << c.word << " variant " << c.variant;
    }
}

TEST(VcoDecode, FineTuneSpansFivePercentEachWay)
{
    VcoRig r;
    r.setup({kVcoRoleSaw}, {{9, 0}});
    EXPECT_NEAR(r.block().fine, 0.95f, 1e-6f);
    r.setup({kVcoRoleSaw}, {{9, 0x4000}});
    EXPECT_NEAR(r.block().fine, 1.05f, 1e-6f);
}

TEST(VcoDecode, SetOneReportsDisplayValuesAndUnits)
{
    VcoRig r;
    r.setup({kVcoRoleSaw});
    struct Case {
        int word;
        int raw;
        float display;
        int unit;
    };
    const Case cases[] = {
        {7, 1, 12.0f, kUnitSemitones},      {9, 0x4000, 1.05f, kUnitNumber}, {10, 0x2000, 6.0f, kUnitSemitones},
        {8, 0x4000, 0.97012f, kUnitNumber}, {8, 0, 0.504086f, kUnitNumber},  {11, 1, 1.0f, kUnitSwitch},
        {13, 2, 2.0f, kUnitSelector},       {17, 1, 1.0f, kUnitSelector},
    };
    for (const auto& c : cases) {
        const auto res = r.h.set(c.word, c.raw);
        EXPECT_NEAR(res.display, c.display, 1e-4f) << "word " << c.word;
        EXPECT_EQ(res.unit, c.unit) << "word " << c.word;
    }
    // The tuning follows octave, fine and coarse: 1 octave x 1.05 x 6 semitones.
    EXPECT_NEAR(r.block().tuning, 0.5946f * 1.999998f * 1.05f * std::exp2(0.5f), 1e-3f);
    const auto none = r.h.set(5, 123);
    EXPECT_EQ(none.unit, -1);
}

// The range selector gives the octave word -1 .. 2; a damaged saved state
// held 256 (3,072 semitones up), which played a chord at seven times the
// patch's level. A word outside reads as the nearer end, in both decoders.
TEST(VcoDecode, AnOctaveWordOutsideTheSelectorsFourReadsAsTheNearerEnd)
{
    struct Case {
        int word;
        float semitones;
    };
    const Case cases[] = {{256, 24.0f}, {3, 24.0f},   {0x7FFF, 24.0f},   {2, 24.0f},
                          {-1, -12.0f}, {-2, -12.0f}, {-0x8000, -12.0f}, {0, 0.0f}};
    for (const Case& c : cases) {
        VcoRig r;
        r.setup({kVcoRoleSaw}, {{kVcoOctave, c.word}});
        EXPECT_EQ(r.block().octaveSemitones, c.semitones) << "apply-all, word " << c.word;
        EXPECT_NEAR(r.block().tuning, 0.5946f * std::exp2(c.semitones / 12.0f), 1e-4f) << "word " << c.word;
        VcoRig s;
        s.setup({kVcoRoleSaw});
        const auto res = s.h.set(kVcoOctave, c.word);
        EXPECT_EQ(s.block().octaveSemitones, c.semitones) << "set-one, word " << c.word;
        EXPECT_EQ(res.display, c.semitones) << "set-one, word " << c.word;
    }
}

// ---- frequency -----------------------------------------------------------------

TEST(VcoFrequency, PitchZeroSoundsAtMiddleC)
{
    VcoRig r;
    r.setup({kVcoRoleSaw});
    r.pitch(0.0f);
    r.h.listen(0);
    const auto out = r.render(0, blocksFor(1.5, 44100.0f));
    EXPECT_NEAR(test::peakFrequency(out, 44100.0, 100.0), 261.6, 0.3);
}

TEST(VcoFrequency, OctaveCoarseAndFineMoveThePitch)
{
    struct Case {
        std::initializer_list<std::pair<int, int>> words;
        double hz;
    };
    const Case cases[] = {
        {{{7, 1}}, 523.25}, // octave up
        {{{10, 0x2000}}, 261.63 * std::exp2(0.5)}, // +6 semitones
        {{{9, 0x4000}}, 261.63 * 1.05}, // fine at the top
        {{{10, 9830}, {3, 0}}, 261.63 * std::exp2(9.599 / 12.0)},
    };
    for (const auto& c : cases) {
        VcoRig r;
        r.setup({kVcoRoleSine}, c.words);
        r.pitch(0.0f);
        r.h.listen(0);
        const auto out = r.render(0, blocksFor(1.5, 44100.0f));
        EXPECT_NEAR(test::peakFrequency(out, 44100.0), c.hz, 0.003 * c.hz);
    }
}

// Frequencies are set exactly through linear FM (10 Hz per unit) from a
// pitch at the bottom of the ratio table.
TEST(VcoFrequency, ClampsAboveNineteenKilohertzAndAtFourHertz)
{
    struct Case {
        float requested;
        float expected;
    };
    const Case cases[]
        = {{18500.0f, 18500.0f}, {19000.0f, 17900.0f}, {25000.0f, 17900.0f}, {3.0f, 4.0f}, {-50.0f, 4.0f}};
    for (const auto& c : cases) {
        VcoRig r;
        r.setup({kVcoRoleSine});
        r.pitch(-120.0f);
        const float base = 440.0f * r.block().tuning * dsp::semitoneRatio(-120.0f);
        Port& fm = r.h.audioSource((c.requested - base) / 10.0f);
        r.h.connect(5, fm);
        r.h.listen(0);
        const auto out = r.render(0, blocksFor(0.5, 44100.0f));
        EXPECT_NEAR(r.frequency(), c.expected, 0.02f) << c.requested;
        if (c.expected > 1000.0f) {
            EXPECT_NEAR(test::peakFrequency(out, 44100.0, 1000.0), c.expected, 3.0);
        }
    }
}

TEST(VcoFrequency, LowFrequencyModeIgnoresPitchInVariantEight)
{
    VcoRig r;
    r.setup({kVcoRoleSine}, {{17, 1}});
    r.pitch(24.0f);
    r.h.listen(0);
    const auto out = r.render(0, blocksFor(6.0, 44100.0f));
    EXPECT_NEAR(r.frequency(), 0.5946f * 26.0f, 0.01f);
    EXPECT_NEAR(test::peakFrequency(out, 44100.0), 15.46, 0.2);

    VcoRig other;
    other.setup({kVcoRoleSine}, {{17, 1}, {3, 1}});
    other.pitch(0.0f);
    other.h.listen(0);
    other.render(0, 2);
    EXPECT_NEAR(other.frequency(), 261.6f, 0.1f);

    // The fixed rate is not held at the 4 Hz floor: octave -1, coarse and
    // fine at their lowest give 26 x 0.5 x 0.2973 x 0.95 x 0.5 x 2 Hz.
    for (bool audioRate : {false, true}) {
        VcoRig low;
        low.setup({kVcoRoleSine}, {{17, 1}, {7, -1}, {10, 0}, {9, 0}});
        low.pitch(0.0f);
        if (audioRate)
            low.h.connect(0, low.h.audioSource(-0.5f));
        low.h.listen(0);
        low.render(0, 2);
        EXPECT_NEAR(low.frequency(), 26.0f * 0.5f * 0.2973f * 0.95f * 0.5f * 2.0f, 1e-3f) << audioRate;
    }
}

TEST(VcoFrequency, VoiceZeroHasNoDriftAndNeighboursDetuneOppositeWays)
{
    float f[3];
    for (int voice = 0; voice < 3; ++voice) {
        VcoRig r;
        r.setup({kVcoRoleSaw}, {}, voice);
        r.pitch(0.0f);
        r.h.listen(0);
        r.render(0, 2);
        f[voice] = r.frequency();
    }
    const float base = 440.0f * 0.5946f;
    EXPECT_NEAR(f[0], base, 0.05f);
    EXPECT_NEAR(f[1] - f[0], std::log(2.0) * 0.3 * 0.14, 1e-3);
    EXPECT_NEAR(f[2] - f[0], -std::log(3.0) * 0.3 * 0.14, 1e-3);
}

// The drift follows the drift amount when it changes mid-note, and an
// object initialised again for another voice takes that voice's drift: each
// plays as a module that had its amount and voice from the start.
TEST(VcoFrequency, TheDriftFollowsAnAmountChangedMidNoteAndTheVoiceOfEachInitialisation)
{
    auto start = [](VcoRig& r, int voice) {
        r.setup({kVcoRoleSaw}, {}, voice);
        r.pitch(0.0f);
        r.h.listen(0);
    };
    VcoRig changed, fresh;
    start(changed, 2);
    start(fresh, 2);
    fresh.h.ctx.driftAmount = 0.7f;
    changed.render(0, 3);
    const float before = changed.frequency();
    changed.h.ctx.driftAmount = 0.7f;
    changed.render(0, 2);
    fresh.render(0, 2);
    EXPECT_EQ(changed.frequency(), fresh.frequency());
    EXPECT_NE(changed.frequency(), before);

    VcoRig reused, other;
    start(reused, 1);
    reused.render(0, 2);
    start(reused, 3);
    start(other, 3);
    reused.render(0, 2);
    other.render(0, 2);
    EXPECT_EQ(reused.frequency(), other.frequency());
}

// ---- waveforms -------------------------------------------------------------------

std::vector<float> renderSaw(float sampleRate, float pitch, double seconds)
{
    VcoRig r(sampleRate);
    r.setup({kVcoRoleSaw});
    r.pitch(pitch);
    r.h.listen(0);
    auto out = r.render(0, blocksFor(seconds, sampleRate));
    out.erase(out.begin(), out.begin() + 64); // the ring's first pass
    return out;
}

TEST(VcoSaw, SwingsAboutHalfWithNegligibleDcAt44k)
{
    for (float pitch : {0.0f, 24.0f, 48.0f}) {
        const auto out = renderSaw(44100.0f, pitch, 2.0);
        EXPECT_LT(std::fabs(test::mean(out)), 3e-4) << pitch; // 48 kHz leaves 0.05 at 1 kHz
        if (pitch > 24.0f)
            continue; // at 4 kHz five harmonics remain and the peaks are lower
        // +-0.5 with the band-limited step's overshoot (about 17%) at the jumps.
        const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
        EXPECT_GT(*hi, 0.45f);
        EXPECT_LT(*hi, 0.7f);
        EXPECT_LT(*lo, -0.45f);
        EXPECT_GT(*lo, -0.7f);
    }
    // At middle C nearly all harmonics are kept: the RMS of a +-0.5 saw.
    const auto out = renderSaw(44100.0f, 0.0f, 1.0);
    double sq = 0.0;
    for (float v : out)
        sq += static_cast<double>(v) * v;
    EXPECT_NEAR(std::sqrt(sq / static_cast<double>(out.size())), 0.5 / std::sqrt(3.0), 0.005);
}

TEST(VcoSaw, FixedCompensationLeavesSmallDcAt48k)
{
    // The compensation is sized for 44.1 kHz: at 48 kHz the saw keeps a DC of
    // about 5.2e-5 x f.
    const auto out = renderSaw(48000.0f, 24.0f, 2.0); // 1046.5 Hz
    EXPECT_NEAR(std::fabs(test::mean(out)), 5.2e-5 * 1046.5, 0.15 * 5.2e-5 * 1046.5);
}

// Energy in bins away from the harmonics of f, relative to the total.
double aliasFraction(const std::vector<float>& x, double sampleRate, double f)
{
    const size_t n = test::largestPowerOfTwo(x.size());
    const auto p = test::powerSpectrum(x, n);
    const double binHz = sampleRate / static_cast<double>(n);
    double total = 0.0;
    for (size_t k = 3; k < p.size(); ++k)
        total += p[k];
    double harmonics = 0.0;
    for (double h = f; h < sampleRate / 2; h += f)
        harmonics += test::powerNear(p, binHz, h, 4);
    return (total - harmonics) / total;
}

TEST(VcoSaw, BandLimitedSawAliasesFarLessThanNaive)
{
    const double sr = 44100.0;
    // Pitch for exactly 5 kHz through the ratio table is not needed: the
    // measured frequency is used for both saws.
    const float pitch = static_cast<float>(12.0 * std::log2(5000.0 / (440.0 * 0.5946)));
    const auto blep = renderSaw(44100.0f, pitch, 1.0);
    const double f = test::peakFrequency(blep, sr, 1000.0);
    std::vector<float> naive(blep.size());
    double phase = 0.0;
    for (float& v : naive) {
        v = static_cast<float>(phase - 0.5);
        phase += f / sr;
        phase -= std::floor(phase);
    }
    const double blepAlias = test::decibels(aliasFraction(blep, sr, f));
    const double naiveAlias = test::decibels(aliasFraction(naive, sr, f));
    // Measured: band-limited -67.0 dB, naive -8.7 dB (58 dB apart).
    RecordProperty("alias_db_band_limited", std::to_string(blepAlias));
    RecordProperty("alias_db_naive", std::to_string(naiveAlias));
    EXPECT_LE(blepAlias, naiveAlias - 40.0);
}

// ---- pulse and triangle --------------------------------------------------------------

double highFraction(const std::vector<float>& x)
{
    return static_cast<double>(std::count_if(x.begin(), x.end(), [](float v) { return v > 0.0f; }))
           / static_cast<double>(x.size());
}

TEST(VcoPulse, DutyCycleFollowsTheWidthTaperAndModulation)
{
    struct Case {
        int widthWord;
        float pwm;
        int depthAmount;
        double high;
    };
    const Case cases[] = {
        {0, 0.0f, -1, 0.504},
        {0x4000, 0.0f, -1, 0.970},
        {0x2000, 0.0f, -1, 0.7194},
        // PWM: target = ((M + 1) / 2 - 1) x -depth + 0.506, depth 0.4671 at full amount.
        {0x2000, -1.0f, 0x4000, 0.506 + 0.4671},
        {0x2000, 1.0f, 0x4000, 0.506},
    };
    for (const auto& c : cases) {
        VcoRig r;
        r.setup({kVcoRolePulse}, {{8, c.widthWord}});
        r.pitch(0.0f);
        if (c.depthAmount >= 0) {
            Port& m = r.h.controlSource(c.pwm);
            r.h.connect(2, m, c.depthAmount);
        }
        r.h.listen(0);
        auto out = r.render(0, blocksFor(1.0, 44100.0f));
        out.erase(out.begin(), out.begin() + 64);
        EXPECT_NEAR(highFraction(out), c.high, 0.01) << c.widthWord << " pwm " << c.pwm;
    }
}

// The width modulation's depth follows its connection's amount when that
// is edited mid-note: the next block asks for the width a module that had
// the new amount from the start asks for.
TEST(VcoPulse, AnEditedWidthDepthActsFromTheNextBlock)
{
    auto rig = [](VcoRig& r, int amount) {
        r.setup({kVcoRolePulse});
        r.pitch(0.0f);
        const int k = r.h.connect(2, r.h.controlSource(0.3f), amount);
        r.h.listen(0);
        return k;
    };
    VcoRig edited, fresh;
    const int k = rig(edited, 0x1000);
    rig(fresh, 0x3400);
    edited.render(0, 3);
    const float before = edited.osc().widthTarget;
    edited.h.connection(k).amount = 0x3400;
    edited.render(0, 1);
    fresh.render(0, 1);
    EXPECT_EQ(edited.osc().widthTarget, fresh.osc().widthTarget);
    EXPECT_NE(edited.osc().widthTarget, before);
}

TEST(VcoPulse, EdgeDueMoreThanASampleBackReadsFurtherAlongTheStep)
{
    // The low part ends 100/64 samples before the end of the first sample:
    // the rising edge's earliest slot gets the step's entry 100 (the synced
    // pulse would move it a sample later, to entry 36).
    VcoRig r;
    r.setup({kVcoRolePulse});
    r.pitch(0.0f);
    r.h.listen(0);
    const float p64 = 44100.0f / (440.0f * r.block().tuning) * 64.0f;
    r.osc().pulseLevel = -0.5f;
    r.osc().pulseCounter = p64 + 100.0f - 64.0f;
    const int write = r.osc().pulse.write;
    r.h.process();
    EXPECT_EQ(r.osc().pulseLevel, 0.5f);
    EXPECT_NEAR(r.osc().pulseCounter, 100.0f + 31 * 64.0f, 0.01f);
    const float* table = dsp::blepTable();
    EXPECT_NEAR(r.osc().pulse.data[(write - 30) & 63], table[100], 0.002f);
}

TEST(VcoTriangle, ControlRateTriangleIsBoundedAtPitch)
{
    VcoRig r;
    r.setup({kVcoRoleTriangle});
    r.pitch(0.0f);
    r.h.listen(0);
    auto out = r.render(0, blocksFor(2.0, 44100.0f));
    out.erase(out.begin(), out.begin() + out.size() / 2); // past the leak's settling
    EXPECT_NEAR(test::peakFrequency(out, 44100.0, 100.0), 261.6, 0.3);
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
    EXPECT_GT(*hi - *lo, 0.5f);
    EXPECT_LT(*hi - *lo, 3.0f);
    EXPECT_LT(std::fabs(test::mean(out)), 0.02);
    // Odd harmonics only: the second is far below the third.
    const size_t n = test::largestPowerOfTwo(out.size());
    const auto p = test::powerSpectrum(out, n);
    const double bin = 44100.0 / static_cast<double>(n);
    EXPECT_GT(test::decibels(test::powerNear(p, bin, 3 * 261.6, 3) / test::powerNear(p, bin, 2 * 261.6, 3)), 20.0);
}

TEST(VcoTriangle, IntegratesAtTheBlockFrequencyWhileTheSawGlides)
{
    VcoRig r;
    r.setup({kVcoRoleTriangle});
    Port& pitch = r.pitch(0.0f);
    r.h.listen(0);
    r.render(0, 3);
    pitch.value = 12.0f; // the glide runs from 261.6 Hz to 523.2 Hz over the next block
    const double before = r.osc().triIntegrator;
    const int read = r.osc().square.read;
    r.h.process();
    const double f = static_cast<double>(r.osc().increment) * 44100.0;
    EXPECT_NEAR(f, 2.0 * 261.6, 0.5);
    // The block's square samples stay in the ring after being read.
    double expected = before;
    for (int i = 0; i < kBlockFrames; ++i)
        expected += f * (1.0 / 520.0) * 1.2 * r.osc().square.data[(read + i) & 63];
    EXPECT_NEAR(r.osc().triIntegrator, expected, 1e-4); // the glide would be off by about 2.7
}

// ---- audio-rate path ---------------------------------------------------------------

TEST(VcoAudioRate, AnyAudioPitchInputSwitchesToTheParabolicSaw)
{
    // Amount 0 still switches paths; the pitch then stays at middle C.
    VcoRig audio;
    audio.setup({kVcoRoleSaw});
    audio.pitch(0.0f);
    Port& src = audio.h.audioSource(0.3f);
    audio.h.connect(0, src, 0);
    audio.h.listen(0);
    const auto out = audio.render(0, blocksFor(1.5, 44100.0f));
    EXPECT_NEAR(test::peakFrequency(out, 44100.0, 100.0), 261.6, 0.3);

    VcoRig control;
    control.setup({kVcoRoleSaw});
    control.pitch(0.0f);
    control.h.listen(0);
    const auto plain = control.render(0, blocksFor(1.5, 44100.0f));
    // Same pitch, different waveform: the post-filtered parabolic saw.
    double diff = 0.0, peak = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        diff = std::max(diff, static_cast<double>(std::fabs(out[i] - plain[i])));
        peak = std::max(peak, static_cast<double>(std::fabs(out[i])));
    }
    EXPECT_GT(diff, 0.1);
    EXPECT_GT(peak, 0.05);
    EXPECT_LT(peak, 4.0);
}

TEST(VcoAudioRate, AudioPitchAddsScaledSemitonesPerSample)
{
    // A = (x + 0.5) x amount x scale x 1.7: x = 0.5, amount 1, scale 1 gives
    // 1.7 semitones.
    VcoRig r;
    r.setup({kVcoRoleSine});
    r.pitch(0.0f);
    Port& src = r.h.audioSource(0.5f);
    r.h.connect(0, src);
    r.h.listen(0);
    const auto out = r.render(0, blocksFor(1.5, 44100.0f));
    EXPECT_NEAR(test::peakFrequency(out, 44100.0), 261.63 * std::exp2(1.7 / 12.0), 0.5);
}

// With more than one audio source on the pitch input the last one connected
// sets the per-sample pitch; the others (and a control source made after
// them, which adds its value as usual) do not change which one that is.
TEST(VcoAudioRate, TheLastAudioPitchSourceConnectedIsTheOneHeard)
{
    auto heard = [](int firstAmount, int lastAmount) {
        VcoRig r;
        r.setup({kVcoRoleSine});
        r.pitch(0.0f);
        Port& a = r.h.audioSource(0.5f);
        Port& b = r.h.audioSource(0.5f);
        r.h.connect(0, a, firstAmount);
        r.h.connect(0, b, lastAmount);
        r.h.connect(0, r.h.controlSource(1.0f), 0x4000);
        r.h.listen(0);
        return test::peakFrequency(r.render(0, blocksFor(1.5, 44100.0f)), 44100.0);
    };
    // x = 0.5 adds 1.7 semitones at amount 1, 0.85 at amount 0.5; the
    // control source 1 semitone.
    EXPECT_NEAR(heard(0x4000, 0x2000), 261.63 * std::exp2(1.85 / 12.0), 0.5);
    EXPECT_NEAR(heard(0x2000, 0x4000), 261.63 * std::exp2(2.7 / 12.0), 0.5);
    EXPECT_NEAR(heard(0x4000, 0), 261.63 * std::exp2(1.0 / 12.0), 0.5);
}

// An audio pitch source at amount 0 adds a zero to every sample, +0 where
// its sample is above -0.5 and -0 below: the oscillator plays as with a
// source that adds +0 throughout, at a zero pitch (where the sum's sign
// follows the term's) and at another. A sample that is not finite still
// reaches the pitch (its sample of the block sounds at the bottom of the
// range): the two blocks then differ.
TEST(VcoAudioRate, AnAudioSourceAtAmountZeroAddsNothingWhateverTheSignOfItsZeros)
{
    auto play = [](float pitch, int pattern) {
        VcoRig r;
        r.setup({kVcoRoleSine});
        r.pitch(pitch);
        Port& src = r.h.audioSource(0.3f);
        r.h.connect(0, src, 0, 0x31); // amount 0, scale 3
        r.h.listen(0);
        std::vector<float> out;
        for (int b = 0; b < 40; ++b) {
            float* s = src.samples();
            for (int i = 0; i < kBlockFrames; ++i)
                s[i] = pattern == 0 ? 0.3f : ((i + b) % 3 == 0 ? -0.7f : 0.2f);
            if (pattern == 2 && b == 20)
                s[5] = std::nanf("");
            r.h.process();
            const float* o = r.h.samples(0);
            out.insert(out.end(), o, o + kBlockFrames);
        }
        return out;
    };
    for (float pitch : {0.0f, -0.0f, 7.0f}) {
        const auto plain = play(pitch, 0);
        const auto signs = play(pitch, 1);
        EXPECT_EQ(0, std::memcmp(plain.data(), signs.data(), plain.size() * sizeof(float))) << pitch;
        const auto nan = play(pitch, 2);
        EXPECT_NE(0, std::memcmp(plain.data(), nan.data(), plain.size() * sizeof(float))) << pitch;
    }
}

// The audio-rate block's frequencies (and the rest of the set-up and the
// core, which have an AVX2 build too) run in wider vectors where the
// processor has AVX2: the same bytes as the plain loop, for pitches that
// move every sample and for one held pitch (an audio source at amount 0),
// with frequency modulation that drives the frequency past both clamps and
// once to a NaN.
TEST(VcoAudioRate, TheWideFrequencyLoopPlaysTheSameBytesAsThePlainOne)
{
#if VK_GATHER_LANES
    auto play = [](bool wide, int pitchAmount) {
        dsp::useGatherLanes = wide;
        VcoRig r;
        r.setup({kVcoRoleSaw});
        r.pitch(5.0f);
        Port& pitchSource = r.h.audioSource(0.0f);
        r.h.connect(0, pitchSource, pitchAmount, 0x31);
        Port& fmSource = r.h.audioSource(0.0f);
        r.h.connect(5, fmSource, 0x4000);
        r.h.listen(0);
        std::vector<float> out;
        for (int b = 0; b < 60; ++b) {
            float* p = pitchSource.samples();
            float* fm = fmSource.samples();
            for (int i = 0; i < kBlockFrames; ++i) {
                p[i] = std::sin(0.37f * static_cast<float>(b * kBlockFrames + i));
                fm[i] = (b % 4 == 1   ? 2500.0f
                         : b % 4 == 2 ? -60.0f
                                      : 3.0f)
                        * std::cos(0.11f * static_cast<float>(i + b));
            }
            if (b == 30)
                fm[7] = std::nanf("");
            r.h.process();
            const float* o = r.h.samples(0);
            out.insert(out.end(), o, o + kBlockFrames);
        }
        dsp::useGatherLanes = dsp::kGatherLanesAvailable;
        return out;
    };
    VK_SKIP_UNLESS_LANE_TIER(test::LaneTier::Avx2);
    for (int amount : {0x1800, 0}) {
        const auto wide = play(true, amount);
        const auto plain = play(false, amount);
        ASSERT_EQ(wide.size(), plain.size());
        EXPECT_EQ(0, std::memcmp(wide.data(), plain.data(), wide.size() * sizeof(float))) << amount;
        EXPECT_GT(*std::max_element(plain.begin(), plain.end()), 0.1f) << amount;
    }
#else
    GTEST_SKIP() << "no wide loop on this processor";
#endif
}

TEST(VcoAudioRate, SinePhaseStaysWrappedAndKeepsThePitch)
{
    VcoRig r;
    r.setup({kVcoRoleSine});
    r.pitch(24.0f);
    Port& src = r.h.audioSource(-0.5f); // A = 0
    r.h.connect(0, src);
    r.h.listen(0);
    r.render(0, blocksFor(30.0, 44100.0f));
    EXPECT_LT(r.osc().sinePhase, 6.3);
    const auto out = r.render(0, blocksFor(1.5, 44100.0f));
    EXPECT_NEAR(test::peakFrequency(out, 44100.0), 1046.5, 1.0);
}

TEST(VcoAudioRate, TriangleAloneRunsThePulseAndIntegratesIt)
{
    VcoRig r;
    r.setup({kVcoRoleTriangle});
    r.pitch(0.0f);
    Port& src = r.h.audioSource(-0.5f);
    r.h.connect(0, src);
    r.h.listen(0);
    const auto out = r.render(0, blocksFor(1.5, 44100.0f));
    EXPECT_NEAR(test::peakFrequency(out, 44100.0, 100.0), 261.6, 0.5);
    EXPECT_GT(std::fabs(r.osc().triIntegrator), 0.0);
}

TEST(VcoAudioRate, PostFilterInvertsPortZeroOnly)
{
    std::vector<float> out[2];
    for (int port : {0, 1}) {
        VcoRig r;
        r.setup({kVcoRoleSine, kVcoRoleSine});
        r.pitch(12.0f);
        r.h.connect(0, r.h.audioSource(-0.5f));
        r.h.listen(port);
        out[port] = r.render(port, 40);
    }
    // Port 1 carries the plain sine; port 0 the same sine through the
    // inverting post-filter (at 523 Hz its low-pass branch dominates: about
    // -1.6 x 0.68).
    const auto [lo, hi] = std::minmax_element(out[1].begin(), out[1].end());
    EXPECT_NEAR(*hi, 1.0f, 1e-3f);
    EXPECT_NEAR(*lo, -1.0f, 1e-3f);
    double dot = 0.0;
    for (size_t i = 640; i < out[0].size(); ++i)
        dot += static_cast<double>(out[0][i]) * out[1][i];
    EXPECT_LT(dot, 0.0);
}

// ---- output roles ------------------------------------------------------------------

TEST(VcoRoles, FirstConnectedPortCarriesTheHighestPriorityWaveform)
{
    VcoRig saw;
    saw.setup({kVcoRoleSaw});
    saw.pitch(0.0f);
    saw.h.listen(0);
    const auto sawOut = saw.render(0, 20);

    // Pulse on port 0, saw on port 1: port 0 carries the saw, port 1 nothing.
    VcoRig both;
    both.setup({kVcoRolePulse, kVcoRoleSaw});
    both.pitch(0.0f);
    both.h.listen(0);
    both.h.listen(1);
    std::vector<float> port0, port1;
    for (int b = 0; b < 20; ++b) {
        both.h.process();
        port0.insert(port0.end(), both.h.samples(0), both.h.samples(0) + kBlockFrames);
        port1.insert(port1.end(), both.h.samples(1), both.h.samples(1) + kBlockFrames);
    }
    for (size_t i = 0; i < sawOut.size(); ++i)
        ASSERT_FLOAT_EQ(port0[i], sawOut[i]) << i;
    EXPECT_TRUE(std::all_of(port1.begin(), port1.end(), [](float v) { return v == 0.0f; }));
}

TEST(VcoRoles, SineReachesAnUnconnectedFirstPortsSuccessor)
{
    VcoRig r;
    r.setup({kVcoRoleSaw, kVcoRoleSine});
    r.pitch(0.0f);
    r.h.listen(1);
    const auto out = r.render(1, blocksFor(1.5, 44100.0f));
    EXPECT_NEAR(test::peakFrequency(out, 44100.0), 261.6, 0.3);
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
    EXPECT_NEAR(*hi, std::tanh(0.5), 0.02); // T2(y x 0.5) of a unit sine
    EXPECT_NEAR(*lo, -std::tanh(0.5), 0.02);
}

TEST(VcoRoles, ExternalRolePassesPortFourInput)
{
    VcoRig r;
    r.setup({kVcoRoleExternal});
    Port& ext = r.h.audioSource(0.8f);
    r.h.connect(4, ext, 0x2000);
    r.h.listen(0);
    const uint32_t start = r.osc().random;
    const auto out = r.render(0, 2);
    for (float v : out)
        ASSERT_FLOAT_EQ(v, 0.4f);
    // The generator behind the external signal steps once a sample.
    uint32_t expected = start;
    for (int i = 0; i < 2 * kBlockFrames; ++i)
        expected = expected * 196314165u + 907633515u;
    EXPECT_EQ(r.osc().random, expected);
}

// ---- lifecycle -----------------------------------------------------------------------

TEST(VcoLifecycle, FirstInitSeedsPhasesFromTheCounterAndReuseKeepsThem)
{
    VcoRig r;
    r.h.ctx.renderStart = 1000;
    r.clock.now = 1000 + 0x164; // low byte 0x64 = 100
    r.setup({kVcoRoleSaw});
    EXPECT_FLOAT_EQ(r.osc().sawPhase, 100 * 0.0038f);
    EXPECT_FLOAT_EQ(r.osc().syncPhase, 100 * 0.0038f);
    r.pitch(0.0f);
    r.h.listen(0);
    r.render(0, 7);
    const float saw = r.osc().sawPhase, sync = r.osc().syncPhase;
    r.clock.now += 77;
    r.h.init(4); // the pool hands the object to another note
    EXPECT_EQ(r.osc().sawPhase, saw);
    EXPECT_EQ(r.osc().syncPhase, sync);
    EXPECT_EQ(r.osc().initMarker, COscillator::kInitialised);
    EXPECT_EQ(r.osc().firstBlock, 1);
}

// The finite check after each block: any one of the states that carry from
// block to block, made infinite or NaN, starts the oscillator again, and a
// state that is finite throughout is left as it is.
TEST(VcoLifecycle, AnyCarriedStateThatStopsBeingFiniteStartsTheOscillatorAgain)
{
    using Poison = void (*)(COscillator&, double);
    const Poison states[] = {
        [](COscillator& o, double v) { o.sawPhase = static_cast<float>(v); },
        [](COscillator& o, double v) { o.syncPhase = static_cast<float>(v); },
        [](COscillator& o, double v) { o.sinePhase = v; },
        [](COscillator& o, double v) { o.phaseA = static_cast<float>(v); },
        [](COscillator& o, double v) { o.phaseB = static_cast<float>(v); },
        [](COscillator& o, double v) { o.width = static_cast<float>(v); },
        [](COscillator& o, double v) { o.prevWidth = static_cast<float>(v); },
        [](COscillator& o, double v) { o.prevFreq = static_cast<float>(v); },
        [](COscillator& o, double v) { o.triIntegrator = v; },
        [](COscillator& o, double v) { o.triLeak = v; },
        [](COscillator& o, double v) { o.postL1 = static_cast<float>(v); },
        [](COscillator& o, double v) { o.postL2 = static_cast<float>(v); },
        [](COscillator& o, double v) { o.sineSum = v; },
        [](COscillator& o, double v) { o.decDc = static_cast<float>(v); },
    };
    const auto keep = moduleTypeOps(kTypeVco).keepFinite;
    ASSERT_NE(keep, nullptr);
    int k = 0;
    for (Poison poison : states) {
        for (double bad : {std::nan(""), -std::numeric_limits<double>::infinity()}) {
            SCOPED_TRACE(k);
            VcoRig r;
            r.setup({kVcoRoleSaw});
            r.pitch(0.0f);
            r.h.listen(0);
            r.render(0, 3);
            r.osc().widthTarget = 0.7f;
            poison(r.osc(), 1.0e30);
            keep(r.h.module());
            EXPECT_EQ(r.osc().widthTarget, 0.7f); // finite: left alone
            poison(r.osc(), bad);
            keep(r.h.module());
            EXPECT_EQ(r.osc().widthTarget, 0.5f);
            EXPECT_EQ(r.osc().sawPhase, 0.0f);
        }
        ++k;
    }
}

TEST(VcoLifecycle, AFixedSeedGivesTheStartPhasesFromItsDrawsNotTheCounter)
{
    for (uint64_t seed : {0ull, 7ull, 0xFFFFFFFFFFFFFFFFull}) {
        uint64_t state = seed;
        const float saw = static_cast<float>(splitMix64(state) & 0xff) * 0.0038f;
        const float sync = static_cast<float>(splitMix64(state) & 0xff) * 0.0038f;
        for (int64_t ticks : {0, 0x164, 0x1FF}) {
            VcoRig r;
            fixAnalogSeed(r.h.ctx, seed);
            r.clock.now = r.h.ctx.renderStart + ticks;
            r.setup({kVcoRoleSaw});
            EXPECT_EQ(r.osc().sawPhase, saw) << "seed " << seed << " ticks " << ticks;
            EXPECT_EQ(r.osc().syncPhase, sync) << "seed " << seed << " ticks " << ticks;
        }
    }
}

// ---- hard sync --------------------------------------------------------------------------

TEST(VcoSync, ThePhaseMovesTheSameWhetherTheSyncOutputIsReadOrNot)
{
    // A pooled oscillator keeps its sync phase into its next note, where the
    // output may be read: unread, the phase still moves, to the bit.
    for (bool audioRate : {false, true}) {
        SCOPED_TRACE(audioRate ? "audio rate" : "control rate");
        std::vector<float> phases[2];
        for (int read = 0; read < 2; ++read) {
            VcoRig r;
            fixAnalogSeed(r.h.ctx, 3);
            r.setup({kVcoRoleSaw});
            Port& pitch = r.pitch(0.0f);
            if (audioRate)
                r.h.connect(0, r.h.audioSource(-0.5f));
            r.h.listen(0);
            if (read == 1)
                r.h.listen(4);
            for (int b = 0; b < 400; ++b) {
                pitch.value = static_cast<float>(b % 37) * 0.9f; // the period changes
                r.h.process();
                phases[read].push_back(r.osc().syncPhase);
            }
        }
        EXPECT_EQ(std::memcmp(phases[0].data(), phases[1].data(), phases[0].size() * sizeof(float)), 0);
    }
}

TEST(VcoSync, SlaveSawRepeatsAtTheMastersPeriodOnBothPaths)
{
    for (bool audioRate : {false, true}) {
        SCOPED_TRACE(audioRate ? "audio rate" : "control rate");
        VcoRig master;
        master.setup({kVcoRoleNone});
        master.pitch(0.0f); // 261.6 Hz
        VcoRig slave;
        slave.setup({kVcoRoleSaw}, {{11, 1}});
        slave.pitch(7.0f); // 392 Hz free-running
        if (audioRate) {
            // An audio pitch input of -0.5 adds nothing but selects the path.
            master.h.connect(0, master.h.audioSource(-0.5f));
            slave.h.connect(0, slave.h.audioSource(-0.5f));
        }
        Port* syncOut = master.h.listen(4);
        Port& syncIn = slave.h.audioSource();
        slave.h.connect(3, syncIn);
        slave.h.listen(0);
        std::vector<float> out;
        for (int b = 0; b < blocksFor(1.5, 44100.0f); ++b) {
            master.h.process();
            test::ModuleHarness::setSamples(syncIn, syncOut->samples());
            slave.h.process();
            out.insert(out.end(), slave.h.samples(0), slave.h.samples(0) + kBlockFrames);
        }
        const size_t n = test::largestPowerOfTwo(out.size());
        const auto p = test::powerSpectrum(out, n);
        const double bin = 44100.0 / static_cast<double>(n);
        // The spectrum is the master's harmonic series: nothing at 392 Hz itself.
        const double fundamental = test::powerNear(p, bin, 261.6, 3);
        const double second = test::powerNear(p, bin, 523.3, 3);
        const double own = test::powerNear(p, bin, 392.0, 3);
        EXPECT_GT(test::decibels(second / own), 30.0);
        EXPECT_GT(test::decibels(fundamental / own), 30.0);
    }
}

TEST(VcoSync, SyncSampleOfSixtyFourRestartsTheSawOneIncrementIn)
{
    VcoRig r;
    r.setup({kVcoRoleSaw}, {{11, 1}});
    r.pitch(0.0f);
    float sync[kBlockFrames] = {};
    sync[kBlockFrames - 1] = 64.0f;
    Port& syncIn = r.h.audioSource();
    test::ModuleHarness::setSamples(syncIn, sync);
    r.h.connect(3, syncIn);
    r.h.listen(0);
    r.h.process();
    EXPECT_NEAR(r.osc().sawPhase, 0.5f - r.osc().increment, 1e-6f);
}

TEST(VcoSync, SyncedPulseGoesHighOrStaysHighAndRestartsItsCounter)
{
    for (float level : {-0.5f, 0.5f}) {
        VcoRig r;
        r.setup({kVcoRolePulse}, {{11, 1}});
        r.pitch(0.0f);
        float sync[kBlockFrames] = {};
        sync[10] = 20.0f;
        Port& syncIn = r.h.audioSource();
        test::ModuleHarness::setSamples(syncIn, sync);
        r.h.connect(3, syncIn);
        r.h.listen(0);
        r.osc().pulseLevel = level;
        r.osc().pulseCounter = 100.0f;
        r.h.process();
        EXPECT_EQ(r.osc().pulseLevel, 0.5f) << level;
        EXPECT_FLOAT_EQ(r.osc().pulseCounter, 20.0f + 21 * 64.0f) << level;
        // A high pulse gets no step: the sample before the sync keeps the
        // plain level. A low one has the step's rise added there.
        const float beforeSync = r.osc().pulse.data[(r.osc().pulse.write - 32 + 9) & 63];
        if (level > 0.0f)
            EXPECT_FLOAT_EQ(beforeSync, 0.5f);
        else
            EXPECT_GT(beforeSync, 0.4f);
    }
}

} // namespace
} // namespace vk
