#pragma once
// Drives the product kernel with the default patch from a single thread (the
// render tool and the benchmarks): the program model posts the default patch,
// the kernel is marked running so that each render drains the command ring,
// and notes travel as MIDI-event commands (opcode 18).
#include "core/Fixed.h"
#include "kernel/Opcodes.h"
#include "kernel/VektariQXKernel.h"
#include "program/KernelProgram.h"

#include <cstdint>

namespace vk::tools {

class DefaultPatchSession {
public:
    explicit DefaultPatchSession(double sampleRate)
    {
        kernel.setSampleRate(sampleRate);
        kernel.initialise();
        program.initialise();
        kernel.audioRan = true;
        kernel.running = true;
    }

    // Initialise starts only the upper layer; at start-up a program preset
    // load starts the lower one. This loads the lower layer's own payload back.
    bool startLowerLayer()
    {
        MemoryPresetOutputStream out;
        if (program.writeProgram(2, out) != 0)
            return false;
        MemoryPresetInputStream in(out.bytes);
        return program.readProgram(2, in) == 0;
    }

    // Note-on (velocity > 0) or note-off (velocity 0) for part index 0-3.
    void note(int partIndex, int key, int velocity)
    {
        KernelMessage m;
        const int status = (velocity > 0 ? 0x90 : 0x80) | (partIndex & 0x0F);
        m.words[0] = static_cast<uint16_t>(status << 8 | kOpMidiEvent);
        m.words[1] = static_cast<uint16_t>((velocity & 0x7F) << 8 | (key & 0x7F));
        m.setWordCount(2);
        m.kind = MessageKind::RawCommand;
        kernel.postMessage(m);
    }

    // One block of kBlockFrames frames.
    void render(float* left, float* right)
    {
        float* outs[2] = {left, right};
        kernel.render(2, outs, kBlockFrames);
    }

    VektariQXKernel kernel;
    VektariKernelProgram program{kernel};
};

} // namespace vk::tools
