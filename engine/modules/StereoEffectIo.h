#pragma once
// What a two-input, two-output patch effect (stereo delay, reverb) reads and
// writes in one block: the first connection of inputs 0 and 1 with its level
// (firstAudioInput), and the output ports that connections read.
#include "engine/core/Connection.h"
#include "engine/core/Fixed.h"
#include "engine/core/Module.h"
#include "engine/modules/ModuleHelpers.h"

#include <cstring>

namespace vk {

struct StereoEffectIo {
    const float* in[2] = {nullptr, nullptr};
    float level[2] = {0.0f, 0.0f}; // the connections' amounts
    float* out[2] = {nullptr, nullptr};
    bool used[2] = {false, false}; // outputs that connections read
};

// Gathers a block's inputs and outputs. False when the block does not run:
// no output is read or there is no input list (nothing is touched), or an
// input or a used output's buffer is missing (the output buffers are cleared
// rather than left to repeat the last block).
inline bool beginStereoBlock(Port (&ports)[2], const ModuleInputs& in, StereoEffectIo& io)
{
    for (int c = 0; c < 2; ++c) {
        io.used[c] = ports[c].readers > 0;
        io.out[c] = ports[c].samples();
    }
    if ((!io.used[0] && !io.used[1]) || in.counts == nullptr)
        return false;
    for (int c = 0; c < 2; ++c) {
        const FirstAudio a = firstAudioInput(in, c);
        io.in[c] = a.samples;
        io.level[c] = a.level;
    }
    const bool ok = io.in[0] != nullptr && io.in[1] != nullptr && (!io.used[0] || io.out[0] != nullptr)
                    && (!io.used[1] || io.out[1] != nullptr);
    if (!ok)
        for (float* o : io.out)
            if (o != nullptr)
                std::memset(o, 0, sizeof(float) * kBlockFrames);
    return ok;
}

} // namespace vk
