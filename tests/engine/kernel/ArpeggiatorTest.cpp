// The arpeggiator: its clock record, key list, step clock and orders on their
// own, then through the kernel's note handling and render.
#include "tests/support/PartFixture.h"
#include "engine/core/DisplayUnits.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/kernel/Arpeggiator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace vk::test {
namespace {

// Command words of a block-40 write: cmd[2 + k] is block word k.
std::vector<uint16_t> arpCommand(const std::map<int, int>& words)
{
    // Block word k lands at index 2 + k, so keys from 0 to 14 fit the 17 elements; word 14 goes to
    // index 16, the last. The two command words in front stay zero, and entries in the map
    // overwrite the header words set here too.
    std::vector<uint16_t> c(2 + 15, 0);
    c[2] = 0x0102;
    c[3] = 0x3D00;
    c[4] = 15;
    c[5] = 8;
    for (auto [k, v] : words)
        c[static_cast<size_t>(2 + k)] = static_cast<uint16_t>(v);
    return c;
}

int imageNote(uint32_t image)
{
    // The upper half of an image packs velocity over note: velocity 100 and note 60 give 0x643C in
    // bits 16 to 31.
    return static_cast<int>((image >> 16) & 0xFF);
}
int imageVelocity(uint32_t image)
{
    return static_cast<int>(image >> 24);
}

// Drives the arpeggiator without a kernel, one tick per block. The state keeps the address of ctx
// and reads it later, as the tempo change in the clock test relies on, so an Arp must stay where
// it was built.
struct Arp {
    EngineContext ctx;
    ArpeggiatorState a;

