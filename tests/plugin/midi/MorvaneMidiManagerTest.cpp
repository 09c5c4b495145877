// The MIDI manager's audio-thread half and its display delivery.
#include "plugin/midi/MorvaneMidiManager.h"
#include "tests/plugin/support/JuceTestEnvironment.h"

#include "platform/Clock.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vk::plugin;

namespace {

struct Listener final : MorvaneMidiManagerListener {
    void midiActivity() override { ++activity; }
    void keyStateChanged(int note, int down) override { keys.emplace_back(note, down); }
    void pitchBendChanged(float v) override { bends.push_back(v); }
    int activity = 0;
    std::vector<std::pair<int, int>> keys;
    std::vector<float> bends;
};

struct Event {
    int pos;
    std::vector<int> bytes;
    // Lets EXPECT_EQ compare whole vectors of events, position and bytes together.
    bool operator==(const Event&) const = default;
};

// Works for both BlockEventList and juce::MidiBuffer, since the events of both offer
// samplePosition, data and numBytes. The bytes are copied, so a result stays valid after the
// container is refilled.
template <typename Events> std::vector<Event> eventsOf(const Events& b)
{
    std::vector<Event> out;
    for (const auto m : b)
        out.push_back({m.samplePosition, std::vector<int>(m.data, m.data + m.numBytes)});
    return out;
}

class MidiManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.setClock(&clock);
        manager.addListener(&listener);
        clock.now = 5000;
    }
    // The listener is declared after the manager and so is destroyed before it; it has to be
    // unregistered while both still exist.
    void TearDown() override { manager.removeListener(&listener); }

    // Plays one block through the manager and returns a copy of what it kept. Display events stay
    // queued until a test calls deliverDisplayEvents() or the timer runs.
    std::vector<Event> run(std::initializer_list<std::pair<int, juce::MidiMessage>> events)
    {
        juce::MidiBuffer b;
        for (const auto& [pos, m] : events)
            b.addEvent(m, pos);
        manager.preprocessMidi(b);
        return eventsOf(manager.blockEvents());
    }

    vk::platform::FakeMillisecondClock clock;
    MorvaneMidiManager manager;
    Listener listener;
};

} // namespace

TEST_F(MidiManager, KeepsWhatTheKernelUnderstands)
{
    const auto kept = run({{0, juce::MidiMessage::noteOn(2, 60, (juce::uint8)90)},
                           {1, juce::MidiMessage::programChange(1, 5)},
                           {2, juce::MidiMessage::pitchWheel(1, 100)},
                           {3, juce::MidiMessage::aftertouchChange(1, 60, 30)},
                           {4, juce::MidiMessage::channelPressureChange(1, 31)},
                           {5, juce::MidiMessage::controllerEvent(1, 7, 64)},
                           {6, juce::MidiMessage::midiStart()},
                           {7, juce::MidiMessage::midiContinue()},
                           {8, juce::MidiMessage::midiStop()},
                           {9, juce::MidiMessage::midiClock()},
                           {10, juce::MidiMessage::songPositionPointer(4)}});
    // The low four bits of a channel message's status byte are the channel minus one, so channel 2
    // gives 0x91. Program change, continue, clock and song position are dropped; start and stop
    // stay as single bytes.
    const std::vector<Event> expected = {{0, {0x91, 60, 90}}, {2, {0xE0, 100, 0}}, {3, {0xA0, 60, 30}}, {4, {0xD0, 31}},
                                         {5, {0xB0, 7, 64}},  {6, {0xFA}},         {8, {0xFC}}};
    EXPECT_EQ(kept, expected);
}

TEST_F(MidiManager, ChannelFilter)
{
    manager.setMidiChannel(5);
    const auto kept = run({{0, juce::MidiMessage::noteOn(5, 60, (juce::uint8)90)},
                           {1, juce::MidiMessage::noteOn(6, 61, (juce::uint8)90)},
                           {2, juce::MidiMessage::midiStart()},
                           {3, juce::MidiMessage::midiStop()},
                           {4, juce::MidiMessage::midiClock()}});
    // With a channel set, start and stop are dropped too, although they carry no channel; setting
    // 0 below lets both the channel 6 note and the start through.
    EXPECT_EQ(kept, (std::vector<Event>{{0, {0x94, 60, 90}}}));
    manager.setMidiChannel(0);
    const auto all = run({{0, juce::MidiMessage::noteOn(6, 61, (juce::uint8)90)}, {2, juce::MidiMessage::midiStart()}});
    EXPECT_EQ(all.size(), 2u);
}

