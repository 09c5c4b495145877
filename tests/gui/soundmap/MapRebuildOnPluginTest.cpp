// The map rebuild on the real plug-in, with the factory library installed
// and the editor open: the files it writes, and the user's session after it
// (the sound with its unsaved edits, the current patch, its name and
// modified flag, the criteria) as it was before, with the host told every
// value once, at the end, and the editor told only on the message thread.
#include "gui/soundmap/PresetMapBuilder.h"
#include "gui/soundmap/VektariSoundMapAdapter.h"

#include "tests/gui/support/EditorFixture.h"
#include "tests/gui/support/FactoryDataFolder.h"
#include "tests/presets/ManagerTestSupport.h"
#include "presets/MorvaneFindFolder.h"
#include "tests/gui/support/RecordingParameterListener.h"
#include "tests/gui/support/RecordingProcessorListener.h"
#include "tests/gui/support/ScriptedPrompts.h"
#include "presets/VektariMultiFilterManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>

namespace vk::soundmap {
namespace {

using presets::test::deliverPostedMessages;
using Call = test::RecordingProcessorListener::Call;
using test::saveFolder;

// What a rebuild must leave as it was.
struct Session {
    std::vector<float> values; // every parameter
    juce::String patch, patchName, upperName;
    bool patchModified = false;
    juce::StringArray criterion;

    static Session of(plugin::VektariAudioFilter& f)
    {
        Session s;
        for (int i = 0; i < f.getNumParameters(); ++i)
            s.values.push_back(f.getParameter(i));
        presets::VektariMultiFilterManager& patches = *f.getPatchFilterManager();
        s.patch = patches.getCurrentPreset()->getId();
        s.patchName = patches.getCurrentPreset()->getName();
        s.patchModified = patches.isModified();
        s.upperName = patches.getUpper()->getCurrentPreset()->getName();
        s.criterion = patches.getCriterionValues(1);
        return s;
    }
};

class MapRebuildOnPlugin : public test::EditorFixture {
protected:
    static void SetUpTestSuite() { test::installFactoryLibraryAlone(); }
    static void TearDownTestSuite() { saveFolder().deleteRecursively(); }

    void SetUp() override
    {
        deliverPostedMessages();
        openEditor();
        cacheFile().deleteFile();
        backgroundFile().deleteFile();
        // The user's session: a factory patch, its sound and name edited and
        // not saved, a criterion set.
        adapter.loadPreset(2007);
        deliverPostedMessages();
        filter().setParameter(12, 0.123f);
        filter().setParameter(104, 0.877f);
        filter().setParameter(300, 0.5f);
        presets::MorvanePreset* current = patches.getCurrentPreset();
        current->setName("My Edit");
        patches.setModified(current, true, true);
        patches.setCriterionAttribute(1, "Project");
        patches.setCriterionValues(1, {"Factory"});
        deliverPostedMessages();
        before = Session::of(filter());
        ASSERT_EQ(before.patch, "U_2007");
        ASSERT_TRUE(before.patchModified);
    }

    juce::File cacheFile() { return juce::File(juce::String(adapter.presetCachePath())); }
    juce::File backgroundFile() { return juce::File(juce::String(adapter.mapBackgroundPath(true))); }

    void expectSessionAsBefore()
    {
        const Session after = Session::of(filter());
        ASSERT_EQ(after.values.size(), before.values.size());
        for (size_t i = 0; i < before.values.size(); ++i)
            EXPECT_EQ(after.values[i], before.values[i]) << "parameter " << i;
        EXPECT_EQ(after.patch, before.patch);
        EXPECT_EQ(after.patchName, "My Edit");
        EXPECT_TRUE(after.patchModified);
        EXPECT_EQ(after.upperName, before.upperName);
        EXPECT_EQ(after.criterion, before.criterion);
    }