    explicit Arp(const std::map<int, int>& words = {})
    {
        // A fixed seed makes the random mode repeatable from one run, and from one Arp, to the
        // next.
        ctx.seedFixed = true;
        ctx.seed = 5;
        // The context goes in before the settings, and the reset comes last so that each test
        // starts from the applied words with no step taken.
        a.setContext(&ctx);
        apply(words);
        a.reset();
    }
    void apply(const std::map<int, int>& words)
    {
        // Unless a test overrides them, part 0 is routed (word 7) and the rate is at its top:
        // 0x4000 / 16384 = 1.0, or 1225 BPM. At 44100 Hz that is a step every 2160 samples, 67.5
        // blocks, which keeps the loops short.
        std::map<int, int> w{{7, 1}, {13, 0x4000}};
        for (auto [k, v] : words)
            w[k] = v;
        const auto c = arpCommand(w);
        a.apply(15, c.data());
    }
    void press(std::initializer_list<int> keys, int velocity = 100)
    {
        // The second argument is the command half of a MIDI status byte: 9 presses a key and 8
        // releases it.
        for (int k : keys)
            a.updateKeys(0, 9, k, velocity);
    }
    void release(int key) { a.updateKeys(0, 8, key, 0); }
    // Ticks until `n` note-ons (or `maxBlocks` blocks); answers the notes.
    std::vector<int> play(int n, int maxBlocks = 100000)
    {
        // Counts note-ons, not ticks. Note-offs are dropped, and the answer is shorter than n when
        // the blocks run out, so a stalled arpeggiator fails a comparison instead of hanging the
        // test.
        std::vector<int> notes;
        for (int b = 0; b < maxBlocks && static_cast<int>(notes.size()) < n; ++b) {
            uint32_t off = 0, on = 0;
            a.tick(&off, &on);
            if (on != 0)
                notes.push_back(imageNote(on));
        }
        return notes;
    }
};

TEST(ArpeggiatorClock, RateCurveAndStepLengths)
{
    // Inputs below 0 are held at the bottom of the curve, and NaN lands there too, so a bad
    // setting still gives a usable rate.
    EXPECT_EQ(ArpeggiatorState::rateOf(-0.1f), 37.5f);
    EXPECT_EQ(ArpeggiatorState::rateOf(0.0f), 37.5f);
    EXPECT_EQ(ArpeggiatorState::rateOf(0.5f), 171.0f);
    EXPECT_EQ(ArpeggiatorState::rateOf(1.0f), 1225.0f);
    EXPECT_EQ(ArpeggiatorState::rateOf(std::nanf("")), 37.5f);
    EXPECT_NEAR(ArpeggiatorState::rateOf(0x2CCC / 16384.0f), 418.14f, 0.01f);

    Arp free(std::map<int, int>{{13, 0x2000}});
    // 0x2000 is 0.5, so 171 BPM: 60 * 44100 / 171 = 15473.68, cut to whole samples.
    EXPECT_EQ(free.a.stepLength(), 15473.0);
    Arp synced({{13, 0x2000}, {14, 1}});
    EXPECT_EQ(synced.a.clock().division, 2.0f);
    // With sync on, the rate word picks a division of the beat instead. A beat at 120 BPM is 22050
    // samples, and two steps per beat make 11025.
    EXPECT_EQ(synced.a.stepLength(), 11025.0);
    Arp slow({{13, 0x0100}, {14, 1}}); // one step per 8 beats
    // A negative division counts beats per step instead of steps per beat: 8 * 22050 = 176400.
    EXPECT_EQ(slow.a.clock().division, -8.0f);
    EXPECT_EQ(slow.a.stepLength(), 176400.0);
    synced.ctx.tempo = 0.0f; // never steps, and no undefined conversion
    EXPECT_GT(synced.a.stepLength(), 1e9);
}

TEST(ArpeggiatorClock, StepsComeOnAverageOneStepLengthApart)
{
    for (auto [words, length] : {std::pair{std::map<int, int>{{13, 0x2000}}, 15473},
                                 std::pair{std::map<int, int>{{13, 0x2000}, {14, 1}}, 11025}}) {
        Arp f(words);
        f.press({60});
        std::vector<int> onsets;
        // 20000 blocks are 640000 samples, about 41 steps of the longer length, enough to average
        // out the rounding to blocks.
        for (int b = 0; b < 20000; ++b) {
            uint32_t off = 0, on = 0;
            f.a.tick(&off, &on);
            if (on != 0)
                onsets.push_back(b * 32);
        }
        ASSERT_GE(onsets.size(), 20u);
        EXPECT_EQ(onsets[0], 0); // the first key plays at the next tick
        const double mean = static_cast<double>(onsets.back() - onsets.front()) / (onsets.size() - 1);
        // Each onset is known to one block of 32 samples, so the first and last together can shift
        // the mean by that much divided by the number of intervals. The extra 0.5 allows for
        // rounding of the step length itself.
        EXPECT_NEAR(mean, length, 32.0 / (onsets.size() - 1) + 0.5);
    }
}

TEST(ArpeggiatorOrders, EachModePlaysItsSequence)
{
    struct Row {
        int mode, range;
        std::vector<int> keys;
        std::vector<int> expected;
    };
    // Keys play in the order they were pressed, not by pitch, as the first row shows. A range of 1
    // adds the same keys an octave up: 60, 64 becomes 60, 64, 72, 76. Up-down turns round without
    // repeating its end notes. Most rows run past the end of the sequence to show how it wraps.
    const Row rows[] = {
        {kArpUp, 0, {67, 60, 64}, {67, 60, 64, 67, 60}},
        {kArpUp, 1, {60, 64}, {60, 64, 72, 76, 60}},
        {kArpDown, 1, {60, 64, 67}, {79, 76, 72, 67, 64, 60, 79}},
        {kArpUpDown, 1, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64}},
        {kArpUpDown, 0, {60}, {60, 60, 60}},
        {kArpUpDown, 1, {60}, {60, 72, 60, 72}},
        {kArpUpDown, 0, {60, 64}, {60, 64, 60, 64}},
        {kArpUp, -1, {60, 64}, {60, 64, 60, 64}}, // a range below 0 counts as 0
        {7, 1, {60, 64}, {60, 64, 72, 76}}, // modes outside 0-3 play up
        {-2, 0, {60, 64}, {60, 64, 60}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "mode " << r.mode << " range " << r.range);
        // All keys are in before the first tick, so the sequence starts with the full list.
        Arp f({{10, r.mode}, {11, r.range}});
        for (int k : r.keys)
            f.press({k});
        EXPECT_EQ(f.play(static_cast<int>(r.expected.size())), r.expected);
    }
}

