#pragma once
// The product kernel playing the default patch, without plug-in or host, at
// any rate, from one thread: for the render tool, the benchmarks and the
// tests.
//
//   tools::DefaultPatchSession session(48000.0); // posted, running
//   session.note(0, 60, 100);                   // part index 0, note-on
//   session.render(blocks, &left, &right);      // the first render runs the patch
//
// The program model posts the default patch; the kernel is marked running so
// that each render drains the command ring, and notes travel as MIDI-event
// commands (opcode 18) through the ring.
#include "engine/core/Fixed.h"
#include "engine/kernel/Opcodes.h"
#include "engine/kernel/VektariQXKernel.h"
#include "engine/program/KernelProgram.h"

#include <cstdint>
#include <vector>

namespace vk::tools {

class DefaultPatchSession {
public:
    // `clock`: where random seeds come from (null: the system's); a clock that
    // stands still makes phase seeds and orders repeat.
    explicit DefaultPatchSession(double sampleRate, platform::HighResClock* clock = nullptr)
        : kernel(clock)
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

    // `blocks` blocks, appended to the channels that are given.
    void render(int blocks, std::vector<float>* left = nullptr, std::vector<float>* right = nullptr)
    {
        float l[kBlockFrames], r[kBlockFrames];
        for (int b = 0; b < blocks; ++b) {
            render(l, r);
            if (left != nullptr)
                left->insert(left->end(), l, l + kBlockFrames);
            if (right != nullptr)
                right->insert(right->end(), r, r + kBlockFrames);
        }
    }

    VektariQXKernel kernel;
    VektariKernelProgram program{kernel};
};

} // namespace vk::tools
