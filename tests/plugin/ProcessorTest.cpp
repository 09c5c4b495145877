// The processor in-process: construction and initialise, the framework
// answers, the idle timer, editor notifications and the kernel's reports.
#include "plugin/VektariAudioFilter.h"
#include "tests/plugin/support/JuceTestEnvironment.h"
#include "tests/plugin/support/EditedFilter.h"
#include "tests/plugin/support/SignalAnalysis.h"

#include "engine/kernel/VektariQXKernel.h"
#include "presets/MorvaneFindFolder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vk::plugin;
using vk::test::RecordingEditorServices;

namespace {

using vk::test::EditedFilter;

// Each test builds its processor here. The order matters: initialise first, then the rate and
// block size, then prepareToPlay, and only then is the recorder emptied, so the notification
// counts in the tests start from zero. Only the notifications list is cleared.
std::unique_ptr<EditedFilter> makeFilter(double rate = 48000.0, int block = 512)
{
    auto f = std::make_unique<EditedFilter>();
    // EXPECT rather than ASSERT, because a gtest ASSERT needs a function returning void. A failed
    // initialise is reported but the test body still runs.
    EXPECT_TRUE(f->initialise());
    f->setRateAndBufferSizeDetails(rate, block);
    f->prepareToPlay(rate, block);
    f->recorder.notifications.clear(); // the table's start values
    return f;
}

// The MIDI buffer is taken by value so that processBlock, which wants a non-const reference, gets
// one it may change. Zero frames are a valid request and give an empty two-channel buffer.
void processOnce(juce::AudioProcessor& p, int frames, juce::MidiBuffer midi = {})
{
    juce::AudioBuffer<float> buffer(2, frames);
    p.processBlock(buffer, midi);
}

} // namespace

// Pins the fixed answers a host sees. The channel names are one-based while the indices are
// zero-based, and the parameter count is 211 although larger indices such as 248 still get an
// answer.
TEST(Processor, FrameworkAnswers)
{
    auto f = makeFilter();
    EXPECT_EQ(f->getName(), "Vektari-QX2");
    EXPECT_EQ(f->getNumParameters(), 211);
    EXPECT_EQ(f->getNumPrograms(), 0);
    EXPECT_EQ(f->getCurrentProgram(), 0);
    EXPECT_EQ(f->getProgramName(0), "");
    EXPECT_EQ(f->getOutputChannelName(0), "1");
    EXPECT_EQ(f->getOutputChannelName(1), "2");
    EXPECT_EQ(f->getInputChannelName(0), "1");
    EXPECT_TRUE(f->isOutputChannelStereoPair(0) && f->isInputChannelStereoPair(0));
    EXPECT_TRUE(f->acceptsMidi() && f->producesMidi() && f->hasEditor());
    EXPECT_TRUE(f->isParameterAutomatable(5));
    EXPECT_FALSE(f->isMetaParameter(5));
    EXPECT_EQ(f->getTotalNumInputChannels(), 0);
    EXPECT_EQ(f->getTotalNumOutputChannels(), 2);
    // The two indices straddle the limit: 248 is the last one accepted here and 249 is already
    // refused.
    EXPECT_TRUE(f->isParameterLearnable(248));
    EXPECT_FALSE(f->isParameterLearnable(249));
    // ASSERT, since the lines below dereference the kernel.
    ASSERT_NE(f->getKernel(), nullptr);
    EXPECT_NE(dynamic_cast<vk::VektariQXKernel*>(f->getKernel()), nullptr);
    EXPECT_FLOAT_EQ(f->getKernel()->context().sampleRate, 48000.0f);
}

TEST(Processor, PrepareIgnoresUnusableRates)
{
    // The start rate differs from the helper's default 48000, so a fallback to that default would
    // show up as well as an accepted bad value.
    auto f = makeFilter(44100.0);
    for (double bad : {0.0, -48000.0, std::nan(""), HUGE_VAL})
        f->prepareToPlay(bad, 64);
    // One check after the loop is enough: no later call passes 44100 again, so a rate wrongly
    // taken from any of the four calls could not be put back by the next.
    EXPECT_FLOAT_EQ(f->getKernel()->context().sampleRate, 44100.0f);
}

// The first audio block starts the kernel itself (even an empty one):
// nothing waits for the idle timer.
TEST(Processor, FirstAudioBlockStartsTheKernel)
{
    auto f = makeFilter();
    // Before any block the kernel is not running and its command ring still holds entries. The
    // zero-frame block must both set the flags and drain the ring.
    EXPECT_FALSE(f->getKernel()->running.load());
    EXPECT_FALSE(f->getKernel()->commandRing().empty()) << "the default patch waits for audio";
    processOnce(*f, 0);
    EXPECT_TRUE(f->getKernel()->audioRan.load());
    EXPECT_TRUE(f->getKernel()->running.load());
    EXPECT_TRUE(f->getKernel()->commandRing().empty());
}