TEST(ArpeggiatorOrders, RandomPositionsAndOctavesStayInRange)
{
    // Range 2 means the keys as played plus two octaves above: 4 keys in 3 octaves make 12
    // different notes, the highest 65 + 24 = 89.
    Arp f({{10, kArpRandom}, {11, 2}});
    f.press({60, 62, 64, 65});
    std::set<int> notes;
    for (int n : f.play(4000)) {
        notes.insert(n);
        ASSERT_GE(f.a.position(), 0);
        ASSERT_LT(f.a.position(), 4);
    }
    // Every key in every octave comes up.
    EXPECT_EQ(notes.size(), 12u);
    EXPECT_EQ(*notes.begin(), 60);
    EXPECT_EQ(*notes.rbegin(), 65 + 24);
}

TEST(ArpeggiatorOrders, ARandomGeneratorSeededTheSameRepeatsItself)
{
    // Both get the same seed from the constructor, so equal output shows that key and octave
    // choices depend on nothing else.
    Arp a({{10, kArpRandom}, {11, 3}});
    Arp b({{10, kArpRandom}, {11, 3}});
    a.press({60, 62, 64});
    b.press({60, 62, 64});
    EXPECT_EQ(a.play(64), b.play(64));
}

TEST(ArpeggiatorOrders, NoteAboveTheKeyboardEndsTheLastNoteOnly)
{
    // Range 1 makes the second step 120 + 12 = 132, past the last MIDI note, 127.
    Arp f(std::map<int, int>{{11, 1}});
    f.press({120});
    uint32_t off = 0, on = 0;
    f.a.tick(&off, &on);
    EXPECT_EQ(off, 0u);
    EXPECT_EQ(imageNote(on), 120);
    // The next step would be 132: only the note-off of 120 goes out.
    do {
        // The loop must tick before it tests: on still holds the image of the first note, and a
        // test at the top would end the loop at once. Each tick overwrites both images.
        f.a.tick(&off, &on);
    } while (off == 0 && on == 0);
    EXPECT_EQ(imageNote(off), 120);
    EXPECT_EQ(imageVelocity(off), 0);
    EXPECT_EQ(on, 0u);
    // -1 stands for no note left to end, which is why the next step brings a note-on without a
    // note-off.
    EXPECT_EQ(f.a.lastNote(), -1);
    // Then 120 again, with nothing to end.
    do {
        f.a.tick(&off, &on);
    } while (off == 0 && on == 0);
    EXPECT_EQ(off, 0u);
    EXPECT_EQ(imageNote(on), 120);
}

TEST(ArpeggiatorKeys, ListKeepsSlotOrderAndRefusesAThirtyThirdKey)
{
    Arp f;
    // Key k goes into slot k - 1, which the index checks further down rely on.
    for (int k = 1; k <= 32; ++k)
        f.press({k});
    EXPECT_EQ(f.a.count(), 32);
    f.press({100});
    EXPECT_EQ(f.a.count(), 32);
    f.press({5}); // already held
    EXPECT_EQ(f.a.count(), 32);
    f.release(5);
    EXPECT_EQ(f.a.count(), 31);
    f.press({100}); // takes the freed slot
    EXPECT_EQ(f.a.count(), 32);
    // Key 5 had the fifth slot, so its replacement shows up at index 4 and not at the end of the
    // list.
    EXPECT_EQ(f.a.key(4), 100);
    f.a.updateKeys(0, 9, 0, 100); // key 0 cannot be stored
    f.a.updateKeys(0, 9, 200, 100);
    EXPECT_EQ(f.a.count(), 32);
    // With two slots free, a new key takes the first; the list keeps slot order.
    f.release(30);
    f.release(10);
    f.press({101});
    EXPECT_EQ(f.a.count(), 31);
    EXPECT_EQ(f.a.key(9), 101);
    // Slot 9 now holds 101 and slot 29 is still empty. The list skips empty slots, so key 31 from
    // slot 30 moves up to index 29 and key 32 to index 30.
    EXPECT_EQ(f.a.key(29), 31);
    EXPECT_EQ(f.a.key(30), 32);
}

