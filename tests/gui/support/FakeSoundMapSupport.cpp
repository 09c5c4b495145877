/*
 * Answers the sound map from memory: patches in a map ordered by id, and one live snapshot that
 * loading a patch or applying parameters overwrites. Interface calls that read or change either
 * pass through record, and the count methods and libraryCallsOffMessageThread filter copies of
 * that log. One mutex guards the patches, live values, log, paths, hook and morph kinds. It is not
 * recursive, so methods call record before they lock, and loadPreset runs the test's hook after
 * unlocking.
 */
#include "tests/gui/support/FakeSoundMapSupport.h"

#include <juce_events/juce_events.h>

#include <set>

namespace vk::test {

using soundmap::ParameterSnapshot;

FakeSoundMapSupport::FakeSoundMapSupport() = default;

// Replaces a patch that has the same id. The live values stay as they are, even when that patch is
// the current one.
void FakeSoundMapSupport::addPatch(const Patch& patch)
{
    std::lock_guard<std::mutex> guard(lock_);
    patches_[patch.id] = patch;
}

void FakeSoundMapSupport::addPatches(int count, const std::function<float(int64_t, int)>& value)
{
    for (int64_t id = 1; id <= count; ++id) {
        Patch p;
        p.id = id;
        p.name = "Patch " + std::to_string(id);
        p.author = "Fake";
        // Ids 1 to 11 get classes 1 to 11, id 12 gets class 0, and id 13 starts again at 1.
        p.type = static_cast<int>(id % soundmap::kInstrumentTypeCount);
        // Passing -1 asks for the first map parameter and a negative answer ends the walk. `value`
        // runs without the lock held, as addPatch takes it afterwards.
        for (int i = nextParameter(-1); i >= 0; i = nextParameter(i))
            p.values.set(i, value(id, i));
        addPatch(p);
    }
}

void FakeSoundMapSupport::setPaths(std::string cache, std::string background)
{
    std::lock_guard<std::mutex> guard(lock_);
    cachePath_ = std::move(cache);
    backgroundPath_ = std::move(background);
}

void FakeSoundMapSupport::onLoad(std::function<void(int64_t)> hook)
{
    std::lock_guard<std::mutex> guard(lock_);
    onLoad_ = std::move(hook);
}

ParameterSnapshot FakeSoundMapSupport::live() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return live_;
}

void FakeSoundMapSupport::setLive(const ParameterSnapshot& values)
{
    std::lock_guard<std::mutex> guard(lock_);
    live_ = values;
}

// Stays 0 until loadPreset is given a known id; an unknown id leaves it unchanged.
int64_t FakeSoundMapSupport::currentPatch() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return current_;
}

std::vector<FakeSoundMapSupport::Call> FakeSoundMapSupport::calls() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

std::vector<FakeSoundMapSupport::Call> FakeSoundMapSupport::libraryCallsOffMessageThread() const
{
    std::vector<Call> off;
    // calls() returns a copy made under the lock, so other threads can go on recording during the
    // loop.
    for (const Call& c : calls())
        if (isLibraryCall(c.op) && !c.onMessageThread)
            off.push_back(c);
    return off;
}

int FakeSoundMapSupport::count(const std::string& op) const
{
    int n = 0;
    for (const Call& c : calls())
        n += c.op == op ? 1 : 0;
    return n;
}

int FakeSoundMapSupport::count(const std::string& op, int64_t id) const
{
    int n = 0;
    for (const Call& c : calls())
        n += c.op == op && c.id == id ? 1 : 0;
    return n;
}

void FakeSoundMapSupport::setMorphKind(int index, soundmap::MorphKind kind)
{
    std::lock_guard<std::mutex> guard(lock_);
    kinds_[index] = kind;
}

bool FakeSoundMapSupport::isLibraryCall(const std::string& op)
{
    // These must match the strings given to record letter for letter. parameterFeatures and
    // matrixFeatures are left out: they work on the caller's snapshot and may come from another
    // thread.
    static const std::set<std::string> library
        = {"captureParameters", "applyParameters", "parameterValue(live)", "setParameterValue(live)",
           "loadPreset",        "presetName",      "presetAuthor",         "presetInstrumentType",
           "presetSelected",    "closeBrowser",    "beginRebuild",         "endRebuild",
           "morphEnded"};
    return library.count(op) != 0;
}

// Takes the lock itself, so a caller that already holds it would lock the same mutex twice.
void FakeSoundMapSupport::record(const char* op, int64_t id)
{
    Call c;
    c.op = op;
    c.id = id;
    c.thread = std::this_thread::get_id();
    c.onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(std::move(c));
}

// The pointer leads into patches_, where addPatch may overwrite the patch, so callers copy what
// they need before they unlock.
const FakeSoundMapSupport::Patch* FakeSoundMapSupport::patch(int64_t id) const
{
    const auto it = patches_.find(id);
    return it != patches_.end() ? &it->second : nullptr;
}

int FakeSoundMapSupport::nextParameter(int index)
{
    return soundmap::nextMapParameter(soundmap::vektariMapRanges(), index);
}

float FakeSoundMapSupport::parameterWeight(int index)
{
    return soundmap::vektariMapParameterWeight(index);
}

bool FakeSoundMapSupport::isMorphedLive(int index)
{
    return soundmap::isMapParameterMorphedLive(soundmap::vektariMapRanges(), index);
}

