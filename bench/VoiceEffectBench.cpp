// The voices' line effects in the kernel: the default patch in Whole mode,
// 8 notes held, with one effect put into each voice's line between the mixer
// and the filter, against the same voices without it (`none`): the time of a
// 32-frame block of the whole kernel, so an effect's cost is its row less
// `none`'s. The oversampled soft clip (the distortion's mode 0 with quality),
// the phaser with 3 of its 6 stages and feedback (as the factory's voice
// phasers), the chorus of the factory's type (one tap); `ChorusTwoTypes`:
// Dual mode, 16 voices, the upper layer's chorus of one tap and the lower's
// of four, at the same point of their lines, so that their voices run in
// the same lane groups. `...Pairs`: the same on the SSE2 pairs whatever the
// processor has.
#include "engine/core/AnalogRandom.h"
#include "engine/core/Topology.h"
#include "engine/dsp/GatherLanes.h"
#include "engine/modules/Chorus.h"
#include "engine/modules/Distortion.h"
#include "engine/modules/Phaser.h"
#include "tools/common/DefaultPatchSession.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using Session = vk::tools::DefaultPatchSession;

enum class Effect { None, OversampledClip, Phaser, Chorus, ChorusTwoTypes };

std::unique_ptr<Session> synthWith(Effect effect)
{
    using namespace vk;
    auto s = std::make_unique<Session>(48000.0);
    fixAnalogSeed(s->kernel.context(), 1);
    s->program.setPolyphony(32);
    const bool dual = effect == Effect::ChorusTwoTypes;
    if (dual) {
        s->startLowerLayer();
        s->program.setKeyAssignMode(3);
        s->program.setPlayMode(VektariKernelProgram::kDual);
    }
    const int part = 1;
    const int slot = effect == Effect::OversampledClip ? kSlotDistortion1
                     : effect == Effect::Phaser        ? kSlotPhaser1
                                                       : kSlotChorus1;
    if (effect != Effect::None) {
        s->program.removeConnection(part, kSlotMixer, 0, 0, kSlotFilter1, 0);
        s->program.addConnection(part, kSlotMixer, 0, 0, slot, 0, kQ14One, 0);
        s->program.addConnection(part, slot, 0, 0, kSlotFilter1, 0, kQ14One, 0);
    }
    if (dual) {
        s->program.removeConnection(2, kSlotMixer, 0, 0, kSlotFilter1, 0);
        s->program.addConnection(2, kSlotMixer, 0, 0, kSlotChorus2, 0, kQ14One, 0);
        s->program.addConnection(2, kSlotChorus2, 0, 0, kSlotFilter1, 0, kQ14One, 0);
        s->program.setModuleWord(2, kSlotChorus2, kChorusType, 3);
        s->program.setModuleParameter(2, kSlotChorus2, kChorusMix, 0.5f);
    }
    switch (effect) {
    case Effect::OversampledClip:
        s->program.setModuleWord(part, slot, kDistortionMode, 0);
        s->program.setModuleWord(part, slot, kDistortionQuality, 1);
        s->program.setModuleParameter(part, slot, kDistortionDrive, 0.6f);
        s->program.setModuleParameter(part, slot, kDistortionMix, 0.5f);
        break;
    case Effect::Phaser:
        s->program.setModuleWord(part, slot, kPhaserStageCount, 3);
        s->program.setModuleParameter(part, slot, kPhaserFeedback, 0.6f);
        s->program.setModuleParameter(part, slot, kPhaserMix, 0.5f);
        break;
    case Effect::Chorus:
    case Effect::ChorusTwoTypes:
        s->program.setModuleWord(part, slot, kChorusType, 0);
        s->program.setModuleParameter(part, slot, kChorusMix, 0.5f);
        break;
    case Effect::None:
        break;
    }
    s->render(1);
    for (int n = 0; n < 8; ++n)
        s->note(0, 40 + 5 * n, 100);
    s->render(200);
    return s;
}

void voiceEffect(benchmark::State& state, Effect effect, bool pairs)
{
    vk::dsp::useGatherLanes = vk::dsp::kGatherLanesAvailable && !pairs;
    auto s = synthWith(effect);
    float left[vk::kBlockFrames], right[vk::kBlockFrames];
    for (auto _ : state) {
        s->render(left, right);
        benchmark::DoNotOptimize(left[0]);
    }
    vk::dsp::useGatherLanes = vk::dsp::kGatherLanesAvailable;
}

BENCHMARK_CAPTURE(voiceEffect, None, Effect::None, false);
BENCHMARK_CAPTURE(voiceEffect, OversampledClip, Effect::OversampledClip, false);
BENCHMARK_CAPTURE(voiceEffect, Phaser, Effect::Phaser, false);
BENCHMARK_CAPTURE(voiceEffect, Chorus, Effect::Chorus, false);
BENCHMARK_CAPTURE(voiceEffect, ChorusTwoTypes, Effect::ChorusTwoTypes, false);
BENCHMARK_CAPTURE(voiceEffect, NonePairs, Effect::None, true);
BENCHMARK_CAPTURE(voiceEffect, OversampledClipPairs, Effect::OversampledClip, true);
BENCHMARK_CAPTURE(voiceEffect, PhaserPairs, Effect::Phaser, true);
BENCHMARK_CAPTURE(voiceEffect, ChorusPairs, Effect::Chorus, true);

} // namespace
