// Block processing with a stub kernel that renders a running frame counter
// and logs what block processing hands it.
#include "plugin/VektariAudioFilter.h"
#include "tests/plugin/support/JuceTestEnvironment.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace vk::plugin;

namespace {

class StubKernel final : public KernelPort {
public:
    void markAudioRan() override { ++audioRanCalls; }
    void endAudioBlock() override
    {
        ++blockEnds;
        rendersAtLastEnd = renders;
    }
    void render(float* const* channels) override
    {
        for (int i = 0; i < 32; ++i) {
            channels[0][i] = static_cast<float>(frame);
            channels[1][i] = -static_cast<float>(frame);
            ++frame;
        }
        ++renders;
        log.push_back("render");
        if (clock != nullptr)
            clock->now += ticksPerRender;
    }
    void startTransport() override { log.push_back("start"); }
    void stopTransport() override { log.push_back("stop"); }
    void setTempo(float bpm) override { tempo = bpm; }
    void handleMidiNote(int s, int d1, int d2) override
    {
        frameAtLastNote = frame;
        log.push_back("note " + hex(s) + " " + std::to_string(d1) + " " + std::to_string(d2));
    }
    void handleAftertouch(int s, int d1, int d2) override
    {
        log.push_back("pressure " + hex(s) + " " + std::to_string(d1) + " " + std::to_string(d2));
    }
    void handlePitchWheel(int lsb, int msb) override
    {
        log.push_back("bend " + std::to_string(lsb) + " " + std::to_string(msb));
    }
    void executeCommands(const uint16_t* words, int count) override
    {
        log.push_back("cmd " + hex(words[0]) + " " + std::to_string(words[1]) + " x" + std::to_string(count));
    }

    static std::string hex(int v)
    {
        char b[16];
        std::snprintf(b, sizeof b, "%X", v);
        return b;
    }

    int64_t frame = 0;
    int64_t frameAtLastNote = -1; // the first kernel frame rendered after the last note
    int renders = 0;
    int audioRanCalls = 0;
    int blockEnds = 0;
    int rendersAtLastEnd = -1;
    float tempo = 0.0f;
    std::vector<std::string> log;
    vk::platform::FakeHighResClock* clock = nullptr;
    int64_t ticksPerRender = 0;
};

class FakePlayHead final : public juce::AudioPlayHead {
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!present)
            return {};
        PositionInfo info;
        info.setIsPlaying(playing);
        if (hasBpm)
            info.setBpm(bpm);
        info.setTimeInSamples(samples);
        return info;
    }
    bool present = true;
    bool playing = false;
    bool hasBpm = true;
    double bpm = 120.0;
    int64_t samples = 0;
};

class RecordingHandOff final : public ControllerHandOff {
public:
    void controllerReceived(int type, int number, float value) override { received.push_back({type, number, value}); }
    struct Entry {
        int type, number;
        float value;
    };
    std::vector<Entry> received;
};

// The processor with its editor record open to the tests.
class ShowingFilter final : public VektariAudioFilter {
public:
    using MorvaneAudioFilter::forgetShownEditor;
    using MorvaneAudioFilter::rememberShownEditor;
};

class BlockProcessing : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    void fresh()
    {
        filter.reset();
        stub = StubKernel();
        filter = std::make_unique<ShowingFilter>();
        ASSERT_TRUE(filter->initialise());
        filter->setRateAndBufferSizeDetails(48000.0, 512);
        filter->prepareToPlay(48000.0, 512);
        filter->setKernelPort(&stub);
        filter->getMidiManager().setClock(&msClock);
        filter->getMidiManager().setControllerHandOff(&handOff);
        msClock.now = 1000;
    }
    void TearDown() override { filter.reset(); }

    // Processes one block; answers channel 0.
    std::vector<float> process(int frames, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer(2, frames);
        buffer.clear();
        filter->processBlock(buffer, midi);
        std::vector<float> left(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            left[static_cast<size_t>(i)] = buffer.getSample(0, i);
            EXPECT_EQ(buffer.getSample(1, i), -buffer.getSample(0, i));
        }
        return left;
    }

    static juce::MidiBuffer midiAt(std::initializer_list<std::pair<int, juce::MidiMessage>> events)
    {
        juce::MidiBuffer b;
        for (const auto& [pos, m] : events)
            b.addEvent(m, pos);
        return b;
    }

    StubKernel stub;
    vk::platform::FakeMillisecondClock msClock;
    RecordingHandOff handOff;
    std::unique_ptr<ShowingFilter> filter;
};

std::vector<float> counting(float from, size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = from + static_cast<float>(i);
    return v;
}

} // namespace