soundmap::MorphKind FakeSoundMapSupport::parameterMorphKind(int index)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = kinds_.find(index);
    return it != kinds_.end() ? it->second : soundmap::MorphKind::Continuous;
}

ParameterSnapshot FakeSoundMapSupport::newParameterSnapshot()
{
    return {};
}

void FakeSoundMapSupport::parameterFeatures(std::vector<float>& out, const ParameterSnapshot& snapshot)
{
    record("parameterFeatures");
    // Appends without clearing `out`, in parameter order: a value of 0.5 with weight 2 adds 1.0.
    for (int i = nextParameter(-1); i >= 0; i = nextParameter(i))
        out.push_back(snapshot.get(i) * parameterWeight(i));
}

// Adds nothing to `out`, so the features come from the parameters alone.
void FakeSoundMapSupport::matrixFeatures(std::vector<float>&, const ParameterSnapshot&)
{
    record("matrixFeatures");
}

ParameterSnapshot FakeSoundMapSupport::captureParameters()
{
    record("captureParameters");
    std::lock_guard<std::mutex> guard(lock_);
    // Only map parameters are copied; the others keep a new snapshot's defaults.
    ParameterSnapshot s;
    for (int i = nextParameter(-1); i >= 0; i = nextParameter(i))
        s.set(i, live_.get(i));
    return s;
}

void FakeSoundMapSupport::applyParameters(const ParameterSnapshot& snapshot)
{
    record("applyParameters");
    std::lock_guard<std::mutex> guard(lock_);
    // Live parameters outside the map keep their values.
    for (int i = nextParameter(-1); i >= 0; i = nextParameter(i))
        live_.set(i, snapshot.get(i));
}

float FakeSoundMapSupport::parameterValue(int index, const ParameterSnapshot* snapshot)
{
    // A null snapshot means the live values. Only that case is recorded, so work on a caller's own
    // snapshot may happen on another thread without counting as a library call.
    if (snapshot != nullptr)
        return snapshot->get(index);
    record("parameterValue(live)", index);
    std::lock_guard<std::mutex> guard(lock_);
    return live_.get(index);
}

void FakeSoundMapSupport::setParameterValue(int index, ParameterSnapshot* snapshot, float value)
{
    if (snapshot != nullptr) {
        snapshot->set(index, value);
        return;
    }
    record("setParameterValue(live)", index);
    std::lock_guard<std::mutex> guard(lock_);
    live_.set(index, value);
}

// Walks the ids in ascending order: with patches 1, 2 and 5, -1 gives 1, then 2, then 5, then -1.
// An unknown id also gives -1, which ends the walk.
int64_t FakeSoundMapSupport::nextPresetId(int64_t id)
{
    record("nextPresetId", id);
    std::lock_guard<std::mutex> guard(lock_);
    if (id == -1)
        return patches_.empty() ? -1 : patches_.begin()->first;
    auto it = patches_.find(id);
    if (it == patches_.end() || ++it == patches_.end())
        return -1;
    return it->first;
}

void FakeSoundMapSupport::loadPreset(int64_t id)
{
    record("loadPreset", id);
    std::function<void(int64_t)> hook;
    {
        // The block ends the lock before the hook runs, so the hook may call live() or
        // currentPatch(), which lock too. An unknown id changes neither value, but the hook still
        // hears of it.
        std::lock_guard<std::mutex> guard(lock_);
        if (const Patch* p = patch(id)) {
            current_ = id;
            live_ = p->values;
        }
        hook = onLoad_;
    }
    if (hook)
        hook(id);
}

std::string FakeSoundMapSupport::presetName(int64_t id)
{
    record("presetName", id);
    std::lock_guard<std::mutex> guard(lock_);
    const Patch* p = patch(id);
    // An unknown id is answered with "Default" here, an empty author in presetAuthor and type 0 in
    // presetInstrumentType.
    return p != nullptr ? p->name : "Default";
}

std::string FakeSoundMapSupport::presetAuthor(int64_t id)
{
    record("presetAuthor", id);
    std::lock_guard<std::mutex> guard(lock_);
    const Patch* p = patch(id);
    return p != nullptr ? p->author : "";
}

soundmap::InstrumentType FakeSoundMapSupport::presetInstrumentType(int64_t id)
{
    record("presetInstrumentType", id);
    std::lock_guard<std::mutex> guard(lock_);
    const Patch* p = patch(id);
    return p != nullptr ? p->type : 0;
}

void FakeSoundMapSupport::presetSelected()
{
    record("presetSelected");
}

void FakeSoundMapSupport::morphEnded()
{
    record("morphEnded");
}

void FakeSoundMapSupport::closeBrowser()
{
    record("closeBrowser");
}

void FakeSoundMapSupport::beginRebuild()
{
    record("beginRebuild");
}

void FakeSoundMapSupport::endRebuild()
{
    record("endRebuild");
}

std::string FakeSoundMapSupport::presetCachePath()
{
    std::lock_guard<std::mutex> guard(lock_);
    return cachePath_;
}

// The flag is ignored: reading and writing get the same path.
std::string FakeSoundMapSupport::mapBackgroundPath(bool)
{
    std::lock_guard<std::mutex> guard(lock_);
    return backgroundPath_;
}

} // namespace vk::test