// The tick marks the kernel running whenever audio has run, and never
// before.
TEST(Processor, IdleTickMarksTheKernelRunningOnlyAfterAudio)
{
    auto f = makeFilter();
    // The timer object borrows the filter's kernel pointer. Declared after the filter, it is
    // destroyed first, so the pointer stays valid.
    MorvaneAudioFilter::KernelIdle idle(f->getKernel());
    idle.timerCallback();
    EXPECT_FALSE(f->getKernel()->running.load());
    // The flag is set by hand instead of processing a block, because processBlock marks the kernel
    // running itself and would hide what the tick does.
    f->getKernel()->audioRan = true;
    idle.timerCallback();
    EXPECT_TRUE(f->getKernel()->running.load());
}

TEST(Processor, SetParameterNotifiesTheOpenEditorOnly)
{
    auto f = makeFilter();
    f->setParameter(1018, 0.05f); // a GUI id: not in the table, still passed on
    f->setParameter(5, 0.3f);
    // The size is asserted before the entries are indexed. The order of the entries also shows
    // that notifications arrive in call order.
    ASSERT_EQ(f->recorder.notifications.size(), 2u);
    EXPECT_EQ(f->recorder.notifications[0].id, 1018);
    EXPECT_FLOAT_EQ(f->recorder.notifications[0].value, 0.05f);
    EXPECT_EQ(f->recorder.notifications[1].id, 5);
    f->editorOpen = false;
    // With the editor closed the count must stay at 2, so the new value 0.4 reaches no one.
    f->setParameter(5, 0.4f);
    EXPECT_EQ(f->recorder.notifications.size(), 2u);
}

TEST(Processor, ParameterCallsOutsideTheTableAnswerNothing)
{
    // Covers a negative index, 1010 and a far larger one. The float is compared exactly because 0
    // is a fixed answer, not a computed value.
    auto f = makeFilter();
    for (int index : {-1, 1010, 5000}) {
        EXPECT_EQ(f->getParameter(index), 0.0f);
        EXPECT_EQ(f->getParameterName(index), "");
        EXPECT_EQ(f->getParameterText(index), "");
        EXPECT_EQ(f->getParameterLongName(index), "");
    }
}

TEST(Processor, KernelDataReportsBecomeEditorValues)
{
    auto f = makeFilter();
    auto words = [](std::initializer_list<uint32_t> w) { return std::vector<uint32_t>(w); };
    // One row per report: part and slot choose the editor id, and the first data word gives the
    // value.
    struct Case {
        int part, slot;
        std::vector<uint32_t> data;
        int id;
        float value;
    };
    // Slot 23 scales by 0x4000, so 0x2000 gives 0.5. Slot 24 gives the middle of one of 32 steps,
    // (word + 0.5) / 32: word 3 gives 3.5 / 32 = 0.109375 and word 0 gives 0.015625. Word 40 is
    // held at 31, giving 31.5 / 32 = 0.984375. In slot 24, parts 2 and 3 share id 1015.
    for (const Case& c : {Case{2, 23, words({0x4000}), 1013, 1.0f}, Case{1, 23, words({0x2000}), 1012, 0.5f},
                          Case{1, 24, words({40}), 1014, 0.984375f}, Case{2, 24, words({3}), 1015, 0.109375f},
                          Case{3, 24, words({0}), 1015, 0.015625f}}) {
        f->recorder.notifications.clear();
        // The last argument is a length in bytes, hence four per 32-bit word.
        f->moduleDataReported(c.part, c.slot, 0, c.data.data(), static_cast<int>(c.data.size() * 4));
        ASSERT_EQ(f->recorder.notifications.size(), 1u);
        EXPECT_EQ(f->recorder.notifications[0].id, c.id);
        EXPECT_FLOAT_EQ(f->recorder.notifications[0].value, c.value);
    }
    f->recorder.notifications.clear();
    const uint32_t w = 0x4000;
    // Of these two reports just one may notify, so a slot without a mapping stays silent while an
    // empty report on slot 23 still counts.
    f->moduleDataReported(1, 22, 0, &w, 4);
    f->moduleDataReported(1, 23, 0, nullptr, 0); // no data: word 0 reads 0
    EXPECT_EQ(f->recorder.notifications.size(), 1u);
}