TEST_F(BlockProcessing, CarryOverAcrossBlocks)
{
    EXPECT_EQ(process(45), counting(0, 45));
    EXPECT_EQ(stub.renders, 2);
    EXPECT_EQ(process(19), counting(45, 19)); // from the staging only
    EXPECT_EQ(stub.renders, 2);
    EXPECT_EQ(process(1), counting(64, 1));
    EXPECT_EQ(stub.renders, 3);
    EXPECT_EQ(stub.audioRanCalls, 3);
    // Each block also ends, after its last render.
    EXPECT_EQ(stub.blockEnds, 3);
    EXPECT_EQ(stub.rendersAtLastEnd, 3);
}

TEST_F(BlockProcessing, AnyBlockSizeGivesAGapFreeStream)
{
    for (int size : {1, 31, 32, 33, 512, 4096}) {
        fresh();
        std::vector<float> all;
        while (all.size() < 9000) {
            const auto out = process(size);
            all.insert(all.end(), out.begin(), out.end());
        }
        ASSERT_EQ(all, counting(0, all.size())) << "block size " << size;
        EXPECT_EQ(stub.renders, static_cast<int>((all.size() + 31) / 32)) << size;
    }
}

TEST_F(BlockProcessing, EventsAreDispatchedBeforeTheSliceThatHoldsThem)
{
    process(64, midiAt({{40, juce::MidiMessage::noteOn(1, 60, (juce::uint8)100)},
                        {64, juce::MidiMessage::noteOn(1, 61, (juce::uint8)100)},
                        {0, juce::MidiMessage::noteOff(1, 59, (juce::uint8)0)},
                        {31, juce::MidiMessage::pitchWheel(1, 0x2000)},
                        {32, juce::MidiMessage::channelPressureChange(1, 77)}}));
    const std::vector<std::string> expected
        = {"note 80 59 0", "bend 0 64", "render", "pressure D0 77 0", "note 90 60 100", "render"};
    EXPECT_EQ(stub.log, expected); // the event at the block's end is never played
    stub.log.clear();
    process(64);
    EXPECT_EQ(stub.log, (std::vector<std::string>{"render", "render"}));
}

TEST_F(BlockProcessing, ShortLastSliceDispatchesItsEvents)
{
    process(10); // one render, 22 frames staged
    stub.log.clear();
    process(40, midiAt({{39, juce::MidiMessage::noteOn(1, 60, (juce::uint8)1)},
                        {5, juce::MidiMessage::noteOn(1, 62, (juce::uint8)1)}}));
    // Slice 0 (frames 0-31) takes 22 staged frames then renders; slice 1
    // (32-39) is the short one.
    EXPECT_EQ(stub.log, (std::vector<std::string>{"note 90 62 1", "render", "note 90 60 1"}));
}

TEST_F(BlockProcessing, ControllersGoToTheKernelOrOnToMidiLearn)
{
    process(32, midiAt({{0, juce::MidiMessage::controllerEvent(7, 123, 0)},
                        {1, juce::MidiMessage::controllerEvent(1, 99, 1)},
                        {2, juce::MidiMessage::controllerEvent(1, 98, 5)},
                        {3, juce::MidiMessage::controllerEvent(1, 6, 100)},
                        {4, juce::MidiMessage::controllerEvent(1, 74, 127)},
                        {5, juce::MidiMessage::programChange(1, 3)},
                        {6, juce::MidiMessage::midiStart()},
                        {7, juce::MidiMessage::midiStop()}}));
    // All notes off: the MIDI command of each of the four parts, executed at
    // once whatever the message's channel.
    const std::vector<std::string> expected
        = {"cmd B012 123 x2", "cmd B112 123 x2", "cmd B212 123 x2", "cmd B312 123 x2", "start", "stop", "render"};
    EXPECT_EQ(stub.log, expected);
    ASSERT_EQ(handOff.received.size(), 2u);
    EXPECT_EQ(handOff.received[0].type, 2); // NRPN 1/5 = 133, i.e. controller 261
    EXPECT_EQ(handOff.received[0].number, 133);
    EXPECT_FLOAT_EQ(handOff.received[0].value, 100.0f / 127.0f);
    EXPECT_EQ(handOff.received[1].type, 1);
    EXPECT_EQ(handOff.received[1].number, 74);
    EXPECT_FLOAT_EQ(handOff.received[1].value, 1.0f);
}

TEST_F(BlockProcessing, TransportEdgesComeFromThePlayingStateOnly)
{
    FakePlayHead head;
    filter->setPlayHead(&head);
    auto run = [&](bool present, bool playing) {
        head.present = present;
        head.playing = playing;
        head.samples += 512; // the record changes every block
        stub.log.clear();
        process(32);
        std::string edges;
        for (const auto& e : stub.log)
            if (e != "render")
                edges += e + ";";
        return edges;
    };
    EXPECT_EQ(run(true, false), "");
    EXPECT_EQ(run(true, true), "start;");
    EXPECT_EQ(run(true, true), "");
    EXPECT_EQ(run(true, true), "");
    EXPECT_EQ(run(true, false), "stop;");
    EXPECT_EQ(run(true, false), "");
    EXPECT_EQ(run(true, true), "start;");
    EXPECT_EQ(run(false, false), ""); // the play head goes away: no stop
    EXPECT_EQ(run(true, true), "start;");
}

