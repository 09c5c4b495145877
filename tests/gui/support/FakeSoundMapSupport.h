#pragma once
// The tests' ISoundMapSupport: a library of patches held in memory, a "live"
// parameter snapshot standing for the synthesizer, this instrument's map
// parameters and weights, and file paths the test chooses. Every call is
// recorded with the thread it came on (whether that was the message
// thread), so a test can check that the library and the processor were only
// reached on the message thread. Safe to call from several threads.
#include "gui/soundmap/ISoundMapSupport.h"
#include "gui/soundmap/MapParameters.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vk::test {

class FakeSoundMapSupport : public soundmap::ISoundMapSupport {
public:
    struct Patch {
        int64_t id = 0;
        std::string name;
        std::string author;
        soundmap::InstrumentType type = 0;
        soundmap::ParameterSnapshot values;
    };

    struct Call {
        std::string op;
        int64_t id = 0; // the patch or parameter index, where the call has one
        std::thread::id thread;
        bool onMessageThread = false;
    };

    FakeSoundMapSupport();

    // ---- The test's side ----
    void addPatch(const Patch& patch);
    // Patches with ids 1..count, classes id % 12, names "Patch <id>", and
    // parameter values from `value(id, index)` (every map parameter).
    void addPatches(int count, const std::function<float(int64_t id, int index)>& value);
    void setPaths(std::string cache, std::string background);
    // Runs inside loadPreset after the load (on the caller's thread).
    void onLoad(std::function<void(int64_t id)> hook);
    soundmap::ParameterSnapshot live() const;
    void setLive(const soundmap::ParameterSnapshot& values);
    int64_t currentPatch() const;
    std::vector<Call> calls() const;
    // The calls that reach the library or the synthesizer and came off the
    // message thread.
    std::vector<Call> libraryCallsOffMessageThread() const;
    int count(const std::string& op) const;
    // How many times the operation was called with this patch or parameter.
    int count(const std::string& op, int64_t id) const;
    // The morph kind answered for one parameter (every other answers
    // Continuous, as the instrument's adapter does).
    void setMorphKind(int index, soundmap::MorphKind kind);
    platform::CountingSleeper& sleeper() { return sleeper_; }

    // ---- ISoundMapSupport ----
    int nextParameter(int index) override;
    float parameterWeight(int index) override;
    bool isMorphedLive(int index) override;
    soundmap::MorphKind parameterMorphKind(int index) override;
    soundmap::ParameterSnapshot newParameterSnapshot() override;
    void parameterFeatures(std::vector<float>& out, const soundmap::ParameterSnapshot& snapshot) override;
    void matrixFeatures(std::vector<float>& out, const soundmap::ParameterSnapshot& snapshot) override;
    soundmap::ParameterSnapshot captureParameters() override;
    void applyParameters(const soundmap::ParameterSnapshot& snapshot) override;
    float parameterValue(int index, const soundmap::ParameterSnapshot* snapshot) override;
    void setParameterValue(int index, soundmap::ParameterSnapshot* snapshot, float value) override;
    void morphEnded() override;
    int64_t nextPresetId(int64_t id) override;
    void loadPreset(int64_t id) override;
    std::string presetName(int64_t id) override;
    std::string presetAuthor(int64_t id) override;
    soundmap::InstrumentType presetInstrumentType(int64_t id) override;
    void presetSelected() override;
    void closeBrowser() override;
    std::string presetCachePath() override;
    std::string mapBackgroundPath(bool forReading) override;
    soundmap::ProcessLock& processLock() override { return busy_; }
    soundmap::RebuildGate& rebuildGate() override { return gate_; }
    // Recorded; a rebuild's session is the test's to check.
    void beginRebuild() override;
    void endRebuild() override;

    // Whether the operation reaches the library or the synthesizer.
    static bool isLibraryCall(const std::string& op);

private:
    void record(const char* op, int64_t id = 0);
    const Patch* patch(int64_t id) const; // null for an unknown id (lock held)

    mutable std::mutex lock_;
    std::map<int64_t, Patch> patches_;
    soundmap::ParameterSnapshot live_;
    int64_t current_ = 0;
    std::vector<Call> calls_;
    std::string cachePath_, backgroundPath_;
    std::function<void(int64_t)> onLoad_;
    std::map<int, soundmap::MorphKind> kinds_;
    platform::CountingSleeper sleeper_;
    soundmap::ProcessLock busy_{sleeper_};
    soundmap::RebuildGate gate_;
};

// A map entry at (x, y) named "Patch <id>".
inline soundmap::PresetMapEntry mapEntryAt(int64_t id, float x, float y, int type = 1)
{
    soundmap::PresetMapEntry e;
    e.id = id;
    e.type = type;
    e.x = x;
    e.y = y;
    soundmap::setEntryText(e.name, "Patch " + std::to_string(id));
    return e;
}

} // namespace vk::test
