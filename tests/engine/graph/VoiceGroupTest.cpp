// Voices rendered together (their oscillators' phase walks, filters, phasers,
// choruses and distortions side by side) sound as each voice rendered on its own, bit for bit: two
// identical synths in Dual mode, one rendering its voices with renderVoices,
// the other one voice at a time with renderVoice.
#include "tests/support/HeadlessSynth.h"
#include "engine/core/AnalogRandom.h"
#include "engine/core/Fixed.h"
#include "engine/dsp/GatherLanes.h"
#include "engine/graph/Voice.h"
#include "engine/modules/Chorus.h"
#include "engine/modules/Distortion.h"
#include "engine/modules/Phaser.h"
#include "engine/modules/Vco.h"
#include "tests/support/LaneTiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace vk::test {
namespace {

std::unique_ptr<HeadlessSynth> dualSynth()
{
    auto s = std::make_unique<HeadlessSynth>(48000.0);
    fixAnalogSeed(s->kernel.context(), 1);
    EXPECT_TRUE(s->startLowerLayer());
    s->program.setPolyphony(32);
    s->program.setKeyAssignMode(3);
    s->program.setPlayMode(VektariKernelProgram::kDual);
    return s;
}

// `sameState` (when given) compares a voice's state in the two synths after
// each block; `beforeBlock` (when given) changes both synths before block b.
// The voices rendered alone run the one-at-a-time code of the modules that
// have lanes for the processor's gathers.
void expectTogetherMatchesAlone(const std::function<void(HeadlessSynth&)>& patch,
                                const std::function<void(const Voice&, const Voice&)>& sameState = {},
                                const std::function<void(HeadlessSynth&, int b)>& beforeBlock = {})
{
    auto together = dualSynth();
    auto alone = dualSynth();
    patch(*together);
    patch(*alone);
    // Seven voices in the upper layer (a full and a partly filled group of
    // filters), three in the lower; two of the upper ones released early,
    // so that they finish while the others play.
    for (HeadlessSynth* s : {together.get(), alone.get()}) {
        s->render(1);
        for (int n = 0; n < 7; ++n)
            s->note(0, 40 + 5 * n, 100);
        for (int n = 0; n < 3; ++n)
            s->note(1, 50 + 4 * n, 90);
        s->render(20);
        s->note(0, 40, 0);
        s->note(0, 45, 0);
        s->render(1);
    }

    int rendered = 0;
    float peak = 0.0f;
    for (int b = 0; b < 1500; ++b) {
        if (beforeBlock) {
            beforeBlock(*together, b);
            beforeBlock(*alone, b);
        }
        float mix[2][2][2][kBlockFrames] = {}; // synth, part, channel
        Voice* voices[2][kVoiceCount];
        float* left[2][kVoiceCount];
        float* right[2][kVoiceCount];
        int count[2] = {};
        for (int s = 0; s < 2; ++s) {
            VektariQXKernel& k = (s == 0 ? together : alone)->kernel;
            for (int v = 0; v < kVoiceCount; ++v) {
                Voice& voice = k.voice(v);
                if (!voice.sounding() || voice.partIndex() >= 2)
                    continue;
                voices[s][count[s]] = &voice;
                left[s][count[s]] = mix[s][voice.partIndex()][0];
                right[s][count[s]] = mix[s][voice.partIndex()][1];
                ++count[s];
            }
        }
        ASSERT_EQ(count[0], count[1]) << "block " << b;
        renderVoices(voices[0], left[0], right[0], count[0]);
        // One at a time, then back to the lane code the test chose.
        const bool gatherLanes = dsp::useGatherLanes;
        dsp::useGatherLanes = false;
        for (int n = 0; n < count[1]; ++n)
            renderVoice(*voices[1][n], left[1][n], right[1][n]);
        dsp::useGatherLanes = gatherLanes;
        ASSERT_EQ(std::memcmp(mix[0], mix[1], sizeof mix[0]), 0) << "block " << b << ", " << count[0] << " voices";
        for (int n = 0; n < count[0]; ++n) {
            ASSERT_EQ(voices[0][n]->state(), voices[1][n]->state()) << "block " << b;
            if (sameState) {
                SCOPED_TRACE(testing::Message() << "block " << b);
                sameState(*voices[0][n], *voices[1][n]);
            }
        }
        rendered += count[0];
        for (const float v : mix[0][0][0])
            peak = std::max(peak, std::fabs(v));
    }
    // The voices played (the two released ones finished along the way).
    EXPECT_GT(rendered, 1500 * 8);
    EXPECT_GT(peak, 0.01f);
}

// Puts a module between two slots of a part's voice line (input 0, output 0).
void insertIntoLine(HeadlessSynth& s, int part, int from, int module, int to)
{
    s.program.removeConnection(part, from, 0, 0, to, 0);
    ASSERT_GE(s.program.addConnection(part, from, 0, 0, module, 0, kQ14One, 0), 0);
    ASSERT_GE(s.program.addConnection(part, module, 0, 0, to, 0, kQ14One, 0), 0);
}

// A voice's first module of a type, or null.
template <class T> const T* firstModuleOf(const Voice& v, int type)
{
    for (int k = 0; k < v.ownModules; ++k)
        if (v.modules[k] != nullptr && moduleword::type(v.modules[k]->word) == type)
            return static_cast<const T*>(v.modules[k]);
    return nullptr;
}

// The default patch. Its second oscillator's sync output is read by nobody:
// together, the voices' sync phases move on side by side after their blocks.
// A sync phase is heard only in a later note that reads it, so the phases
// are compared after every block.
TEST(VoiceGroup, RenderingVoicesTogetherMatchesOneAtATimeExactly)
{
    expectTogetherMatchesAlone([](HeadlessSynth&) {},
                               [](const Voice& together, const Voice& alone) {
                                   int oscillators = 0;
                                   for (int k = 0; k < together.ownModules; ++k) {
                                       const ModuleRecord* a = together.modules[k];
                                       const ModuleRecord* b = alone.modules[k];
                                       if (a == nullptr || moduleword::type(a->word) != kTypeVco)
                                           continue;
                                       ASSERT_TRUE(b != nullptr && moduleword::type(b->word) == kTypeVco);
                                       const auto& x = *static_cast<const COscillator*>(a);
                                       const auto& y = *static_cast<const COscillator*>(b);
                                       EXPECT_EQ(std::memcmp(&x.syncPhase, &y.syncPhase, sizeof x.syncPhase), 0)
                                           << "module " << k;
                                       EXPECT_EQ(std::memcmp(&x.sawPhase, &y.sawPhase, sizeof x.sawPhase), 0)
                                           << "module " << k;
                                       ++oscillators;
                                   }
                                   EXPECT_EQ(oscillators, 2);
                               });
}

// The layers' phaser stage counts as a parameter change sets them, written
// into the sounding voices' phaser blocks (the loop renders the voices
// without the kernel's messages).
void setPhaserStages(HeadlessSynth& s, int upper, int lower)
{
    for (int v = 0; v < kVoiceCount; ++v) {
        const Voice& voice = s.kernel.voice(v);
        const int part = voice.partIndex();
        const auto* p = firstModuleOf<PhaserModule>(voice, kTypePhaser);
        if (voice.sounding() && p != nullptr && (part == 0 || part == 1))
            reinterpret_cast<PhaserBlock*>(p->block)->stages = part == 0 ? upper : lower;
    }
}

// A phaser on each layer's voice line (before the filter in the upper layer,
// after it in the lower), with other stage counts and feedback in each: the
// voices' phasers then run in lanes holding different settings. With
// `stageChanges` both layers' phasers sit before the filter, so that groups
// hold voices of both layers (all ten in one pass of 16 lanes where the
// processor has AVX2), and their stage counts change mid-note: groups
// whose lanes select one stage (each count from 1 to 6) and groups whose
// lanes differ, and stages that ran unheard come in. The output is single
// precision: the stages' double-precision states are compared too.
void expectPhasersMatch(bool stageChanges)
{
    auto samePhaser = [](const Voice& together, const Voice& alone) {
        const auto* a = firstModuleOf<PhaserModule>(together, kTypePhaser);
        const auto* b = firstModuleOf<PhaserModule>(alone, kTypePhaser);
        ASSERT_TRUE(a != nullptr && b != nullptr);
        EXPECT_EQ(std::memcmp(a->x, b->x, sizeof a->x), 0);
        EXPECT_EQ(std::memcmp(a->s, b->s, sizeof a->s), 0);
        EXPECT_EQ(std::memcmp(&a->fed, &b->fed, sizeof a->fed), 0);
    };
    struct Change {
        int block, upper, lower;
    };
    const Change changes[] = {{150, 1, 1}, {300, 2, 2},  {450, 4, 4},  {600, 5, 5}, {750, 6, 6},
                              {900, 3, 3}, {1050, 1, 6}, {1200, 5, 2}, {1350, 6, 6}};
    auto changeStages = [&](HeadlessSynth& s, int b) {
        if (stageChanges)
            for (const Change& c : changes)
                if (c.block == b)
                    setPhaserStages(s, c.upper, c.lower);
    };
    expectTogetherMatchesAlone(
        [stageChanges](HeadlessSynth& s) {
            struct Line {
                int part, from, phaser, to, stages;
                float feedback, mix;
            };
            const Line lower = stageChanges ? Line{2, kSlotMixer, kSlotPhaser2, kSlotFilter1, 3, 0.4f, 0.5f}
                                            : Line{2, kSlotFilter2, kSlotPhaser2, kSlotAmp, 3, 0.4f, 0.5f};
            for (const Line& l : {Line{1, kSlotMixer, kSlotPhaser1, kSlotFilter1, 6, 0.9f, 0.7f}, lower}) {
                insertIntoLine(s, l.part, l.from, l.phaser, l.to);
                s.program.setModuleWord(l.part, l.phaser, kPhaserStageCount, static_cast<int16_t>(l.stages));
                s.program.setModuleParameter(l.part, l.phaser, kPhaserFeedback, l.feedback);
                s.program.setModuleParameter(l.part, l.phaser, kPhaserMix, l.mix);
            }
        },
        samePhaser, changeStages);
}

TEST(VoiceGroup, PhasersSideBySideMatchOneAtATimeExactly)
{
    // The lanes are built for AVX2 where the processor has it, as pairs
    // elsewhere: every tier that the processor has.
    for (const bool avx2 : {false, true}) {
        if (avx2 && !laneTierRuns(LaneTier::Avx2))
            continue;
        SCOPED_TRACE(avx2 ? "AVX2 lanes" : "baseline lanes");
        dsp::useGatherLanes = avx2;
        expectPhasersMatch(false);
        expectPhasersMatch(true);
        dsp::useGatherLanes = dsp::kGatherLanesAvailable;
        if (HasFailure())
            return;
    }
}

// The layers' chorus types as a parameter change sets them, written into the
// sounding voices' chorus blocks (the loop above renders the voices without
// the kernel's messages).
void setChorusTypes(HeadlessSynth& s, int upper, int lower)
{
    for (int v = 0; v < kVoiceCount; ++v) {
        const Voice& voice = s.kernel.voice(v);
        const int part = voice.partIndex();
        const auto* c = firstModuleOf<ChorusModule>(voice, kTypeChorusFlanger);
        if (voice.sounding() && c != nullptr && (part == 0 || part == 1))
            reinterpret_cast<ChorusBlock*>(c->block)->type = part == 0 ? upper : lower;
    }
}

// Moves the upper layer's sounding voices' chorus phases 2 and 3 away from
// phases 0 and 1, which the mono path steps alike, as stereo blocks (whose
// four oscillators run at their own rates) would leave them.
void splitChorusPhases(HeadlessSynth& s)
{
    for (int v = 0; v < kVoiceCount; ++v) {
        const Voice& voice = s.kernel.voice(v);
        auto* c = const_cast<ChorusModule*>(firstModuleOf<ChorusModule>(voice, kTypeChorusFlanger));
        if (voice.sounding() && c != nullptr && voice.partIndex() == 0) {
            c->phase[2] += 0.25;
            c->phase[3] -= 0.5;
        }
    }
}

// Puts an infinity into the sounding voices' chorus lines of layer `part`
// where only the feedback tap reads in the next block (about `delay`
// samples behind the write position, farther than the swept taps reach):
// the block writes what is not finite while its taps and states stay
// finite, and only the check of the lines' new samples finds it.
void poisonChorusFeedback(HeadlessSynth& s, int part)
{
    for (int v = 0; v < kVoiceCount; ++v) {
        const Voice& voice = s.kernel.voice(v);
        auto* c = const_cast<ChorusModule*>(firstModuleOf<ChorusModule>(voice, kTypeChorusFlanger));
        if (!voice.sounding() || c == nullptr || voice.partIndex() != part)
            continue;
        const int from = c->writePos[0] - static_cast<int>(c->smoothedDelay) - 4;
        for (int n = 0; n < kBlockFrames + 8; ++n)
            c->lines[0][(from + n + kChorusLineLength) % kChorusLineLength] = std::numeric_limits<double>::infinity();
    }
}

// A chorus on each layer's voice line (before the filter in the upper layer,
// after it in the lower), with other stage counts, depths, feedback and mix
// in each: the voices' mono paths then run in lanes holding different
// settings, full and partly filled groups. With `lowerStereo` the lower
// layer's choruses take both inputs (the stereo path, its taps in lanes
// where the processor has gathers) beside the upper layer's lanes; with
// `typeChanges` both layers' choruses run at the same point of the voice
// line, so that groups hold voices of both layers, and their stage counts
// change mid-note (taps stop and come in again, in lanes whose stage counts
// differ), and from the second change on the upper layer's oscillator
// phases 2 and 3 no longer follow 0 and 1, and later blocks write an
// infinity into the lines of the upper layer (its phases apart) and of the
// lower (lines written whole, its feedback tap read as a row): both
// layers' feedback taps then lie beyond their swept taps. With `shallow` the upper layer's feedback tap
// lies a few samples back (it reads samples of its own block) and the
// lower layer's taps swing so little that in some blocks they come nearer
// than a block's length and in others stay beyond it. The chorus's output
// is single precision, which hides most differences of its
// double-precision taps: their states are compared too.
void expectChorusesMatch(bool lowerStereo, bool typeChanges = false, bool shallow = false)
{
    auto sameChorus = [](const Voice& together, const Voice& alone) {
        const auto* a = firstModuleOf<ChorusModule>(together, kTypeChorusFlanger);
        const auto* b = firstModuleOf<ChorusModule>(alone, kTypeChorusFlanger);
        ASSERT_TRUE(a != nullptr && b != nullptr);
        EXPECT_EQ(std::memcmp(a->interp, b->interp, sizeof a->interp), 0);
        EXPECT_EQ(std::memcmp(a->prevTap, b->prevTap, sizeof a->prevTap), 0);
        EXPECT_EQ(std::memcmp(a->filter, b->filter, sizeof a->filter), 0);
        EXPECT_EQ(std::memcmp(a->phase, b->phase, sizeof a->phase), 0);
        EXPECT_EQ(std::memcmp(a->writePos, b->writePos, sizeof a->writePos), 0);
        EXPECT_EQ(std::memcmp(a->marks, b->marks, sizeof a->marks), 0);
        EXPECT_EQ(a->tapsCurrent, b->tapsCurrent);
    };
    // Upper and lower types from block b on.
    struct Change {
        int block, upper, lower;
    };
    const Change changes[] = {{200, 0, 1}, {420, 2, 3}, {700, -1, 0}, {950, 3, 2}, {1200, 1, 3}};
    auto changeTypes = [&](HeadlessSynth& s, int b) {
        if (typeChanges)
            for (const Change& c : changes)
                if (c.block == b) {
                    setChorusTypes(s, c.upper, c.lower);
                    if (b == changes[1].block)
                        splitChorusPhases(s);
                }
        if (typeChanges && (b == 380 || b == 1000))
            poisonChorusFeedback(s, b == 380 ? 1 : 0);
    };
    expectTogetherMatchesAlone(
        [lowerStereo, typeChanges, shallow](HeadlessSynth& s) {
            struct Line {
                int part, from, chorus, to, type;
                float depth, feedback, mix;
            };
            // With type changes both layers' choruses sit before the filter,
            // so that a group of lanes holds voices of both.
            const Line lower = typeChanges ? Line{2, kSlotMixer, kSlotChorus2, kSlotFilter1, 1, 0.3f, -0.5f, 0.5f}
                                           : Line{2, kSlotFilter2, kSlotChorus2, kSlotAmp, 1, 0.3f, -0.5f, 0.5f};
            for (const Line& l : {Line{1, kSlotMixer, kSlotChorus1, kSlotFilter1, 3, 0.6f, 0.8f, 0.7f}, lower}) {
                s.program.removeConnection(l.part, l.from, 0, 0, l.to, 0);
                ASSERT_GE(s.program.addConnection(l.part, l.from, 0, 0, l.chorus, 0, kQ14One, 0), 0);
                if (lowerStereo && l.part == 2) {
                    ASSERT_GE(s.program.addConnection(l.part, l.from, 0, 0, l.chorus, 1, kQ14One / 2, 0), 0);
                }
                ASSERT_GE(s.program.addConnection(l.part, l.chorus, 0, 0, l.to, 0, kQ14One, 0), 0);
                s.program.setModuleWord(l.part, l.chorus, kChorusType, static_cast<int16_t>(l.type));
                s.program.setModuleParameter(l.part, l.chorus, kChorusDepth, shallow && l.part == 2 ? 0.12f : l.depth);
                if (typeChanges)
                    s.program.setModuleParameter(l.part, l.chorus, kChorusDelay, l.part == 1 ? 0.8f : 0.6f);
                if (shallow && l.part == 1)
                    s.program.setModuleParameter(l.part, l.chorus, kChorusDelay, 0.05f);
                s.program.setModuleParameter(l.part, l.chorus, kChorusFeedback, l.feedback);
                s.program.setModuleParameter(l.part, l.chorus, kChorusMix, l.mix);
            }
        },
        sameChorus, changeTypes);
}

TEST(VoiceGroup, ChorusesSideBySideMatchOneAtATimeExactly)
{
    expectChorusesMatch(false);
    expectChorusesMatch(true);
    expectChorusesMatch(false, true);
    expectChorusesMatch(true, true);
    expectChorusesMatch(false, false, true);
}

// A distortion on each layer's voice line (before the filter in the upper
// layer, after it in the lower), with other drives, symmetries and mixes in
// each. The plain soft clip runs in lanes (full and partly filled groups);
// with `oversampledLayers` 1 the lower layer's distortions take the
// oversampled mode (3 voices: one partly filled group of AVX2 lanes, or one
// at a time), with 2 both layers' (10 voices: a full group and a pair). The
// output is single precision: the DC blocker's double-precision state, the
// oversampler's rings and their positions are compared too.
void expectDistortionsMatch(int oversampledLayers)
{
    auto sameDistortion = [](const Voice& together, const Voice& alone) {
        const auto* a = firstModuleOf<DistortionModule>(together, kTypeDistortion);
        const auto* b = firstModuleOf<DistortionModule>(alone, kTypeDistortion);
        ASSERT_TRUE(a != nullptr && b != nullptr);
        EXPECT_EQ(std::memcmp(&a->dcState, &b->dcState, sizeof a->dcState), 0);
        EXPECT_EQ(std::memcmp(a->ring1, b->ring1, sizeof a->ring1), 0);
        EXPECT_EQ(std::memcmp(a->ring2, b->ring2, sizeof a->ring2), 0);
        EXPECT_EQ(a->ring1Pos, b->ring1Pos);
        EXPECT_EQ(a->ring2Pos, b->ring2Pos);
    };
    expectTogetherMatchesAlone(
        [oversampledLayers](HeadlessSynth& s) {
            struct Line {
                int part, from, distortion, to;
                float drive, symmetry, mix;
            };
            for (const Line& l : {Line{1, kSlotMixer, kSlotDistortion1, kSlotFilter1, 0.7f, 0.3f, 0.6f},
                                  Line{2, kSlotFilter2, kSlotDistortion2, kSlotAmp, 0.2f, 0.8f, 0.9f}}) {
                insertIntoLine(s, l.part, l.from, l.distortion, l.to);
                s.program.setModuleWord(l.part, l.distortion, kDistortionMode, 0);
                const bool oversampled = oversampledLayers == 2 || (oversampledLayers == 1 && l.part == 2);
                s.program.setModuleWord(l.part, l.distortion, kDistortionQuality,
                                        static_cast<int16_t>(oversampled ? 1 : 0));
                s.program.setModuleParameter(l.part, l.distortion, kDistortionDrive, l.drive);
                s.program.setModuleParameter(l.part, l.distortion, kDistortionSymmetry, l.symmetry);
                s.program.setModuleParameter(l.part, l.distortion, kDistortionMix, l.mix);
            }
        },
        sameDistortion);
}

TEST(VoiceGroup, DistortionsSideBySideMatchOneAtATimeExactly)
{
    // The oversampled voices run in AVX2's lanes where the processor has
    // them, one at a time elsewhere; the plain clip's lanes are built for
    // AVX2 where the processor has it, for the baseline elsewhere: each code
    // that the processor has.
    for (const bool avx2 : {false, true}) {
        if (avx2 && !laneTierRuns(LaneTier::Avx2))
            continue;
        SCOPED_TRACE(avx2 ? "AVX2 lanes" : "baseline lanes");
        dsp::useGatherLanes = avx2;
        for (int oversampledLayers : {0, 1, 2}) {
            SCOPED_TRACE(oversampledLayers);
            expectDistortionsMatch(oversampledLayers);
        }
        dsp::useGatherLanes = dsp::kGatherLanesAvailable;
        if (HasFailure())
            return;
    }
}

// The upper layer's line runs through a phaser, the lower layer's through a
// distortion at the same point: their voices' run orders hold the same runs
// at the same places, but one of those modules is of another type in each
// layer, so the layers' voices must not run it as one group.
TEST(VoiceGroup, LayersWhoseOrdersDifferOnlyInAModulesTypeMatchOneAtATimeExactly)
{
    expectTogetherMatchesAlone([](HeadlessSynth& s) {
        insertIntoLine(s, 1, kSlotMixer, kSlotPhaser1, kSlotFilter1);
        insertIntoLine(s, 2, kSlotMixer, kSlotDistortion2, kSlotFilter1);
        s.program.setModuleParameter(1, kSlotPhaser1, kPhaserMix, 0.7f);
        s.program.setModuleParameter(2, kSlotDistortion2, kDistortionDrive, 0.6f);
        s.program.setModuleParameter(2, kSlotDistortion2, kDistortionMix, 0.8f);
    });
}

} // namespace
} // namespace vk::test
