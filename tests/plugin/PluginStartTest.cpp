// Start-up through the built plug-in: a host that renders right after
// opening it, as fast as it can, hears a note in the very first block. The
// first audio block itself starts the kernel (it builds the default patch
// before the block's MIDI), so nothing depends on wall-clock time.
#include "tools/testhost/VstHost.h"
#include "tests/plugin/support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

using namespace vk::host;
using namespace vk::test;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kSeconds = 0.6;
// A new voice's first kernel render is silent, its envelope starts the next
// one from 0, and the output runs continuously behind the kernel's 32-frame
// renders: a note dispatched before the first render gives its first
// non-zero frame at 33, whatever the host's first block size.
constexpr long kFirstOnset = 33;

// The first frame that is not exactly zero, or -1.
long onset(const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return static_cast<long>(i);
    return -1;
}

// Renders `seconds` in blocks: `first` frames, then kBlock frames each. The
// events go with the first block (`deltaFrames` as given). With `paced`, no
// block is processed before its time in real time.
std::vector<float> renderFromStart(Plugin& p, int first, const std::vector<MidiMessage>& events, bool paced = false)
{
    const auto total = static_cast<size_t>(kSeconds * kRate);
    std::vector<float> left(total), right(total);
    const auto start = std::chrono::steady_clock::now();
    size_t at = 0;
    int frames = first;
    if (!events.empty())
        p.sendMidi(events);
    while (at < total) {
        frames = static_cast<int>(std::min<size_t>(static_cast<size_t>(frames), total - at));
        if (paced)
            std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long>(at * 1e6 / kRate)));
        p.process(left.data() + at, right.data() + at, frames);
        at += static_cast<size_t>(frames);
        frames = kBlock;
    }
    return left;
}

void expectPlaysA4(const std::vector<float>& out, const std::string& what)
{
    ASSERT_TRUE(allFinite(out)) << what;
    ASSERT_GT(peak(out), 0.01f) << what << ": the note is silent";
    const auto from = static_cast<size_t>(0.25 * kRate);
    double level = 0.0;
    EXPECT_NEAR(peakBetween(out, kRate, from, out.size(), 330.0, 587.0, &level), 440.0, 4.4) << what;
    EXPECT_GT(level, -20.0) << what;
}

const std::vector<MidiMessage> kA4AtZero = {{0, {0x90, 69, 100}}};

} // namespace

// Rendered as fast as the host can right after start-up: the note at frame 0
// of the very first block sounds from the same frame whatever the first
// block's length, with or without a pause between opening and the first
// block (the idle timer ticks during it), and with blocks paced in real time.
TEST(PluginStart, NoteInTheFirstBlockSounds)
{
    struct Case {
        int first;
        int pauseMs;
        bool paced;
    };
    for (const Case& c : {Case{1, 0, false}, Case{32, 0, false}, Case{33, 0, false}, Case{512, 0, false},
                          Case{4096, 0, false}, Case{512, 100, false}, Case{512, 0, true}}) {
        const std::string what = "first block " + std::to_string(c.first) + ", pause " + std::to_string(c.pauseMs)
                                 + (c.paced ? ", paced" : "");
        auto p = Plugin::load(VK_PLUGIN_PATH);
        ASSERT_NE(p, nullptr);
        p->start(kRate, std::max(kBlock, c.first));
        if (c.pauseMs > 0) // the condition under test: wall-clock time passes before audio
            std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
        const std::vector<float> out = renderFromStart(*p, c.first, kA4AtZero, c.paced);
        EXPECT_EQ(onset(out), kFirstOnset) << what;
        expectPlaysA4(out, what);
    }
}

// An empty first block starts the kernel too; its events lie at or past its
// end and are never played. The next block's note sounds at once.
TEST(PluginStart, EmptyFirstBlock)
{
    auto p = Plugin::load(VK_PLUGIN_PATH);
    ASSERT_NE(p, nullptr);
    p->start(kRate, kBlock);
    p->sendMidi({{0, {0x90, 60, 100}}});
    float l = 0.0f, r = 0.0f;
    float* outputs[2] = {&l, &r};
    float* inputs[2] = {nullptr, nullptr};
    p->effect().processReplacing(&p->effect(), inputs, outputs, 0);
    const std::vector<float> out = renderFromStart(*p, kBlock, kA4AtZero);
    EXPECT_EQ(onset(out), kFirstOnset);
    expectPlaysA4(out, "after an empty block");
}

// A host that processes without ever switching the plug-in on: the events it
// sends before the first process call are not lost.
TEST(PluginStart, ProcessBeforeMainsOn)
{
    auto p = Plugin::load(VK_PLUGIN_PATH);
    ASSERT_NE(p, nullptr);
    p->dispatch(vk::host::vst::op::kOpen);
    p->setSampleRate(kRate);
    p->setBlockSize(kBlock);
    const std::vector<float> out = renderFromStart(*p, kBlock, kA4AtZero);
    EXPECT_EQ(onset(out), kFirstOnset);
    expectPlaysA4(out, "never switched on");
}