// Through a long stream of presses and releases (repeats, unknown keys, a
// full list), the list is the held keys in slot order with their velocities,
// a new key taking the first free slot.
TEST(ArpeggiatorKeys, ListFollowsTheSlotsThroughAKeyStream)
{
    Arp f;
    std::mt19937 rng(77);
    // A plain model of the slots to compare against; 0 marks a free slot, which works because the
    // stream's keys start at 1.
    int slots[ArpeggiatorState::kSlots] = {};
    int velocities[ArpeggiatorState::kSlots] = {};
    for (int step = 0; step < 20000; ++step) {
        // 48 keys compete for 32 slots and three events in five are presses, so the list runs near
        // full and refusals come up as well.
        const int key = 1 + static_cast<int>(rng() % 48);
        const int velocity = 1 + static_cast<int>(rng() % 127);
        int* held = std::find(std::begin(slots), std::end(slots), key);
        if (rng() % 5 < 3) {
            f.press({key}, velocity);
            int* free = std::find(std::begin(slots), std::end(slots), 0);
            // A repeated press changes neither the slot nor the stored velocity; the first press
            // counts until the key is released.
            if (held == std::end(slots) && free != std::end(slots)) {
                *free = key;
                velocities[free - slots] = velocity;
            }
        } else {
            f.release(key);
            if (held != std::end(slots))
                *held = 0;
        }
        // The expected list is the slots with the gaps closed. A freed slot keeps its old velocity
        // in the model, but it is skipped here.
        std::vector<std::pair<int, int>> expected;
        for (int s = 0; s < ArpeggiatorState::kSlots; ++s)
            if (slots[s] != 0)
                expected.emplace_back(slots[s], velocities[s]);
        ASSERT_EQ(f.a.count(), static_cast<int>(expected.size())) << "step " << step;
        for (int i = 0; i < f.a.count(); ++i) {
            ASSERT_EQ(f.a.key(i), expected[static_cast<size_t>(i)].first) << "step " << step << " entry " << i;
            ASSERT_EQ(f.a.velocity(i), expected[static_cast<size_t>(i)].second) << "step " << step << " entry " << i;
        }
        ASSERT_LT(f.a.position(), std::max(f.a.count(), 1));
    }
}

TEST(ArpeggiatorKeys, ReleasingAllKeysEndsWithOneNoteOffThenSilence)
{
    Arp f;
    f.press({60, 64});
    f.play(3);
    // Read before the next tick, which ends this note. Three steps over two keys play 60, 64, 60,
    // so it is 60.
    const int last = f.a.lastNote();
    f.release(60);
    f.release(64);
    uint32_t off = 0, on = 0;
    f.a.tick(&off, &on);
    EXPECT_EQ(imageNote(off), last);
    EXPECT_EQ(on, 0u);
    // 1000 blocks are 32000 samples, time for 14 steps at this rate, so a step that still fired
    // would be seen.
    for (int b = 0; b < 1000; ++b) {
        f.a.tick(&off, &on);
        ASSERT_EQ(off, 0u);
        ASSERT_EQ(on, 0u);
    }
    // A new key plays on the next block.
    f.press({62});
    f.a.tick(&off, &on);
    EXPECT_EQ(imageNote(on), 62);
}

TEST(ArpeggiatorKeys, ClearingTheKeysLeavesOneNoteOff)
{
    Arp f;
    f.press({60, 64});
    f.play(1);
    // Clearing empties the list at once, but the note already sounding is remembered and the next
    // tick ends it.
    f.a.clearKeys();
    EXPECT_EQ(f.a.count(), 0);
    uint32_t off = 0, on = 0;
    f.a.tick(&off, &on);
    EXPECT_EQ(imageNote(off), 60);
    f.a.tick(&off, &on);
    EXPECT_EQ(off | on, 0u);
}