    // Nothing reached the host during the rebuild; once it ended, each host
    // index once with its restored value.
    void expectHostToldOnceAtTheEnd(test::RecordingProcessorListener& host)
    {
        EXPECT_TRUE(host.calls().empty()) << host.calls().size() << " calls during the rebuild";
        deliverPostedMessages();
        const std::vector<Call> calls = host.calls();
        ASSERT_EQ(calls.size(), 211u);
        for (int i = 0; i < 211; ++i) {
            EXPECT_EQ(calls[static_cast<size_t>(i)].kind, Call::Change);
            EXPECT_EQ(calls[static_cast<size_t>(i)].index, i);
            EXPECT_EQ(calls[static_cast<size_t>(i)].value, before.values[static_cast<size_t>(i)]) << i;
        }
        EXPECT_FALSE(filter().isRepublishHeld());
    }

    // The editor's side: a listener on every view id of its bus, recording
    // the threads it is called on.
    static std::vector<int> everyViewId()
    {
        std::vector<int> ids;
        for (int id = 0; id <= gui::MorvaneAudioFilterEditor::kLastBusId; ++id)
            ids.push_back(id);
        return ids;
    }

    // The rebuild's loads and the restore reached the editor, and its
    // listeners were called on the message thread alone.
    static void expectEditorToldOnTheMessageThreadOnly(const test::RecordingParameterListener& editorSide)
    {
        deliverPostedMessages();
        EXPECT_FALSE(editorSide.calls().empty()) << "the editor heard nothing of the rebuild";
        for (const auto& c : editorSide.callsOffMessageThread())
            ADD_FAILURE() << "view id " << c.id << " called off the message thread";
    }

