// A program sounds the same whatever was loaded and played before it.
//
// Case: "Phase Pad" (upper layer effect 1: phaser) loaded and a chord played,
// then "Echo Steps" loaded and its layer effect 1 set to the phaser (dry/wet
// 0.4), then a chord; against the same on a fresh processor. Both end with
// the same upper-layer parameter values and the same stored program, so the
// chord must peak at the same level (within 0.1 dB).
//
// The chord once peaked at +18.8 dBFS instead of -0.8 dBFS: the pooled
// keyboard of one voice kept "Phase Pad"'s pitch, its jump to the new note
// (a whole-interval step without glide) fell short of the key by a rounding
// error and was added once more, so oscillator 1 sat at the frequency ceiling
// for a block and its triangle's integrator ran away.
#include "tools/factory/FactoryBuilder.h"
#include "tools/factory/FactoryRecipes.h"
#include "tests/tools/factory/FactoryTestSupport.h"
#include "tools/factory/HeadlessProcessor.h"

#include "presets/MorvaneFindFolder.h"
#include "presets/MorvanePreset.h"
#include "engine/core/AnalogRandom.h"
#include "plugin/parameters/ParameterMapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using namespace vk::factory;

namespace {

constexpr double kRate = 48000.0;

struct FreshStart {
    FreshStart()
    {
        ::setenv(vk::kSeedEnvironmentVariable, "4242", 1);
        // Start on the default patch even when another test installed the library.
        vk::presets::MorvaneFindFolder::defaultProductFolder().getChildFile("Save").deleteRecursively();
    }
};

void loadProgram(HeadlessProcessor& p, const std::string& id)
{
    const ProgramRecipe* r = test::factoryRecipes().findProgram(id);
    ASSERT_NE(r, nullptr) << id;
    auto& f = p.filter();
    vk::presets::MorvanePreset preset(f.getProgramManager(), programFile(test::factoryLibrary(), *r), "VektariProgram");
    ASSERT_TRUE(preset.load(&f.getUpperChunk()).wasOk()) << id;
}

// "Echo Steps" with the phaser as its first layer effect.
void echoStepsWithPhaser(HeadlessProcessor& p)
{
    loadProgram(p, "U_1064");
    p.setSlot(p.findSlot("UEf1Typ"), 4.5f / 6.0f);
    p.setSlot(p.findSlot("UEf1DW"), 0.4f);
}

// All notes off, 1 s of tails, then a four-note chord for 2 s: its peak over
// both channels in dBFS.
double chordPeakDb(HeadlessProcessor& p)
{
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    p.process(off);
    p.run(static_cast<int>(kRate / HeadlessProcessor::kBlockSize));
    std::vector<float> l, r;
    juce::MidiBuffer on;
    for (int k : {60, 64, 67, 71})
        on.addEvent(juce::MidiMessage::noteOn(1, k, static_cast<juce::uint8>(100)), 0);
    p.process(on, &l, &r);
    p.run(static_cast<int>(2.0 * kRate) / HeadlessProcessor::kBlockSize, &l, &r);
    float peak = 0.0f;
    for (size_t i = 0; i < l.size(); ++i)
        peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    return 20.0 * std::log10(std::max(peak, 1e-12f));
}

// The upper layer's slots (0-1009) as the table reads them back.
std::vector<float> upperSlots(HeadlessProcessor& p)
{
    auto& f = p.filter();
    std::lock_guard<std::recursive_mutex> lock(f.getModelLock());
    std::vector<float> v;
    for (int i = 0; i < 1010; ++i) {
        const juce::String name = f.getParameterTable()->getShortName(i);
        if (f.getParameterTable()->mapperAt(i) != nullptr && name.startsWith("U"))
            v.push_back(f.getParameterTable()->getValue(i));
    }
    return v;
}

// "Echo Steps" with the phaser on a fresh processor (alone) and on one that
// loaded "Phase Pad" and played a chord first (after).
class FactoryLoadOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(loadProgram(after, "U_1018"));
        chordPeakDb(after);
        ASSERT_NO_FATAL_FAILURE(echoStepsWithPhaser(alone));
        ASSERT_NO_FATAL_FAILURE(echoStepsWithPhaser(after));
    }

    FreshStart fresh; // before the processors
    HeadlessProcessor alone{kRate}, after{kRate};
};

TEST_F(FactoryLoadOrder, ProgramAfterAPhaserProgramKeepsItsValuesAndWords)
{
    EXPECT_EQ(upperSlots(alone), upperSlots(after));
    EXPECT_TRUE(alone.programChunk(1) == after.programChunk(1));
}

TEST_F(FactoryLoadOrder, ProgramAfterAPhaserProgramSoundsTheSame)
{
    EXPECT_NEAR(chordPeakDb(alone), chordPeakDb(after), 0.1);
}

} // namespace