TEST(Processor, GalaxyReportBecomesAPayload)
{
    auto f = makeFilter();
    // Three records of four words, 48 bytes in all. The first pair of each record is scaled to
    // 0..1, the second pair is stretched to -1..1. For y2, 0x3000 / 0x4000 = 0.75, and (0.75 -
    // 0.5) * 2 = 0.5.
    std::vector<uint32_t> data(12);
    for (int i = 0; i < 3; ++i) {
        data[4 * i + 0] = 0x4000; // x1 1.0
        data[4 * i + 1] = 0x2000; // y1 0.5
        data[4 * i + 2] = 0x0000; // x2 (0 - 0.5) * 2 = -1
        data[4 * i + 3] = 0x3000 + i; // y2 (0.75.. - 0.5) * 2
    }
    f->moduleDataReported(2, 25, 0, data.data(), 48);
    ASSERT_EQ(f->recorder.payloads.size(), 1u);
    EXPECT_EQ(f->recorder.guiMessageIds[0], 0);
    const GuiMessagePayload& p = *f->recorder.payloads[0];
    EXPECT_EQ(p.valueCount, 12);
    EXPECT_EQ(p.kind, 2);
    ASSERT_EQ(p.values.size(), 12u);
    EXPECT_FLOAT_EQ(p.values[0], 1.0f);
    EXPECT_FLOAT_EQ(p.values[1], 0.5f);
    EXPECT_FLOAT_EQ(p.values[2], -1.0f);
    EXPECT_FLOAT_EQ(p.values[3], 0.5f);
    EXPECT_EQ(p.header[0], 1);
    EXPECT_EQ(p.header[1], 3);

    f->editorOpen = false; // no editor: nothing is built
    f->moduleDataReported(2, 25, 0, data.data(), 48);
    EXPECT_EQ(f->recorder.payloads.size(), 1u);
}

TEST(Processor, ModuleValueReportsGoToTheEditor)
{
    auto f = makeFilter();
    // The second, third and fourth arguments must arrive as slot, word and unit.
    f->moduleValueReported(1, 3, 7, 1, 261.6f);
    ASSERT_EQ(f->recorder.moduleValues.size(), 1u);
    EXPECT_EQ(f->recorder.moduleValues[0].slot, 3);
    EXPECT_EQ(f->recorder.moduleValues[0].word, 7);
    EXPECT_EQ(f->recorder.moduleValues[0].unit, 1);
}

TEST(Processor, CreateEditorKeepsTheNewestEditor)
{
    auto f = makeFilter();
    // The caller owns what createEditor returns, while the processor keeps just a pointer to the
    // latest one.
    std::unique_ptr<juce::AudioProcessorEditor> first(f->createEditor());
    EXPECT_EQ(f->getEditor(), first.get());
    EXPECT_EQ(first->getWidth(), 1014);
    EXPECT_EQ(first->getHeight(), 488);
    std::unique_ptr<juce::AudioProcessorEditor> second(f->createEditor());
    EXPECT_EQ(f->getEditor(), second.get());
    // JUCE expects the processor to be told before an editor is destroyed. The test does the host
    // wrapper's part here, ahead of the unique_ptrs releasing both editors.
    f->editorBeingDeleted(second.get());
    f->editorBeingDeleted(first.get());
}

// The kernel's reference tone reaches the host unchanged through the
// 32-frame staging, whatever the host's block sizes.
TEST(Processor, ReferenceToneStreamsThroughOddBlocks)
{
    constexpr double rate = 48000.0;
    auto f = makeFilter(rate, 45);
    f->getKernel()->referenceTone = true;

    // A second kernel, driven directly in 32-frame calls with the same rate, gives the expected
    // samples.
    vk::VektariQXKernel direct;
    direct.setSampleRate(rate);
    direct.initialise();
    direct.referenceTone = true;

    std::vector<float> hostOut;
    // The sizes sum to 680, which is 8 more than a multiple of 32, so successive rounds start at
    // staging offsets 0, 8, 16, 24, 0 and 8. The 512 block also exceeds the 45 frames announced to
    // prepareToPlay.
    const int sizes[] = {45, 19, 1, 31, 32, 33, 512, 7};
    for (int round = 0; round < 6; ++round) {
        for (int n : sizes) {
            juce::AudioBuffer<float> buffer(2, n);
            juce::MidiBuffer midi;
            f->processBlock(buffer, midi);
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(buffer.getSample(0, i), buffer.getSample(1, i));
                hostOut.push_back(buffer.getSample(0, i));
            }
        }
    }
    std::vector<float> expected;
    float l[32], r[32];
    float* outs[2] = {l, r};
    // Six rounds give 4080 samples, so the direct kernel renders 128 times for 4096 and the
    // surplus 16 are cut off.
    while (expected.size() < hostOut.size()) {
        direct.render(2, outs, 32);
        expected.insert(expected.end(), l, l + 32);
    }
    expected.resize(hostOut.size());
    // Exact equality from the first sample on: the staging may add neither delay nor rounding.
    EXPECT_EQ(hostOut, expected);
    EXPECT_NEAR(vk::test::zeroCrossingFrequency(hostOut, rate), 440.0, 0.5);
}