TEST_F(MidiManager, KeyboardNotesComeFirstOnChannelOneWhateverTheFilter)
{
    manager.setMidiChannel(5);
    manager.postKeyboardNote(64, true);
    manager.postKeyboardNote(64, false);
    const auto kept = run({{0, juce::MidiMessage::noteOn(9, 61, (juce::uint8)90)}});
    // Keyboard notes sit at position 0 with velocity 64, for the release as well. The host's note
    // on channel 9 is filtered out.
    EXPECT_EQ(kept, (std::vector<Event>{{0, {0x90, 64, 64}}, {0, {0x80, 64, 64}}}));
    manager.deliverDisplayEvents();
    EXPECT_EQ(listener.keys, (std::vector<std::pair<int, int>>{{64, 1}, {64, 0}}));
    EXPECT_EQ(listener.activity, 0); // keyboard notes are not host activity
}

TEST_F(MidiManager, EventsKeepTimeOrderWhenTheHostSendsOneEarly)
{
    manager.postKeyboardNote(64, true);
    const auto kept = run({{5, juce::MidiMessage::noteOn(1, 61, (juce::uint8)90)},
                           {0, juce::MidiMessage::noteOff(1, 62)},
                           {-3, juce::MidiMessage::noteOn(1, 63, (juce::uint8)90)},
                           {5, juce::MidiMessage::controllerEvent(1, 7, 1)}});
    // The event at -3 has to move ahead of the keyboard note, which is at 0. Events at equal
    // positions keep their order of arrival: the keyboard note precedes the host's note off at 0,
    // and the note at 5 precedes the controller at 5.
    EXPECT_EQ(kept, (std::vector<Event>{{-3, {0x90, 63, 90}},
                                        {0, {0x90, 64, 64}},
                                        {0, {0x80, 62, 0}},
                                        {5, {0x90, 61, 90}},
                                        {5, {0xB0, 7, 1}}}));
}