    presets::VektariMultiFilterManager& patches = *filter().getPatchFilterManager();
    VektariSoundMapAdapter adapter{patches, filter(), nullptr};
    test::ScriptedPrompts prompts;
    Session before;
};

// What the editor's lists hear of the library: every notice, with the
// thread's count of them when the rebuild's worker checked in at stage 1.
struct LibraryNotices final : presets::MorvanePresetFilterManagerListener {
    void presetFilterManagerMessage(int type, int int1, int, void*) override { heard.emplace_back(type, int1); }
    std::vector<std::pair<int, int>> heard;
};

TEST_F(MapRebuildOnPlugin, EveryFactoryPatchIsPlacedAndTheSessionSurvives)
{
    test::RecordingProcessorListener host(filter());
    test::RecordingParameterListener editorSide(productEditor(), everyViewId());
    LibraryNotices notices;
    patches.addListener(&notices);
    std::atomic<int> heardWhileReading{-1};
    prompts.answerProgress(PresetMapBuilder::kWindowTitle, [&](const test::ScriptedPrompts::ProgressEvent& e) {
        if (e.kind == e.Status && e.status == MapRebuildJob::kStageTexts[1]) {
            // Every patch is read, and its notices delivered by now (the
            // reads ran on the message thread in posted calls).
            juce::WaitableEvent delivered;
            juce::MessageManager::callAsync([&] {
                heardWhileReading = static_cast<int>(notices.heard.size());
                delivered.signal();
            });
            delivered.wait(); // the worker holds here until the message thread has looked
        }
        return false;
    });
    const RebuildResult r = PresetMapBuilder(adapter, prompts).rebuild();
    EXPECT_EQ(r.outcome, RebuildOutcome::Finished) << r.error;

    std::vector<PresetMapEntry> entries;
    readPresetCache(entries, cacheFile().getFullPathName().toStdString());
    std::vector<int64_t> ids;
    for (const PresetMapEntry& e : entries) {
        ids.push_back(e.id);
        EXPECT_TRUE(e.x >= 0.0f && e.x <= 1023.0f && e.y >= 0.0f && e.y <= 1023.0f) << e.id;
        EXPECT_EQ(e.type, adapter.presetInstrumentType(e.id)) << e.id;
        if (e.id != 2007) { // the current patch's name is the user's unsaved one again
            EXPECT_EQ(std::string(e.name), adapter.presetName(e.id).substr(0, 23)) << e.id;
        }
    }
    std::vector<int64_t> expected;
    for (int64_t id = 2001; id <= 2024; ++id)
        expected.push_back(id);
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(readMapBackground(backgroundFile().getFullPathName().toStdString()).isValid());

    expectSessionAsBefore();
    expectHostToldOnceAtTheEnd(host);
    expectSessionAsBefore();
    expectEditorToldOnTheMessageThreadOnly(editorSide);
    // The lists heard nothing of the 24 loads while they ran, and then each
    // kind of notice once from each of the three filter managers: one
    // refresh, for the restored session.
    EXPECT_EQ(heardWhileReading.load(), 0);
    deliverPostedMessages();
    EXPECT_FALSE(notices.heard.empty());
    const std::set<std::pair<int, int>> kinds(notices.heard.begin(), notices.heard.end());
    EXPECT_LE(notices.heard.size(), 3 * kinds.size());
    for (const auto& kind : kinds)
        EXPECT_LE(std::count(notices.heard.begin(), notices.heard.end(), kind), 3) << kind.first << ", " << kind.second;
    patches.removeListener(&notices);
}

TEST_F(MapRebuildOnPlugin, ACancelInTheFirstStageKeepsTheFilesAndTheSession)
{
    ASSERT_TRUE(cacheFile().replaceWithText("old"));
    ASSERT_TRUE(backgroundFile().replaceWithText("old"));
    test::RecordingProcessorListener host(filter());
    test::RecordingParameterListener editorSide(productEditor(), everyViewId());
    prompts.answerProgress(PresetMapBuilder::kWindowTitle, [](const test::ScriptedPrompts::ProgressEvent& e) {
        return e.kind == e.Check && e.status == MapRebuildJob::kStageTexts[0] && e.checksInStatus == 6;
    });
    const RebuildResult r = PresetMapBuilder(adapter, prompts).rebuild();
    EXPECT_EQ(r.outcome, RebuildOutcome::Cancelled);
    EXPECT_TRUE(prompts.lastProgressRun().endedByItself);
    EXPECT_EQ(cacheFile().loadFileAsString(), "old");
    EXPECT_EQ(backgroundFile().loadFileAsString(), "old");
    expectSessionAsBefore();
    expectHostToldOnceAtTheEnd(host);
    expectEditorToldOnTheMessageThreadOnly(editorSide);
}

// The closing figures of the factory map: how well two dimensions hold the
// patches' feature distances.
TEST_F(MapRebuildOnPlugin, TheFactoryMapsFit)
{
    std::vector<PresetMapEntry> entries;
    FeatureList features;
    ASSERT_TRUE(buildPresetFeatures(entries, adapter, features, [this](int64_t id) {
        return std::optional<PatchReading>(loadAndReadPatch(adapter, id));
    }));
    ASSERT_EQ(features.size(), 24u);
    CMDSScalerEngine engine;
    Eigen::MatrixXf distances, centred, vectors;
    Eigen::VectorXf lambda;
    engine.computeDistances(distances, features);
    engine.transform(centred, distances);
    const float trace = centred.trace(); // the sum of all eigenvalues
    ASSERT_TRUE(engine.decompose(vectors, lambda, centred));
    std::vector<MapPoint> points;
    engine.computeCoordinates(points, vectors, lambda);
    double misfit = 0.0, total = 0.0;
    for (Eigen::Index i = 0; i < distances.rows(); ++i)
        for (Eigen::Index j = 0; j < i; ++j) {
            const double d = distances(i, j);
            const double d2 = std::hypot(points[static_cast<size_t>(i)].x - points[static_cast<size_t>(j)].x,
                                         points[static_cast<size_t>(i)].y - points[static_cast<size_t>(j)].y);
            misfit += (d - d2) * (d - d2);
            total += d * d;
        }
    const double stress = std::sqrt(misfit / total);
    const double share = (lambda(lambda.size() - 1) + lambda(lambda.size() - 2)) / trace;
    RecordProperty("stress1", std::to_string(stress));
    RecordProperty("twoAxesShare", std::to_string(share));
    std::printf("factory map: stress-1 %.4f, (l1 + l2) / sum l %.4f\n", stress, share);
    EXPECT_GT(stress, 0.0);
    EXPECT_LT(stress, 1.0);
    EXPECT_GT(share, 0.0);
    EXPECT_LE(share, 1.0);
}

} // namespace
} // namespace vk::soundmap