// The editor's seam reaches the processor's own parts.
TEST(Processor, ServicesReachTheProcessorsParts)
{
    auto f = makeFilter();
    // The calls below go through the interface, so they test what an editor can reach and not the
    // concrete class.
    ProcessorServices& services = *f;
    ASSERT_NE(services.getParameterTable(), nullptr);
    // Addresses are compared: both sides must hand out the very same lock, or holding one would
    // not exclude users of the other.
    EXPECT_EQ(&services.getModelLock(), &services.getParameterTable()->lock());
    f->setParameter(12, 0.25f);
    EXPECT_FLOAT_EQ(services.getParameterTable()->cachedValue(12), 0.25f);
    EXPECT_EQ(services.getParameterLongName(12), "Cutoff");
    EXPECT_TRUE(services.isParameterLearnable(248));
    EXPECT_FALSE(services.isParameterLearnable(249));
    EXPECT_FALSE(services.requestParameterDisplay(-1));
    // The reference tone is the kernel's.
    for (const bool on : {true, false}) {
        services.setReferenceTone(on);
        EXPECT_EQ(f->getKernel()->referenceTone.load(), on);
        EXPECT_EQ(services.isReferenceToneOn(), on);
    }
    EXPECT_EQ(&services.audioProcessor(), static_cast<juce::AudioProcessor*>(f.get()));
    EXPECT_EQ(services.getCpuLoad(), 0);
    EXPECT_NE(services.getMidiManager().getControlManager(), nullptr);
    ASSERT_NE(services.getPatchFilterManager(), nullptr);
    // The patch manager must refer to the same two program managers the services expose, not to
    // copies.
    EXPECT_EQ(services.getPatchFilterManager()->getLower(), services.getLowerFilterManager());
    EXPECT_EQ(services.getPatchFilterManager()->getUpper(), services.getUpperFilterManager());
    services.setDisplayPage(0.35f);
    EXPECT_FLOAT_EQ(services.getDisplayPage(), 0.35f);
}

// Initialise ends with the patch of slot 0 of the patch preferences and its
// two programs current (the default patch and programs without one).
TEST(Processor, InitialiseSelectsThePreferredPatchAndItsPrograms)
{
    {
        auto f = makeFilter();
        ASSERT_NE(f->getPatchFilterManager(), nullptr);
        EXPECT_EQ(f->getPatchFilterManager()->getCurrentPreset()->getId(), "Default");
        EXPECT_EQ(f->getLowerFilterManager()->getCurrentPreset()->getId(), "Default");
        // Two user programs and a patch naming them, made through the managers.
        vk::presets::MorvanePreset* lower = f->getLowerFilterManager()->saveAsNewPreset("Low");
        vk::presets::MorvanePreset* upper = f->getUpperFilterManager()->saveAsNewPreset("High");
        ASSERT_NE(lower, nullptr);
        ASSERT_NE(upper, nullptr);
        vk::presets::MorvanePreset* patch = f->getPatchFilterManager()->saveAsNewPreset("Start");
        ASSERT_NE(patch, nullptr);
        juce::StringArray p1, p2;
        patch->getAttributeValues("Program1", p1);
        patch->getAttributeValues("Program2", p2);
        // The pairing is crossed: Program1 holds the upper program's id and Program2 the lower
        // one's.
        EXPECT_EQ(p1, juce::StringArray({upper->getId()}));
        EXPECT_EQ(p2, juce::StringArray({lower->getId()}));
        ASSERT_TRUE(f->getPatchManager()->getPreferred().setPreferred(0, patch->getId()));
    }
    // The first filter is gone by now, so this new instance must find the preference and the
    // presets in what outlived it.
    auto f = makeFilter();
    EXPECT_EQ(f->getPatchFilterManager()->getCurrentPreset()->getName(), "Start");
    EXPECT_EQ(f->getLowerFilterManager()->getCurrentPreset()->getName(), "Low");
    EXPECT_EQ(f->getUpperFilterManager()->getCurrentPreset()->getName(), "High");
    // Selecting the patch and its programs during initialise must not count as an edit.
    EXPECT_FALSE(f->getPatchFilterManager()->getCurrentPreset()->isModified());
    f->getPatchManager()->getPreferred().setPreferred(0, "");
    // Destroyed before the next instance is built, so the two never exist side by side.
    f.reset();
    auto g = makeFilter();
    EXPECT_EQ(g->getPatchFilterManager()->getCurrentPreset()->getId(), "Default");
}