// The list against juce::MidiBuffer, the container it stands in for: the
// same events in the same order, in a block of more events than its room,
// mostly in time order with some early ones and some of several bytes.
TEST(BlockEventList, OrdersEventsAsAMidiBufferDoes)
{
    BlockEventList list(16);
    juce::MidiBuffer reference;
    uint32_t seed = 7;
    const auto next = [&seed](uint32_t range) {
        // A fixed seed gives the same sequence on every run, and unsigned overflow simply wraps.
        // The low eight bits are discarded because they are the least random in this kind of
        // generator.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    int position = 0;
    for (int i = 0; i < 300; ++i) {
        position += static_cast<int>(next(3));
        // About one event in ten lands up to 39 samples early, while position itself does not go
        // back. Near the start this gives negative positions too: 10 - 30 = -20.
        const int at = next(10) == 0 ? position - static_cast<int>(next(40)) : position;
        // Many events share a position, so the varying bytes are what reveals a wrong order among
        // them.
        const juce::uint8 bytes[3] = {static_cast<juce::uint8>(0x90 + next(16)), static_cast<juce::uint8>(i % 128),
                                      static_cast<juce::uint8>(1 + next(127))};
        list.add(bytes, 3, at);
        reference.addEvent(bytes, 3, at);
    }
    EXPECT_EQ(list.getNumEvents(), 300);
    EXPECT_EQ(eventsOf(list), eventsOf(reference));

    // An event is cut to its first three bytes, so the five-byte one is kept as 0xB0, 1, 2. A null
    // pointer or a length of zero adds nothing.
    const juce::uint8 start = 0xFA, longer[5] = {0xB0, 1, 2, 3, 4};
    list.clear();
    list.add(&start, 1, 4);
    list.add(longer, 5, 4);
    list.add(nullptr, 3, 4);
    list.add(&start, 0, 4);
    EXPECT_EQ(eventsOf(list), (std::vector<Event>{{4, {0xFA}}, {4, {0xB0, 1, 2}}}));
}

TEST_F(MidiManager, KeyboardQueueHoldsFifty)
{
    for (int i = 0; i < 60; ++i)
        manager.postKeyboardNote(i, true);
    // The block has no host events, so its size counts just the keyboard notes: 50 of the 60
    // posted.
    EXPECT_EQ(run({}).size(), 50u);
}

TEST_F(MidiManager, DisplayEventsReachTheListeners)
{
    run({{0, juce::MidiMessage::noteOn(1, 60, (juce::uint8)90)},
         {1, juce::MidiMessage::noteOn(1, 60, (juce::uint8)0)},
         {2, juce::MidiMessage::pitchWheel(1, 64 * 128)},
         {3, juce::MidiMessage::controllerEvent(3, 123, 0)}});
    manager.deliverDisplayEvents();
    // A note on with velocity 0 counts as a release. Controller 123, all notes off, is reported as
    // note -1 with down 0.
    EXPECT_EQ(listener.keys, (std::vector<std::pair<int, int>>{{60, 1}, {60, 0}, {-1, 0}}));
    // 64 * 128 = 8192 is the centre of the 14-bit wheel range and arrives as 0.5.
    EXPECT_EQ(listener.bends, std::vector<float>{0.5f});
    // Activity is reported once for the block, not once per event.
    EXPECT_EQ(listener.activity, 1);

    // Assigning over the object clears its records but keeps its address, so it stays registered
    // with the manager.
    listener = Listener();
    run({{0, juce::MidiMessage::programChange(1, 5)}}); // nothing kept: no activity
    manager.deliverDisplayEvents();
    EXPECT_EQ(listener.activity, 0);
}

TEST_F(MidiManager, DisplayQueueDropsThe501stEvent)
{
    juce::MidiBuffer b;
    for (int i = 0; i < 600; ++i)
        b.addEvent(juce::MidiMessage::noteOn(1, i % 128, (juce::uint8)100), i);
    manager.preprocessMidi(b);
    EXPECT_EQ(manager.blockEvents().getNumEvents(), 600); // the notes themselves all play
    manager.deliverDisplayEvents();
    // The queue keeps the oldest 500 events and drops the later ones; playback of the block does
    // not depend on it.
    EXPECT_EQ(listener.keys.size(), 500u);
    EXPECT_EQ(listener.activity, 0); // the activity event found the queue full
}

VK_THREAD_TEST_F(MidiManager, TimerDeliversOnTheMessageThread)
{
    run({{0, juce::MidiMessage::noteOn(1, 60, (juce::uint8)90)}});
    // Runs the message loop in 20 ms slices, for about a second at most, and stops at the first
    // activity. Nothing here calls deliverDisplayEvents(), so only the timer can have delivered
    // it.
    for (int waited = 0; waited < 1000 && listener.activity == 0; waited += 20)
        vk::test::runMessageLoop(20);
    EXPECT_EQ(listener.activity, 1);
}

TEST_F(MidiManager, TheTimerRunsWhileThereAreListenersAndTheFirstHearsOnlyWhatComesAfterIt)
{
    EXPECT_TRUE(manager.isTimerRunning());
    manager.removeListener(&listener);
    EXPECT_FALSE(manager.isTimerRunning()) << "nobody to deliver to";
    run({{0, juce::MidiMessage::noteOn(1, 60, (juce::uint8)90)}});
    Listener late;
    manager.addListener(&late);
    // Registered again so that one listener remains once late is gone, which the last check needs.
    manager.addListener(&listener);
    EXPECT_TRUE(manager.isTimerRunning());
    manager.deliverDisplayEvents();
    EXPECT_TRUE(late.keys.empty()) << "queued while nobody listened";
    run({{0, juce::MidiMessage::noteOn(1, 62, (juce::uint8)90)}});
    manager.deliverDisplayEvents();
    EXPECT_EQ(late.keys, (std::vector<std::pair<int, int>>{{62, 1}}));
    // late is a local variable and must be unregistered before it goes out of scope.
    manager.removeListener(&late);
    EXPECT_TRUE(manager.isTimerRunning()) << "one listener left";
}

TEST_F(MidiManager, ClockTempoFromTheFourthBeat)
{
    // 120 BPM: a tick every 20.833 ms, four ticks per block.
    for (int tick = 1; tick <= 120; tick += 4) {
        // MIDI clock sends 24 ticks per beat, so at 120 BPM a tick lasts 500 / 24 = 62.5 / 3 ms.
        // Ticks 24, 48, 72 and 96 fall in the blocks starting at 21, 45, 69 and 93, whose rounded
        // times are 438, 938, 1438 and 1938 ms after 5000: exactly 500 ms apart.
        clock.now = 5000 + std::llround(tick * 62.5 / 3.0);
        juce::MidiBuffer b;
        for (int i = 0; i < 4; ++i)
            b.addEvent(juce::MidiMessage::midiClock(), i * 10);
        manager.preprocessMidi(b);
        // The tempo stays 0 until the block holding tick 96, the end of the fourth beat (4 * 24).
        if (tick + 3 < 96)
            EXPECT_EQ(manager.getMidiClockTempo(), 0.0) << tick;
        else
            EXPECT_NEAR(manager.getMidiClockTempo(), 120.0, 0.2) << tick;
    }
}

TEST_F(MidiManager, ClockBurstInOneMillisecondKeepsTheTempo)
{
    juce::MidiBuffer b;
    // Five beats are more than the four that otherwise produce a tempo, but the clock stands
    // still, so the time between beats is 0. The tempo must stay at its initial 0 instead of
    // becoming infinite or NaN from a division by that time.
    for (int i = 0; i < 24 * 5; ++i)
        b.addEvent(juce::MidiMessage::midiClock(), 0);
    manager.preprocessMidi(b); // every beat at the same millisecond
    EXPECT_EQ(manager.getMidiClockTempo(), 0.0);
    EXPECT_TRUE(std::isfinite(manager.getMidiClockTempo()));
}
