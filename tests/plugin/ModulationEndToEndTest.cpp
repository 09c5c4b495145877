// The arpeggiator, the step sequencer and the Galaxy modulator through the
// processor: settings go through the program model, keys through the MIDI
// input, and what comes out is read from the kernel's voices, the audio and
// the editor's reports.
#include "plugin/VektariAudioFilter.h"
#include "tests/plugin/support/JuceTestEnvironment.h"
#include "tests/plugin/support/RecordingEditorServices.h"

#include "engine/kernel/VektariQXKernel.h"
#include "engine/modules/Envelope.h"
#include "engine/program/KernelProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace vk::plugin;

namespace {

constexpr double kRate = 48000.0;
constexpr int kFrames = 32;

class ReportingFilter : public VektariAudioFilter {
public:
    EditorServices* activeEditorServices() override { return &recorder; }
    vk::test::RecordingEditorServices recorder;
};

struct Processor {
    std::unique_ptr<ReportingFilter> f = std::make_unique<ReportingFilter>();
    vk::VektariQXKernel* kernel = nullptr;
    vk::VektariKernelProgram* program = nullptr;
    std::vector<float> left; // every frame rendered since construction
    int blocks = 0;

    Processor()
    {
        EXPECT_TRUE(f->initialise());
        f->setRateAndBufferSizeDetails(kRate, kFrames);
        f->prepareToPlay(kRate, kFrames);
        kernel = dynamic_cast<vk::VektariQXKernel*>(f->getKernel());
        program = dynamic_cast<vk::VektariKernelProgram*>(f->getKernelProgram());
        // Audio first, then the idle timer marks the kernel running and the
        // default patch posted by the program model is executed.
        process();
        for (int waited = 0; waited < 2000 && !f->getKernel()->running.load(); waited += 60)
            vk::test::runMessageLoop(60);
        EXPECT_TRUE(f->getKernel()->running.load());
        for (int b = 0; b < 64; ++b)
            process();
        f->recorder.payloads.clear();
        f->recorder.guiMessageIds.clear();
    }

    void process(juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer(2, kFrames);
        f->processBlock(buffer, midi);
        left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kFrames);
        ++blocks;
        f->getKernel()->dispatchGuiRecords();
    }
    void keys(std::initializer_list<int> notes, bool on = true)
    {
        juce::MidiBuffer midi;
        for (int n : notes)
            midi.addEvent(on ? juce::MidiMessage::noteOn(1, n, static_cast<juce::uint8>(100))
                             : juce::MidiMessage::noteOff(1, n),
                          0);
        process(midi);
    }
    std::vector<int> soundingNotes(int part)
    {
        std::vector<int> notes;
        for (int v = 0; v < vk::kVoiceCount; ++v) {
            vk::Voice& voice = kernel->voice(v);
            if (voice.partIndex() == part && voice.state() == vk::kVoiceOn)
                notes.push_back(voice.note);
        }
        return notes;
    }
};

TEST(EndToEnd, ArpeggiatorPlaysUpInWholeMode)
{
    Processor p;
    ASSERT_NE(p.kernel, nullptr);
    ASSERT_NE(p.program, nullptr);
    {
        std::lock_guard<std::recursive_mutex> lock(p.f->getModelLock());
        p.program->setArpeggiatorMode(1); // up
        p.program->applyKeyModes();
    }
    p.process();
    p.process();
    ASSERT_TRUE(p.kernel->arpeggiator().routes(0));
    EXPECT_NEAR(p.kernel->arpeggiator().clock().rate, 418.14f, 0.01f);

    p.keys({60, 64, 67});
    std::vector<int> pitches;
    std::vector<int> onsetFrames;
    std::vector<int> before;
    for (int b = 0; b < 300 * 60 && onsetFrames.size() < 41; ++b) {
        const std::vector<int> now = p.soundingNotes(0);
        for (int n : now)
            if (std::find(before.begin(), before.end(), n) == before.end()) {
                pitches.push_back(n);
                onsetFrames.push_back(p.blocks * kFrames);
            }
        before = now;
        p.process();
    }
    ASSERT_GE(onsetFrames.size(), 41u);
    EXPECT_EQ(std::vector<int>(pitches.begin(), pitches.begin() + 4), (std::vector<int>{60, 64, 67, 60}));
    const double mean = static_cast<double>(onsetFrames.back() - onsetFrames.front()) / 40.0;
    EXPECT_NEAR(mean, 6887.0, 1.0);
    EXPECT_TRUE(p.soundingNotes(1).empty()); // Whole mode: the lower layer stays silent
}

TEST(EndToEnd, SequencerGatesReattackTheEnvelopesEveryHalfSecond)
{
    Processor p;
    {
        std::lock_guard<std::recursive_mutex> lock(p.f->getModelLock());
        for (int s = 0; s < 32; ++s)
            p.program->setModuleWord(1, 24, 87 + s, 1); // lane 0 gate flags
    }
    p.process();
    p.f->recorder.notifications.clear();
    p.keys({60});
    // The blocks where each envelope of the sounding voice enters its attack.
    std::vector<int> attacks[2];
    uint32_t stages[2] = {99, 99};
    for (int b = 0; b < 750 * 6; ++b) {
        p.process();
        for (int v = 0; v < vk::kVoiceCount; ++v) {
            vk::Voice& voice = p.kernel->voice(v);
            if (voice.partIndex() != 0 || voice.state() != vk::kVoiceOn)
                continue;
            for (int m = 0; m < voice.ownModules; ++m) {
                vk::ModuleRecord* r = voice.modules[m];
                if (r == nullptr || vk::moduleword::type(r->word) != vk::kTypeEnvelope)
                    continue;
                const int e = r->block->slot == vk::kSlotEnv1 ? 0 : 1;
                const uint32_t stage = static_cast<vk::EnvelopeModule*>(r)->stage();
                if (stage == vk::kStageAttack && stages[e] != vk::kStageAttack)
                    attacks[e].push_back(b);
                stages[e] = stage;
            }
        }
    }
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        ASSERT_GE(attacks[e].size(), 6u);
        for (size_t i = 1; i < attacks[e].size(); ++i) {
            const int gap = attacks[e][i] - attacks[e][i - 1];
            EXPECT_NEAR(gap, 750, 1) << i; // 500 ms at 48 kHz
        }
    }
    // The editor hears each step of the upper layer's sequencer.
    int stepReports = 0;
    for (const auto& n : p.f->recorder.notifications)
        if (n.id == 1014)
            ++stepReports;
    EXPECT_NEAR(stepReports, 6, 1);
}

TEST(EndToEnd, OneGalaxyRecordPerFiftyFiveBlocksReachesTheEditor)
{
    Processor p;
    const int blocks = 55 * 20;
    for (int b = 0; b < blocks; ++b)
        p.process();
    int upper = 0;
    for (const auto& payload : p.f->recorder.payloads) {
        if (payload->kind != 2)
            continue;
        EXPECT_EQ(payload->valueCount, 20);
        if (payload->header[0] == 0)
            ++upper;
    }
    EXPECT_NEAR(upper, 20, 1);
}

} // namespace