TEST(ArpeggiatorKeys, DetachedOrUnroutedPartsDoNotFeedTheList)
{
    EngineContext ctx;
    ArpeggiatorState a;
    // A context alone is not enough: without an applied block there is no routing to read, and
    // keys are ignored.
    a.setContext(&ctx);
    a.updateKeys(0, 9, 60, 100);
    EXPECT_EQ(a.count(), 0); // no clock record attached yet
    EXPECT_FALSE(a.routes(0));

    // Word 7 routes the part with index 0 and word 8 the part with index 1; any further part
    // counts as unrouted.
    Arp f({{7, 0}, {8, 1}});
    f.a.updateKeys(0, 9, 60, 100); // part 1 while only the lower layer is routed
    EXPECT_EQ(f.a.count(), 0);
    f.a.updateKeys(1, 9, 60, 100);
    EXPECT_EQ(f.a.count(), 1);
    f.a.updateKeys(1, 0xB, 60, 0); // a controller is no key release
    EXPECT_EQ(f.a.count(), 1);
    EXPECT_FALSE(f.a.routes(0));
    EXPECT_TRUE(f.a.routes(1));
    EXPECT_FALSE(f.a.routes(2));
}

TEST(ArpeggiatorKeys, RoutingChangesRaiseReleaseRequests)
{
    Arp f;
    uint32_t off = 0, on = 0;
    // Requests come out of the tick, which notices that the routing changed, and taking one clears
    // it. That is why the second take answers none.
    f.a.tick(&off, &on);
    EXPECT_EQ(f.a.takeRequest(0), kArpRelease); // routed after the reset
    EXPECT_EQ(f.a.takeRequest(0), kArpNoRequest);
    EXPECT_EQ(f.a.takeRequest(1), kArpNoRequest);
    float display = 0.0f;
    int32_t unit = -1;
    // Both changes fall between two ticks. The part leaving the arpeggiator has to release and
    // replay its held keys, while the part joining it only has to release them.
    f.a.set(7, 0, &display, &unit);
    f.a.set(8, 1, &display, &unit);
    f.a.tick(&off, &on);
    EXPECT_EQ(f.a.takeRequest(0), kArpReleaseReplay);
    EXPECT_EQ(f.a.takeRequest(1), kArpRelease);
    f.a.tick(&off, &on);
    EXPECT_EQ(f.a.takeRequest(0), kArpNoRequest);
    EXPECT_EQ(f.a.takeRequest(7), kArpNoRequest);
}

TEST(ArpeggiatorClock, SetOneStoresAndReports)
{
    Arp f;
    struct Row {
        int word, raw;
        float display;
        int unit;
    };
    // The rows share one Arp and their order matters: 0x2000 in word 13 reads as 171 BPM until
    // word 14 turns sync on, and as a ratio of 2 after that. Word 12 reports nothing, so both
    // outputs keep their -1.
    const Row rows[] = {
        {3, 9, 9.0f, kUnitSelector},  {10, 2, 2.0f, kUnitSelector},
        {11, 3, 3.0f, kUnitSelector}, {13, 0x2000, 171.0f, kUnitBpm},
        {14, 1, 1.0f, kUnitSelector}, {13, 0x2000, 2.0f, kUnitSyncRatio},
        {12, 1, -1.0f, -1},
    };
    for (const Row& r : rows) {
        float display = -1.0f;
        int32_t unit = -1;
        f.a.set(r.word, static_cast<int16_t>(r.raw), &display, &unit);
        EXPECT_EQ(unit, r.unit) << r.word;
        EXPECT_FLOAT_EQ(display, r.display) << r.word;
    }
    EXPECT_EQ(f.a.clock().word3, 9);
    EXPECT_EQ(f.a.clock().mode, 2);
    EXPECT_EQ(f.a.clock().range, 3);
    EXPECT_EQ(f.a.clock().sync, 1);
}

