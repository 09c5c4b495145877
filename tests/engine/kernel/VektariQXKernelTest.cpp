// The product kernel's MIDI entries: notes through the hold rings, the pitch
// wheel and aftertouch.
#include "tests/support/CountingAllocator.h"
#include "tests/support/HeadlessSynth.h"
#include "tests/support/PartFixture.h"
#include "tests/support/ThreadTest.h"

#include <atomic>
#include <thread>

namespace vk::test {
namespace {

class KernelMidi : public PartFixture {};

// The voices the kernel renders are the sounding ones and the finished ones
// are freed, both found from the bits the voices keep as their states change:
// through notes that start on both layers, steal, release and finish, all
// notes off, and the parts built again.
TEST(VoiceOrder, TheRenderedVoicesAreTheSoundingOnesThroughStealsReleasesAndRebuilds)
{
    HeadlessSynth s(48000.0);
    ASSERT_TRUE(s.startLowerLayer());
    s.program.setPlayMode(VektariKernelProgram::kDual);
    s.program.setPolyphony(6);
    int blocks = 0;
    auto renderChecked = [&](int n) {
        for (int b = 0; b < n; ++b, ++blocks) {
            s.render(1);
            int sounding = 0;
            for (int v = 0; v < kVoiceCount; ++v)
                sounding += s.kernel.voice(v).sounding() ? 1 : 0;
            ASSERT_EQ(s.kernel.orderVoices(), sounding) << "block " << blocks;
        }
    };
    auto freeVoices = [&] {
        int free = 0;
        for (int v = 0; v < kVoiceCount; ++v)
            free += s.kernel.voice(v).state() == kVoiceFree ? 1 : 0;
        return free;
    };
    s.render(1);
    for (int n = 0; n < 9; ++n) // more than the polyphony: the oldest are taken
        s.note(0, 40 + 3 * n, 100);
    for (int n = 0; n < 3; ++n)
        s.note(1, 70 + 2 * n, 90);
    renderChecked(30);
    EXPECT_GE(s.kernel.orderVoices(), 8);
    for (int n = 0; n < 9; n += 2)
        s.note(0, 40 + 3 * n, 0);
    renderChecked(40);
    s.note(1, 70, 0);
    renderChecked(1500); // the released voices finish and are freed
    EXPECT_EQ(s.kernel.orderVoices(), kVoiceCount - freeVoices());
    EXPECT_LT(s.kernel.orderVoices(), 8);
    EXPECT_GT(s.kernel.orderVoices(), 0);
    s.kernel.allNotesOff(0);
    s.kernel.allNotesOff(1);
    renderChecked(1500);
    EXPECT_EQ(freeVoices(), kVoiceCount);
    EXPECT_EQ(s.kernel.orderVoices(), 0);
    s.note(0, 60, 100);
    renderChecked(5);
    EXPECT_GT(s.kernel.orderVoices(), 0);
    s.kernel.createParts(); // every voice free again
    EXPECT_EQ(freeVoices(), kVoiceCount);
    EXPECT_EQ(s.kernel.orderVoices(), 0);
}

TEST(PitchWheel, WordFromSevenBitHalves)
{
    const struct {
        int lsb, msb, word;
    } cases[] = {{0, 64, 16384}, {0, 0, 0}, {127, 127, 32766}, {0, 32, 8192}};
    for (const auto& c : cases)
        EXPECT_EQ(VektariQXKernel::pitchWheelWord(c.lsb, c.msb), c.word) << c.lsb << "/" << c.msb;
}

TEST_F(KernelMidi, PitchWheelBendsPartsOneAndTwo)
{
    kernel.handlePitchWheel(0, 64);
    EXPECT_FLOAT_EQ(part(0).pitchBend, 0.0f);
    EXPECT_FLOAT_EQ(part(1).pitchBend, 0.0f);
    kernel.handlePitchWheel(0, 0);
    EXPECT_FLOAT_EQ(part(0).pitchBend, -1.0f);
    EXPECT_FLOAT_EQ(part(1).pitchBend, -1.0f);
    EXPECT_FLOAT_EQ(part(2).pitchBend, 0.0f);
    kernel.setPartPitchBend(1, 0x8000);
    EXPECT_FLOAT_EQ(part(0).pitchBend, 1.0f);
}

TEST_F(KernelMidi, AftertouchOnAnyChannelReachesPlayingParts)
{
    playable(kAssignPoly, 1, 8, false, 0);
    kernel.handleAftertouch(0xD5, 64, 0); // channel 6 passed the processor's filter
    EXPECT_EQ(part(0).aftertouchNote, 255);
    EXPECT_FLOAT_EQ(part(0).aftertouchPressure, 64.0f / 127.0f);
    kernel.handleAftertouch(0xA3, 60, 127);
    EXPECT_EQ(part(0).aftertouchNote, 60);
    EXPECT_FLOAT_EQ(part(0).aftertouchPressure, 1.0f);
    // Part 2 has no graph: untouched.
    EXPECT_EQ(part(1).aftertouchNote, 255);
    EXPECT_FLOAT_EQ(part(1).aftertouchPressure, 0.0f);
}

TEST_F(KernelMidi, VoiceKeyboardReadsThePartsBendAndPressure)
{
    playable(kAssignPoly, 1, 8);
    noteOn(60);
    kernel.handlePitchWheel(0, 96); // +0.5
    auto* k = static_cast<KeyboardModule*>(kernel.voice(0).keyboard());
    ASSERT_NE(k, nullptr);
    EXPECT_FLOAT_EQ(*k->part.bend, 0.5f);
    kernel.handleAftertouch(0xD0, 100, 0);
    EXPECT_EQ(*k->part.aftertouchNote, 255);
    EXPECT_FLOAT_EQ(*k->part.aftertouchPressure, 100.0f / 127.0f);
}

TEST_F(KernelMidi, HoldQueuesNoteOffsAndReleasesThemOldestFirst)
{
    playable(kAssignPoly, 1, 8);
    kernel.setHoldMode(0, 1);
    noteOn(60);
    noteOn(62);
    noteOff(62);
    noteOff(60);
    EXPECT_EQ(sounding(), (std::vector<int>{60, 62}));
    EXPECT_EQ(kernel.heldNoteOffs(0), 2);
    kernel.setHoldMode(0, 0);
    // Nothing happens on the calling thread; the audio thread's next note or
    // render releases the queue.
    EXPECT_EQ(sounding(), (std::vector<int>{60, 62}));
    noteOn(70);
    EXPECT_EQ(kernel.heldNoteOffs(0), 0);
    int released[2];
    ASSERT_EQ(part(0).releasedNotes().notes(released, 2), 2);
    EXPECT_EQ(released[0], 62);
    EXPECT_EQ(released[1], 60);
    EXPECT_EQ(sounding(), std::vector<int>{70});
}

TEST_F(KernelMidi, HoldReleaseArrivesOnTheNextRender)
{
    playable(kAssignPoly, 1, 8);
    kernel.setHoldMode(0, 1);
    noteOn(60);
    noteOff(60);
    kernel.setHoldMode(0, 0);
    render();
    EXPECT_EQ(kernel.heldNoteOffs(0), 0);
    EXPECT_EQ(kernel.voice(0).state(), kVoiceFree); // released, finished and freed
}

TEST_F(KernelMidi, HoldModeTwoReplacesTheHeldNote)
{
    playable(kAssignPoly, 1, 8);
    kernel.setHoldMode(0, 2);
    noteOn(60);
    noteOff(60);
    EXPECT_EQ(sounding(), std::vector<int>{60});
    noteOn(62);
    EXPECT_EQ(sounding(), std::vector<int>{62});
    EXPECT_EQ(voiceNotes(kVoiceReleasing), std::vector<int>{60});
    EXPECT_EQ(kernel.heldNoteOffs(0), 0);
}

TEST_F(KernelMidi, FullHoldRingReleasesItsOldest)
{
    playable(kAssignPoly, 1, 32);
    kernel.setHoldMode(0, 1);
    noteOn(60);
    noteOff(60);
    for (int i = 0; i < 126; ++i)
        noteOff(61);
    EXPECT_EQ(kernel.heldNoteOffs(0), 127);
    EXPECT_EQ(kernel.voice(0).state(), kVoiceOn);
    noteOff(62); // ring full: the oldest (60) goes first
    EXPECT_EQ(kernel.heldNoteOffs(0), 127);
    EXPECT_EQ(kernel.voice(0).state(), kVoiceReleasing);
}

TEST_F(KernelMidi, DispatchNoteUsesThePartsNoteOffKind)
{
    playable(kAssignSoloLow, 1, 1);
    EXPECT_EQ(kernel.dispatchNote(0x90, 60, 100), 0);
    EXPECT_EQ(kernel.dispatchNote(0x90, 64, 100), 0);
    kernel.dispatchNote(0x90, 60, 0); // velocity 0 is a note-off: solo returns to 64
    EXPECT_EQ(kernel.voice(0).note, 64);
    kernel.dispatchNote(0x80, 99, 0); // not held: nothing
    EXPECT_EQ(kernel.voice(0).state(), kVoiceOn);
    kernel.dispatchNote(0xB0, 64, 0); // other statuses are ignored
    EXPECT_EQ(kernel.voice(0).state(), kVoiceOn);
}

} // namespace
} // namespace vk::test