TEST_F(BlockProcessing, TempoFromThePlayHeadOrDefault)
{
    process(32);
    EXPECT_EQ(stub.tempo, 120.0f); // no play head
    FakePlayHead head;
    filter->setPlayHead(&head);
    head.bpm = 133.5;
    process(32);
    EXPECT_EQ(stub.tempo, 133.5f);
    for (double bad : {0.0, -10.0, std::nan(""), HUGE_VAL}) {
        head.bpm = bad;
        process(32);
        EXPECT_EQ(stub.tempo, 133.5f) << bad; // unusable tempi are ignored
    }
    head.present = false;
    process(32);
    EXPECT_EQ(stub.tempo, 120.0f);
}

TEST_F(BlockProcessing, MidiClockSetsTheTempoWithoutTimeInfo)
{
    // 97.6 BPM: 24 ticks per beat, one tick per block, each block processed
    // at its tick's time. The block reads the clock tempo before it takes its
    // own MIDI, so the tempo measured at the 96th tick reaches the kernel in
    // the next block.
    const double tickMs = 60000.0 / 97.6 / 24.0;
    for (int tick = 1; tick <= 100; ++tick) {
        msClock.now = 1000 + static_cast<int64_t>(std::llround(tick * tickMs));
        process(32, midiAt({{3, juce::MidiMessage::midiClock()}}));
        EXPECT_EQ(filter->getMidiManager().getMidiClockTempo() > 0.0, tick >= 96) << "tick " << tick;
        EXPECT_EQ(stub.tempo, tick <= 96 ? 120.0f : 98.0f) << "tick " << tick;
    }
    EXPECT_EQ(std::count(stub.log.begin(), stub.log.end(), "render"), 100); // clock ticks are not dispatched
}

// An editor that only marks itself shown (the load meter lives in the editor).
class BareEditor final : public juce::AudioProcessorEditor {
public:
    explicit BareEditor(juce::AudioProcessor& p)
        : juce::AudioProcessorEditor(p)
    {}
    void paint(juce::Graphics&) override {}
};

TEST_F(BlockProcessing, CpuLoadIsASmoothedFractionWhileAnEditorIsShown)
{
    // 32 frames at 32 kHz last 1 ms; each render takes exactly that long.
    vk::platform::FakeHighResClock clock;
    clock.frequency = 1'000'000'000;
    stub.clock = &clock;
    stub.ticksPerRender = 1'000'000;
    filter->setLoadClock(&clock);
    filter->setRateAndBufferSizeDetails(32000.0, 32);
    process(32); // nobody shows the load: it is not measured
    EXPECT_EQ(filter->getCpuLoad(), 0);
    BareEditor editor(*filter);
    filter->rememberShownEditor(&editor);
    for (int expected : {20, 36, 48}) {
        process(32);
        EXPECT_EQ(filter->getCpuLoad(), expected);
    }
    process(0); // an empty block lasts nothing: the figure stays
    EXPECT_EQ(filter->getCpuLoad(), 48);
    filter->setRateAndBufferSizeDetails(0.0, 32); // no rate yet: likewise
    process(32);
    EXPECT_EQ(filter->getCpuLoad(), 48);
    filter->setRateAndBufferSizeDetails(32000.0, 32);
    filter->forgetShownEditor(&editor); // the editor goes: the figure stays
    process(32);
    EXPECT_EQ(filter->getCpuLoad(), 48);
    filter->rememberShownEditor(&editor);
    process(32);
    EXPECT_EQ(filter->getCpuLoad(), 58);
    filter->forgetShownEditor(&editor);
}

// An event is heard from the first kernel frame rendered after its dispatch;
// since the output is the kernel's stream without gaps, that is also the
// output frame where it takes effect: the slice start rounded up to the
// render grid.
TEST_F(BlockProcessing, EventTakesEffectAtTheNextRender)
{
    for (int block : {1, 31, 33, 45, 100, 512}) {
        fresh();
        const long noteFrame = 7L * block + block * 2 / 3;
        for (long start = 0; start <= noteFrame; start += block) {
            juce::MidiBuffer midi;
            if (noteFrame < start + block)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), static_cast<int>(noteFrame - start));
            process(block, midi);
        }
        const long blockStart = noteFrame / block * block;
        const long sliceStart = blockStart + (noteFrame - blockStart) / 32 * 32;
        EXPECT_EQ(stub.frameAtLastNote, (sliceStart + 31) / 32 * 32) << "block " << block;
    }
}
