// STAND-INS, TO BE REPLACED: inert modules for the type codes that the
// default graph names but that are not built yet: the step sequencer (41) and
// the Galaxy modulator (42), whose control ports stay at value 0 and gate
// state 0, and the effect modules (ring modulator 13, chorus/flanger 24,
// distortion 32, parametric EQ 34, phaser 38,
// stereo phaser 40), which pass their audio inputs 0 and 1 through to their
// output ports 0 and 1 unchanged. Each real module replaces its entry in
// ModuleTypes.cpp and its ops here.
#include "ModuleTypes.h"

#include <cstring>

namespace vk {
namespace {

constexpr int kControlPorts = 16;

struct ControlStandIn : ModuleRecord {
    Port ports[kControlPorts];
};

struct AudioStandIn : ModuleRecord {
    Port ports[2];
    int portCount;
};

void controlInit(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    auto* s = static_cast<ControlStandIn*>(m);
    s->ctx = ctx;
    s->block = block;
    s->word = moduleword::withType(0, block != nullptr ? block->type : 0);
    for (Port& p : s->ports) {
        p.makeControl();
        p.state = 0;
    }
}

void controlProcess(ModuleRecord* m, const ModuleInputs&)
{
    for (Port& p : static_cast<ControlStandIn*>(m)->ports)
        p.state = 0;
}

Port* controlPort(ModuleRecord* m, int index)
{
    return index >= 0 && index < kControlPorts ? &static_cast<ControlStandIn*>(m)->ports[index] : nullptr;
}

void audioInit(ModuleRecord* m, BlockHeader* block, EngineContext* ctx, int type, int ports)
{
    auto* s = static_cast<AudioStandIn*>(m);
    s->ctx = ctx;
    s->block = block;
    s->word = moduleword::withType(0, type);
    s->portCount = ports;
    for (Port& p : s->ports)
        p.makeAudio(ctx != nullptr ? ctx->bufferPool : nullptr);
}

// The ring modulator has one output; the stereo effects two.
void monoInit(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    audioInit(m, block, ctx, kTypeRingMod, 1);
}

void stereoInit(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    audioInit(m, block, ctx, block != nullptr ? block->type : 0, 2);
}

void audioProcess(ModuleRecord* m, const ModuleInputs& in)
{
    auto* s = static_cast<AudioStandIn*>(m);
    for (int k = 0; k < s->portCount; ++k) {
        float* out = s->ports[k].samples();
        if (out == nullptr)
            continue;
        std::memset(out, 0, sizeof(float) * kBlockFrames);
        if (in.counts != nullptr)
            mixAudioInput(in, k, out);
    }
}

void audioReset(ModuleRecord* m)
{
    auto* s = static_cast<AudioStandIn*>(m);
    for (Port& p : s->ports)
        if (p.pool != nullptr)
            p.pool->releaseAll(p);
    s->word = 0;
}

Port* audioPort(ModuleRecord* m, int index)
{
    auto* s = static_cast<AudioStandIn*>(m);
    return index >= 0 && index < s->portCount ? &s->ports[index] : nullptr;
}

void setNothing(int16_t, int, float* display, int32_t* unit, BlockHeader*, EngineContext*)
{
    if (display != nullptr)
        *display = 0.0f;
    if (unit != nullptr)
        *unit = 0;
}

void applyNothing(const uint16_t*, int, BlockHeader*, EngineContext*) {}

constexpr ModuleTypeOps kControlStandInOps{
    controlInit, applyNothing, setNothing, controlProcess, nullptr, controlPort, sizeof(ControlStandIn),
    sizeof(BlockHeader)};
constexpr ModuleTypeOps kMonoStandInOps{
    monoInit, applyNothing, setNothing, audioProcess, audioReset, audioPort, sizeof(AudioStandIn),
    sizeof(BlockHeader)};
constexpr ModuleTypeOps kStereoStandInOps{
    stereoInit, applyNothing, setNothing, audioProcess, audioReset, audioPort, sizeof(AudioStandIn),
    sizeof(BlockHeader)};

} // namespace

extern const ModuleTypeOps kStepSequencerStandInOps;
extern const ModuleTypeOps kGalaxyStandInOps;
extern const ModuleTypeOps kRingModStandInOps;
extern const ModuleTypeOps kEffectStandInOps;
const ModuleTypeOps kStepSequencerStandInOps = kControlStandInOps;
const ModuleTypeOps kGalaxyStandInOps = kControlStandInOps;
const ModuleTypeOps kRingModStandInOps = kMonoStandInOps;
const ModuleTypeOps kEffectStandInOps = kStereoStandInOps;

} // namespace vk