namespace vk::test {
namespace {

// Hold off arrives from another thread while the audio thread plays: the
// queue is only ever touched by the audio thread.
VK_THREAD_TEST_F(KernelMidi, HoldModeFromAnotherThreadWhilePlaying)
{
    const Resources baseline = resources();
    playable(kAssignPoly, 1, 16);
    std::atomic<bool> done{false};
    std::thread pedal([&] {
        for (int i = 0; !done.load(); ++i) {
            kernel.setHoldMode(0, i % 2);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 5000; ++i) {
        noteOn(40 + i % 30);
        noteOff(40 + (i * 7) % 30);
        if (i % 4 == 0)
            render();
    }
    done.store(true);
    pedal.join();
    kernel.setHoldMode(0, 0);
    render();
    EXPECT_EQ(kernel.heldNoteOffs(0), 0);
    kernel.allNotesOff(0);
    kernel.stopParts(0);
    EXPECT_EQ(resources(), baseline);
}

} // namespace
} // namespace vk::test

namespace vk::test {
namespace {

// Notes, voice starts and steals, holds, bends and renders on the audio
// thread take objects from the pools only.
TEST_F(KernelMidi, NoteHandlingAndRenderAllocateNothing)
{
    playable(kAssignPolyReuse, 2, 8, false, 0);
    playable(kAssignSoloLast, 1, 1, true, 1);
    AllocationCounter counter;
    kernel.setHoldMode(0, 1);
    for (int i = 0; i < 300; ++i) {
        noteOn(40 + i % 24, 100, i % 2);
        noteOff(40 + (i * 5) % 24, i % 2);
        kernel.handlePitchWheel(i % 128, (i * 3) % 128);
        kernel.handleAftertouch(0xD0, i % 128, 0);
        if (i == 150)
            kernel.setHoldMode(0, 0);
        render();
    }
    kernel.executeMidiEvent(0xB0, 123, 0);
    kernel.stopParts(0);
    kernel.startParts(0);
    EXPECT_EQ(counter.count(), 0);
}

} // namespace
} // namespace vk::test