// Random blocks, set-ones and key streams: the position stays in the list,
// notes stay on the keyboard and at most one step comes per block.
TEST(ArpeggiatorRobustness, RandomSettingsAndKeys)
{
    // A constant seed makes a failing run repeat exactly.
    std::mt19937 rng(2024);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int run = 0; run < 40; ++run) {
        Arp f;
        std::map<int, int> words;
        for (int k = 3; k < 15; ++k)
            words[k] = any(-32768, 32767);
        // Odd runs keep wild 16-bit values in these words; even runs stay near the valid mode and
        // range limits at a high rate, so that many steps are played.
        if (run % 2 == 0) {
            words[10] = any(-2, 5);
            words[11] = any(-3, 12);
            words[13] = any(0x3000, 0x4000); // fast enough to step often
        }
        f.apply(words);
        // The tempo can come out as 0, which must not upset the step clock.
        f.ctx.tempo = static_cast<float>(any(0, 400));
        for (int b = 0; b < 3000; ++b) {
            switch (any(0, 9)) {
            case 0: {
                float display = 0.0f;
                int32_t unit = 0;
                // Word numbers run past both ends of the 15-word block, so out-of-range writes
                // have to be harmless.
                f.a.set(any(-5, 20), static_cast<int16_t>(any(-32768, 32767)), &display, &unit);
                break;
            }
            case 1:
            case 2:
                f.a.updateKeys(any(0, 3), any(0, 15), any(-10, 300), any(-5, 200));
                break;
            case 3:
                // Clears are kept rare, about one in 510 blocks, so that the key list has time to
                // grow between them.
                if (any(0, 50) == 0)
                    f.a.clearKeys();
                break;
            default:
                break;
            }
            uint32_t off = 0, on = 0;
            f.a.tick(&off, &on);
            ASSERT_GE(f.a.position(), -1);
            ASSERT_LT(f.a.position(), std::max(f.a.count(), 1));
            ASSERT_LE(f.a.count(), ArpeggiatorState::kSlots);
            if (on != 0) {
                // A note-on with velocity 0 would count as a note-off in MIDI, so 1 is the least
                // allowed, whatever velocity the key came with.
                ASSERT_GE(imageVelocity(on), 1);
                ASSERT_LE(imageVelocity(on), 127);
                ASSERT_GE(imageNote(on), 1);
                ASSERT_LE(imageNote(on), 127);
                ASSERT_EQ(on & 0xFFFFu, (0x90u << 8) | 18u);
            }
            if (off != 0) {
                ASSERT_EQ(imageVelocity(off), 0);
                ASSERT_LE(imageNote(off), 127);
            }
        }
    }
}

// --- through the kernel ------------------------------------------------------

class KernelArpeggiator : public PartFixture {
public:
    void SetUp() override
    {
        PartFixture::SetUp();
        playable(kAssignPoly, 1, 8);
    }
    void sendArp(const std::map<int, int>& words)
    {
        std::map<int, int> w{{7, 1}, {13, 0x4000}};
        for (auto [k, v] : words)
            w[k] = v;
        const auto c = arpCommand(w);
        // Uses the same default words as the Arp helper but goes through the kernel's own block
        // write.
        kernel.setGlobalModuleBlock(40, 15, c.data());
    }
    // Renders until `n` onsets (notes that start sounding) in part 0.
    std::vector<int> onsets(int n, int maxBlocks = 5000)
    {
        std::vector<int> got;
        // Notes already sounding at the call are not onsets. As successive blocks are compared by
        // note number, a note that ends and starts again within one block is not counted either.
        std::vector<int> before = sounding();
        for (int b = 0; b < maxBlocks && static_cast<int>(got.size()) < n; ++b) {
            render();
            const std::vector<int> now = sounding();
            for (int note : now)
                if (std::find(before.begin(), before.end(), note) == before.end())
                    got.push_back(note);
            before = now;
        }
        return got;
    }
    std::vector<int> sortedSounding()
    {
        // The order follows the voices and not the pitch, so tests of several held notes sort
        // first.
        std::vector<int> s = sounding();
        std::sort(s.begin(), s.end());
        return s;
    }
    int keyboardVelocity(int note)
    {
        for (int v = 0; v < kVoiceCount; ++v) {
            Voice& voice = kernel.voice(v);
            // Releasing voices are passed over, so the velocity belongs to the note now held; -1
            // means that no such voice exists.
            if (voice.partIndex() == 0 && voice.state() == kVoiceOn && voice.note == note)
                return static_cast<KeyboardModule*>(voice.keyboard())->velocity;
        }
        return -1;
    }
};

TEST_F(KernelArpeggiator, RoutedKeysPlayOnlyThroughTheSteps)
{
    sendArp({});
    noteOn(60);
    noteOn(64);
    noteOn(67);
    EXPECT_TRUE(sounding().empty()); // taken by the arpeggiator
    EXPECT_EQ(kernel.arpeggiator().count(), 3);
    EXPECT_EQ(onsets(4), (std::vector<int>{60, 64, 67, 60}));
    // One arpeggiated note at a time.
    EXPECT_EQ(sounding().size(), 1u);
}

