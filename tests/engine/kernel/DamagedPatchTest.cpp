// What a damaged patch can do to the engine, and what it can leave behind:
// a connection table that closes a loop of level-passing modules, module
// states and outputs that stop being finite, and a program transfer after
// notes and effects have sounded.
#include "tests/support/HeadlessSynth.h"
#include "tests/support/ModuleHarness.h"

#include "engine/core/Finite.h"
#include "engine/graph/ConnectionManager.h"
#include "engine/modules/Reverb.h"
#include "engine/modules/StereoDelay.h"
#include "engine/modules/Vcf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace vk {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<float> renderBlocks(test::HeadlessSynth& s, int blocks)
{
    std::vector<float> left, right;
    s.render(blocks, &left, &right);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

float peakOf(const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max(p, std::isfinite(v) ? std::fabs(v) : std::numeric_limits<float>::infinity());
    return p;
}

int blocksFor(double seconds, double rate = 48000.0)
{
    return static_cast<int>(seconds * rate / kBlockFrames);
}

// ---- Gain loops -----------------------------------------------------------------

Connection conn(int srcSlot, int srcPort, int dstSlot, int dstInput)
{
    Connection c;
    c.word = Connection::makeWord(slotInfo(dstSlot).group, 0, srcSlot, srcPort, 0, dstSlot, dstInput, 0);
    c.amount = kQ14One;
    return c;
}

// Loads the connections as a table message would, in their order.
ConnectionManager loaded(const std::vector<Connection>& conns)
{
    std::vector<uint16_t> words;
    for (const Connection& c : conns) {
        uint16_t w[kExternalConnectionWords];
        writeExternalConnection(c, w);
        words.insert(words.end(), w, w + kExternalConnectionWords);
    }
    ConnectionManager m;
    Connection storage[ConnectionManager::kCapacity];
    m.load(words.data(), static_cast<int>(conns.size()), storage, true, true);
    return m;
}

bool holds(const ConnectionManager& m, const Connection& c)
{
    for (int i = 0; i < m.count(); ++i)
        if (m.at(i).sourceSlot() == c.sourceSlot() && m.at(i).destSlot() == c.destSlot()
            && m.at(i).destInput() == c.destInput())
            return true;
    return false;
}

TEST(GainLoops, AConnectionThatClosesALoopOfLevelPassingModulesIsDropped)
{
    struct Case {
        const char* what;
        std::vector<Connection> conns;
        std::vector<bool> kept;
    };
    const Case cases[] = {
        // The damaged state's table: the mixer feeds filter 1, and filter 1
        // (instead of oscillator 1) feeds the mixer.
        {"filter -> mixer -> filter",
         {conn(kSlotMixer, 0, kSlotFilter1, 0), conn(kSlotFilter1, 0, kSlotMixer, 0)},
         {true, false}},
        {"a mixer into itself", {conn(kSlotMixer, 0, kSlotMixer, 1)}, {false}},
        {"through three modules",
         {conn(kSlotFilter1, 0, kSlotFilter2, 0), conn(kSlotFilter2, 0, kSlotRingMod1, 1),
          conn(kSlotRingMod1, 0, kSlotFilter1, 0), conn(kSlotOsc1, 0, kSlotFilter1, 0)},
         {true, true, false, true}},
        // Cross-modulation and sync between the oscillators, an envelope
        // opened by the filter's output: loops through modules whose level
        // does not follow their inputs stay.
        {"oscillators modulating each other",
         {conn(kSlotOsc1, 4, kSlotOsc2, 3), conn(kSlotOsc2, 0, kSlotOsc1, 0)},
         {true, true}},
        {"through an envelope",
         {conn(kSlotFilter1, 0, kSlotEnv1, 2), conn(kSlotEnv1, 0, kSlotFilter1, 1)},
         {true, true}},
        {"a plain chain",
         {conn(kSlotOsc1, 0, kSlotMixer, 0), conn(kSlotMixer, 0, kSlotFilter1, 0),
          conn(kSlotFilter1, 0, kSlotFilter2, 0), conn(kSlotFilter2, 0, kSlotAmp, 0)},
         {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConnectionManager m = loaded(c.conns);
        for (size_t i = 0; i < c.conns.size(); ++i)
            EXPECT_EQ(holds(m, c.conns[i]), c.kept[i]) << i;
    }
}

// The damaged state at the engine: the default layer program with its
// mixer's first input taken from filter 1 instead of oscillator 1.
TEST(GainLoops, TheDefaultProgramWithAFilterLoopPlaysFiniteAndBounded)
{
    test::HeadlessSynth s(48000.0);
    s.render(1);
    MemoryPresetOutputStream out;
    ASSERT_EQ(s.program.writeProgram(1, out), 0);
    std::vector<uint16_t> words(out.bytes.size() / 2);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(out.bytes[2 * i] | out.bytes[2 * i + 1] << 8);
    // Oscillator 1 (type 3, instance 0) -> mixer (type 9) input 0.
    int changed = 0;
    for (size_t i = 0; i + kExternalConnectionWords <= words.size(); ++i) {
        const uint16_t* w = &words[i];
        if (w[0] == 0 && w[1] == 0x0003 && w[4] == 0x0009 && (w[5] & 0xF) == 0) {
            words[i + 1] = 0x0004; // filter 1
            ++changed;
        }
    }
    ASSERT_EQ(changed, 1);
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    MemoryPresetInputStream in(bytes);
    ASSERT_EQ(s.program.readProgram(1, in), 0);
    for (int key : {48, 55, 60, 64})
        s.note(0, key, 100);
    const std::vector<float> sound = renderBlocks(s, blocksFor(1.5));
    EXPECT_TRUE(allFinite(sound.data(), static_cast<int>(sound.size())));
    EXPECT_LT(peakOf(sound), 4.0f);
}

// ---- Finite states and outputs ---------------------------------------------

TEST(FiniteGuards, ZeroNonFiniteChangesOnlyWhatIsNotFinite)
{
    std::array<float, 8> x{0.5f, -kInf, 1e30f, kNaN, -0.0f, kInf, 3.0f, -1e-40f};
    EXPECT_FALSE(allFinite(x.data(), 8));
    EXPECT_TRUE(zeroNonFinite(x.data(), 8));
    const std::array<float, 8> expected{0.5f, 0.0f, 1e30f, 0.0f, -0.0f, 0.0f, 3.0f, -1e-40f};
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ(std::memcmp(&x[i], &expected[i], sizeof(float)), 0) << i;
    EXPECT_FALSE(zeroNonFinite(x.data(), 8));
}

// A state that stopped being finite starts again silent after the block,
// and the module plays on from it.
TEST(FiniteGuards, ModuleStatesThatStopBeingFiniteStartAgainSilent)
{
    struct Case {
        int type;
        void (*poison)(test::ModuleHarness& h);
        bool (*finiteState)(test::ModuleHarness& h);
    };
    const Case cases[] = {
        {kTypeVcf, [](test::ModuleHarness& h) { h.object<CFilter>().s3 = kNaN; },
         [](test::ModuleHarness& h) {
             const CFilter& f = h.object<CFilter>();
             return allFiniteValues(f.s1, f.s2, f.s3, f.s4, f.fb, f.cutoff1, f.cutoff2);
         }},
        {kTypeVcf, [](test::ModuleHarness& h) { h.object<CFilter>().hpLowPass = -kInf; },
         [](test::ModuleHarness& h) {
             const CFilter& f = h.object<CFilter>();
             return allFiniteValues(f.hpPrevInput, f.hpLowPass, f.hpCoefficient);
         }},
        {kTypeVcf, [](test::ModuleHarness& h) { h.object<CFilter>().prevCoefficient = kNaN; },
         [](test::ModuleHarness& h) {
             const CFilter& f = h.object<CFilter>();
             return allFiniteValues(f.prevCompensation, f.prevCoefficient);
         }},
        {kTypeVcf, [](test::ModuleHarness& h) { h.object<CFilter>().cutoff2 = kInf; },
         [](test::ModuleHarness& h) {
             return allFiniteValues(h.object<CFilter>().cutoff1, h.object<CFilter>().cutoff2);
         }},
        {kTypeReverb, [](test::ModuleHarness& h) { h.object<ReverbModule>().low[2] = kInf; },
         [](test::ModuleHarness& h) {
             const ReverbModule& r = h.object<ReverbModule>();
             return allFiniteArray(r.low, kReverbLines) && allFiniteArray(r.prev, kReverbLines);
         }},
        {kTypeStereoDelay,
         [](test::ModuleHarness& h) {
             StereoDelayModule& d = h.object<StereoDelayModule>();
             d.lines[0][d.pos[0] == 0 ? kStereoDelayLineLength - 1 : d.pos[0] - 1] = kInf; // just written
         },
         [](test::ModuleHarness& h) {
             const StereoDelayModule& d = h.object<StereoDelayModule>();
             return d.marks[0].high < 0 || recentFinite(d.lines[0], kStereoDelayLineLength, d.pos[0], kBlockFrames);
         }},
        {kTypeStereoDelay, [](test::ModuleHarness& h) { h.object<StereoDelayModule>().band[1] = kNaN; },
         [](test::ModuleHarness& h) {
             const StereoDelayModule& d = h.object<StereoDelayModule>();
             return allFiniteArray(d.band, 2) && allFiniteArray(d.low, 2) && allFiniteArray(d.prev, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        test::ModuleHarness h(c.type);
        h.apply(h.defaultWords());
        h.init();
        Port& left = h.audioSource(0.1f);
        Port& right = h.audioSource(0.1f);
        h.connect(0, left);
        if (c.type != kTypeVcf)
            h.connect(1, right);
        h.listen(0);
        if (c.type != kTypeVcf)
            h.listen(1);
        const auto keep = moduleTypeOps(c.type).keepFinite;
        ASSERT_NE(keep, nullptr);
        h.process();
        keep(h.module());
        c.poison(h);
        // What the engine runs after each process.
        keep(h.module());
        EXPECT_TRUE(c.finiteState(h));
        for (int block = 0; block < 3; ++block) {
            h.process();
            keep(h.module());
            EXPECT_TRUE(c.finiteState(h)) << block;
            EXPECT_TRUE(allFinite(h.samples(0), kBlockFrames)) << block;
        }
        // processModule runs it too (here without inputs).
        c.poison(h);
        processModule(h.module(), ModuleInputs{});
        EXPECT_TRUE(c.finiteState(h));
    }
}

// ---- What a transfer leaves behind ------------------------------------------

void postCommand(test::HeadlessSynth& s, int part, int opcode)
{
    KernelMessage m;
    m.words[0] = static_cast<uint16_t>(part << 8 | opcode);
    m.setWordCount(2);
    m.kind = MessageKind::RawCommand;
    s.kernel.postMessage(m);
}

// A patch transfer (stop and start of all parts) while a delay still holds
// a note: its echo does not sound after it.
TEST(Transfers, APatchTransferEmptiesThePatchEffects)
{
    test::HeadlessSynth s(44100.0);
    s.program.setMultiEffectType(0, 2); // the stereo delay, echo after about 0.77 s
    s.render(1);
    s.note(0, 60, 100);
    s.render(blocksFor(0.05, 44100.0));
    s.note(0, 60, 0);
    s.render(blocksFor(0.3, 44100.0));
    postCommand(s, 0, kOpStopParts);
    postCommand(s, 0, kOpStartParts);
    const std::vector<float> after = renderBlocks(s, blocksFor(1.0, 44100.0));
    EXPECT_LT(peakOf(after), 1e-6f);
}

// An envelope taken again starts its attack where its last use left off;
// after a transfer it starts from silence, as in a fresh kernel. (A slow
// attack and a long release on the amplifier's envelope.)
TEST(Transfers, TheFirstNoteAfterAProgramTransferStartsFromSilence)
{
    const auto slowAttack = [](test::HeadlessSynth& s) {
        s.program.setModuleParameter(1, kSlotEnv1, 8, 0.5f);
        s.program.setModuleParameter(1, kSlotEnv1, 11, 0.6f);
        s.render(1);
    };
    const auto firstBlocks = [](test::HeadlessSynth& s) {
        s.note(0, 60, 100);
        return peakOf(renderBlocks(s, 2));
    };
    test::HeadlessSynth fresh(48000.0);
    slowAttack(fresh);
    const float freshStart = firstBlocks(fresh);
    const float freshFull = peakOf(renderBlocks(fresh, blocksFor(0.5)));

    test::HeadlessSynth s(48000.0);
    slowAttack(s);
    s.note(0, 60, 100);
    s.render(blocksFor(0.5));
    s.note(0, 60, 0);
    s.render(blocksFor(0.05));
    // The same program again, while the note still rings in its release.
    MemoryPresetOutputStream out;
    ASSERT_EQ(s.program.writeProgram(1, out), 0);
    MemoryPresetInputStream in(out.bytes);
    ASSERT_EQ(s.program.readProgram(1, in), 0);
    s.render(1);
    const float afterTransfer = firstBlocks(s);
    ASSERT_LT(freshStart, 0.1f * freshFull); // the attack is slow
    // (Without the transfer forgetting it, the attack starts near the
    // release's level: about half the full level.)
    EXPECT_LT(afterTransfer, 0.1f * freshFull);
}

} // namespace
} // namespace vk
