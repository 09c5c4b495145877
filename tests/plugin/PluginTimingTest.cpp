// When MIDI sent as VST events takes effect: the processor dispatches an
// event before the 32-frame slice of the host block that holds it, the
// kernel hears it at its next render, and the output runs continuously behind
// the kernel's renders (frame h of the output is frame h of the kernel). A
// new voice's first kernel block is silent.
// Pressure is not checked here: what it does depends on the patch's routing
// (its dispatch point is checked in-process with a stub kernel).
#include "tools/testhost/VstHost.h"
#include "tests/plugin/support/SignalAnalysis.h"

#include <gtest/gtest.h>

using namespace vk::host;

namespace {

constexpr double kRate = 48000.0;

// The first output frame that a kernel render after the event's dispatch
// produces, for an event at `delta` in the host block starting at
// `blockStart`, counted from the plug-in's first processed frame.
long firstAffectedFrame(long blockStart, int delta)
{
    const long sliceStart = blockStart + (delta / 32) * 32; // rendered up to here before dispatch
    return (sliceStart + 31) / 32 * 32;
}

struct Rendered {
    std::vector<float> out;
    long offset = 0; // frame 0 of `out` is the plug-in's frame `offset`
};

// Renders `blocks` host blocks of `block` frames right after start-up,
// sending `events` (frame, message) in the blocks that hold them.
Rendered render(int block, int blocks, const std::vector<std::pair<long, std::array<uint8_t, 3>>>& events)
{
    auto p = Plugin::load(VK_PLUGIN_PATH);
    EXPECT_NE(p, nullptr);
    if (p == nullptr)
        return {};
    p->start(kRate, block);
    Rendered result;
    result.offset = static_cast<long>(p->framesProcessed());
    std::vector<float>& out = result.out;
    std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
    for (long b = 0; b < blocks; ++b) {
        std::vector<MidiMessage> inBlock;
        for (const auto& [frame, bytes] : events)
            if (frame >= b * block && frame < (b + 1) * block)
                inBlock.push_back({static_cast<int>(frame - b * block), bytes});
        if (!inBlock.empty())
            p->sendMidi(inBlock);
        p->process(l.data(), r.data(), block);
        out.insert(out.end(), l.begin(), l.end());
    }
    return result;
}

long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return -1;
}

} // namespace

TEST(PluginTiming, NoteOnsetFollowsTheRenderGrid)
{
    for (const auto& [block, noteFrame] : {std::pair{100, 370L}, std::pair{45, 200L}, std::pair{512, 1000L}}) {
        const Rendered with = render(block, 40, {{noteFrame, {0x90, 60, 127}}});
        ASSERT_GT(vk::test::peak(with.out), 0.01f) << "the note is silent";
        const Rendered without = render(block, 40, {});
        const long blockStart = noteFrame / block * block;
        const long expected
            = firstAffectedFrame(with.offset + blockStart, static_cast<int>(noteFrame - blockStart)) + 32 - with.offset;
        const long onset = firstDifference(with.out, without.out);
        EXPECT_GE(onset, expected) << block;
        EXPECT_LT(onset, expected + 64) << block;
    }
}

// Oscillator phases differ from instance to instance, so a bend is found by
// the pitch on either side of the frame where it takes effect. The detuned
// oscillators beat slowly, so the window before the bend is long (a short one
// can fall into a beat's null and miss the note's pitch).
TEST(PluginTiming, BendTakesEffectAfterItsSlice)
{
    constexpr int block = 100;
    const long at = 24070; // block 240, delta 70
    const Rendered r = render(block, 300, {{10, {0x90, 57, 127}}, {at, {0xE0, 0x7F, 0x7F}}});
    ASSERT_GT(vk::test::peak(r.out), 0.01f) << "the note is silent";
    const long effect = firstAffectedFrame(r.offset + 24000, 70) - r.offset;
    // The bend glides in after the render that takes it; the window after it
    // starts once the glide has settled. Before it the note's own pitch
    // stands out; after it nothing near that pitch is left.
    double levelBefore = 0.0, levelAfter = 0.0;
    const double before = vk::test::peakBetween(r.out, kRate, static_cast<size_t>(effect - 16384),
                                                static_cast<size_t>(effect), 165.0, 293.0, &levelBefore);
    vk::test::peakBetween(r.out, kRate, static_cast<size_t>(effect + 2048), static_cast<size_t>(effect + 2048 + 4096),
                          165.0, 293.0, &levelAfter);
    EXPECT_NEAR(before, 220.0, 220.0 * 0.03);
    EXPECT_GT(levelBefore, -20.0);
    EXPECT_LT(levelAfter, -20.0); // bent up by the full wheel
}