TEST_F(KernelArpeggiator, LastReleaseEndsTheNoteThenSilence)
{
    sendArp({});
    noteOn(60);
    onsets(1);
    noteOff(60);
    // The note-off comes from the arpeggiator's tick, so a block has to be rendered before the
    // voice lets go.
    render();
    EXPECT_TRUE(sounding().empty());
    EXPECT_TRUE(onsets(1, 300).empty());
}

TEST_F(KernelArpeggiator, AllNotesOffEmptiesTheKeyList)
{
    sendArp({});
    noteOn(60);
    noteOn(64);
    onsets(1);
    // Controller 123 is All Notes Off. It has to clear the key list too, or the next step would
    // start the held keys again.
    kernel.executeMidiEvent(0xB0, 123, 0);
    EXPECT_EQ(kernel.arpeggiator().count(), 0);
    render();
    EXPECT_TRUE(sounding().empty());
    EXPECT_TRUE(onsets(1, 300).empty());
}

TEST_F(KernelArpeggiator, RoutingOffReplaysHeldKeysAtVelocityEightyFive)
{
    sendArp({{11, 1}});
    noteOn(60, 100);
    noteOn(64, 100);
    // The third onset is 60 an octave up, so a note that is not a held key is sounding when the
    // routing goes off.
    EXPECT_EQ(onsets(3), (std::vector<int>{60, 64, 72}));
    float display = 0.0f;
    int32_t unit = 0;
    kernel.setGlobalModuleParameter(40, 7, 0, &display, &unit);
    render();
    // The held keys sound as played keys; the octave note stopped.
    EXPECT_EQ(sortedSounding(), (std::vector<int>{60, 64}));
    // The keys were pressed at 100, so 85 shows that the replay uses a velocity of its own and not
    // the stored one.
    EXPECT_EQ(keyboardVelocity(60), 85);
    EXPECT_EQ(keyboardVelocity(64), 85);
    // Keys now go straight to the part.
    noteOn(67);
    EXPECT_EQ(sortedSounding(), (std::vector<int>{60, 64, 67}));
    EXPECT_TRUE(onsets(1, 300).empty());
}

TEST_F(KernelArpeggiator, RoutingOffInADisabledPartReplaysNothing)
{
    sendArp({});
    noteOn(60);
    EXPECT_EQ(onsets(1), (std::vector<int>{60}));
    // The part is disabled while its note sounds and its key is held; otherwise the empty result
    // would prove nothing.
    kernel.setPartEnabled(1, false);
    float display = 0.0f;
    int32_t unit = 0;
    kernel.setGlobalModuleParameter(40, 7, 0, &display, &unit);
    render();
    EXPECT_TRUE(sounding().empty());
}

TEST_F(KernelArpeggiator, RoutingOnReleasesKeysPlayedAsNotes)
{
    sendArp({{7, 0}});
    noteOn(60);
    EXPECT_EQ(sounding(), (std::vector<int>{60}));
    // This block runs with the part unrouted, so the switch that follows is a change the next tick
    // can notice.
    render();
    float display = 0.0f;
    int32_t unit = 0;
    kernel.setGlobalModuleParameter(40, 7, 1, &display, &unit);
    render();
    // The played key stopped; the arpeggiator plays it from its list.
    EXPECT_EQ(kernel.arpeggiator().count(), 1);
    EXPECT_EQ(onsets(1), (std::vector<int>{60}));
}

TEST_F(KernelArpeggiator, UnattachedArpeggiatorLeavesNotesAlone)
{
    VektariQXKernel fresh;
    // This kernel is initialised but its parts are never started, so its arpeggiator has no clock
    // record yet.
    fresh.initialise();
    EXPECT_FALSE(fresh.arpeggiator().attached());
    sendArp({});
    EXPECT_TRUE(kernel.arpeggiator().attached()); // attached by the start above
    EXPECT_TRUE(kernel.arpeggiator().routes(0));
}

} // namespace
} // namespace vk::test