// A hostile event list: a null event, SysEx events without bytes and notes
// outside the block. The bad events are dropped before the framework sees
// them; a note before the block plays in its first slice, notes at or past
// its end never play.
TEST(PluginStart, HostileEventListInTheFirstBlock)
{
    namespace vst = vk::host::vst;
    auto note = [](int delta, int key) {
        vst::MidiEvent e{};
        e.type = vst::kMidiType;
        e.byteSize = sizeof e;
        e.deltaFrames = delta;
        e.midiData[0] = static_cast<char>(0x90);
        e.midiData[1] = static_cast<char>(key);
        e.midiData[2] = 100;
        return e;
    };
    auto sysex = [](int size, char* bytes) {
        vst::SysexEvent e{};
        e.type = vst::kSysexType;
        e.byteSize = sizeof e;
        e.dumpBytes = size;
        e.dump = bytes;
        return e;
    };
    std::vector<char> dump(1000, 0x11);
    dump.front() = static_cast<char>(0xF0);
    dump.back() = static_cast<char>(0xF7);
    char one = static_cast<char>(0xF0);
    vst::SysexEvent empty = sysex(0, nullptr), negative = sysex(-4, &one), zeroBytes = sysex(0, &one),
                    large = sysex(1000, dump.data());
    vst::MidiEvent early = note(-5, 69), atEnd = note(kBlock, 57), past = note(kBlock + 100, 81);

    for (bool withEarlyNote : {true, false}) {
        std::vector<void*> events = {nullptr, &empty, &negative, &zeroBytes, &large, &atEnd, &past};
        if (withEarlyNote)
            events.push_back(&early);
        std::vector<uint8_t> list(sizeof(vst::EventsHeader) + events.size() * sizeof(void*));
        const vst::EventsHeader header{static_cast<int32_t>(events.size()), 0};
        std::memcpy(list.data(), &header, sizeof header);
        std::memcpy(list.data() + sizeof header, events.data(), events.size() * sizeof(void*));

        auto p = Plugin::load(VK_PLUGIN_PATH);
        ASSERT_NE(p, nullptr);
        p->start(kRate, kBlock);
        EXPECT_EQ(p->dispatch(vst::op::kProcessEvents, 0, 0, list.data()), 1);
        const std::vector<float> out = renderFromStart(*p, kBlock, {});
        if (withEarlyNote) {
            EXPECT_EQ(onset(out), kFirstOnset);
            expectPlaysA4(out, "hostile list");
        } else {
            EXPECT_EQ(peak(out), 0.0f) << "a note at or past the block's end played";
        }
    }
}

// Host calls with a null list answer 0 and change nothing.
TEST(PluginStart, NullEventListIsRefused)
{
    auto p = Plugin::load(VK_PLUGIN_PATH);
    ASSERT_NE(p, nullptr);
    p->start(kRate, kBlock);
    EXPECT_EQ(p->dispatch(vk::host::vst::op::kProcessEvents, 0, 0, nullptr), 0);
    const std::vector<float> out = renderFromStart(*p, kBlock, kA4AtZero);
    EXPECT_EQ(onset(out), kFirstOnset);
}

// A storm of events in time order, longer than the entry's batches: at one
// frame a held key's note-off comes before its note-on (the note sounds on)
// and another key's note-on before its note-off (that note only releases).
// Every event reaches the kernel in the host's order.
TEST(PluginStart, EventsOfOneFrameKeepTheHostsOrderInAStorm)
{
    std::vector<MidiMessage> events;
    for (int frame = 0; frame < 100; ++frame) {
        for (int i = 0; i < 3; ++i)
            events.push_back({frame, {0x80, 10, 0}}); // a key not held: no effect
        if (frame == 40)
            for (const auto& bytes :
                 {std::array<uint8_t, 3>{0x80, 69, 0}, {0x90, 69, 100}, {0x90, 72, 100}, {0x80, 72, 0}})
                events.push_back({frame, bytes});
    }
    ASSERT_GT(events.size(), 256u);
    auto p = Plugin::load(VK_PLUGIN_PATH);
    ASSERT_NE(p, nullptr);
    p->start(kRate, kBlock);
    p->reserveMidi(events.size());
    const std::vector<float> out = renderFromStart(*p, kBlock, events);
    expectPlaysA4(out, "storm");
    const auto from = static_cast<size_t>(0.25 * kRate);
    double a4 = 0.0, c5 = 0.0;
    peakBetween(out, kRate, from, out.size(), 430.0, 450.0, &a4);
    peakBetween(out, kRate, from, out.size(), 513.0, 533.0, &c5);
    EXPECT_GT(a4 - c5, 30.0) << "the note-on and note-off of one frame were swapped";
}
