#pragma once
// The one door from the Sound Map (map builder, map view, morphing, browser)
// to the synthesizer and the preset library. VektariSoundMapAdapter binds it
// to this instrument; tests give a fake (tests/gui/support).
//
// Threads. Operations marked [message thread] reach the preset library or
// the processor and are made on the message thread only (the map builder's
// worker posts them there). The others read data fixed at construction or
// only the snapshot they are given, and may be called from any thread.
#include "gui/soundmap/ProcessLock.h"
#include "gui/soundmap/RebuildGate.h"
#include "gui/soundmap/SoundMapTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vk::soundmap {

// Map preset ids and the patch manager's keys: "U_<n>" gives n (read as the
// C library reads a signed 64-bit decimal: leading white space and a sign
// accepted, digits up to the first other character, none giving 0); any
// other key gives 0. An id below 1 gives "Default", any other "U_<id>".
// A key is on the map only when it comes back unchanged from its id, and
// that id is 1 or more (isMapPresetKey).
int64_t presetIdFromKey(std::string_view key);
std::string presetKeyFromId(int64_t id);
bool isMapPresetKey(std::string_view key);

class ISoundMapSupport {
public:
    virtual ~ISoundMapSupport() = default;

    // ---- The map parameters (any thread) ----
    // The parameter after `index` in the ranges; -1 gives the first, the
    // last (or an index outside every range) gives -1.
    virtual int nextParameter(int index) = 0;
    virtual float parameterWeight(int index) = 0;
    virtual bool isMorphedLive(int index) = 0;
    virtual MorphKind parameterMorphKind(int index) = 0;
    virtual ParameterSnapshot newParameterSnapshot() = 0;
    // Appends value × weight for every map parameter, in order.
    virtual void parameterFeatures(std::vector<float>& out, const ParameterSnapshot& snapshot) = 0;
    // Appends the matrix features (none for this instrument).
    virtual void matrixFeatures(std::vector<float>& out, const ParameterSnapshot& snapshot) = 0;

    // ---- The synthesizer's parameters ----
    // [message thread] The processor's value of every map parameter.
    virtual ParameterSnapshot captureParameters() = 0;
    // [message thread] Sets every map parameter from the snapshot (the open
    // editor hears it, the host does not).
    virtual void applyParameters(const ParameterSnapshot& snapshot) = 0;
    // With a snapshot: its value (any thread). With null: the processor's
    // [message thread].
    virtual float parameterValue(int index, const ParameterSnapshot* snapshot) = 0;
    virtual void setParameterValue(int index, ParameterSnapshot* snapshot, float value) = 0;
    // [message thread] A press that morphed has ended: the host is told the
    // values that changed (once a press; the steps of a drag tell it
    // nothing).
    virtual void morphEnded() = 0;

    // ---- The map's patches ----
    // The next id of the map (any thread): -1 gives the smallest; -1 at the
    // end, for an empty map and for an id that is not on the map.
    virtual int64_t nextPresetId(int64_t id) = 0;
    // [message thread] Makes the patch current and loads it with its
    // programs; the host hears the loaded values.
    virtual void loadPreset(int64_t id) = 0;
    // [message thread] The patch's name, its "Project" (first value) and the
    // class of its upper program's "Type" (UTF-8; an unknown id answers for
    // the "Default" patch).
    virtual std::string presetName(int64_t id) = 0;
    virtual std::string presetAuthor(int64_t id) = 0;
    virtual InstrumentType presetInstrumentType(int64_t id) = 0;

    // ---- The browser ----
    // [message thread] After the browser made a patch current.
    virtual void presetSelected() = 0;
    // [message thread] Closes the Sound-Map window once the current callback
    // has returned; nothing when there is none.
    virtual void closeBrowser() = 0;

    // ---- A map rebuild ----
    // [message thread] Before the rebuild's worker starts: keeps the user's
    // session (the sound with its unsaved edits, the current patch and
    // programs with their names, attributes and modified flags, the
    // criteria) and holds the host's republish that each patch load would
    // send, and the library's notices to the editor's lists (which would
    // re-sort and re-list the library at every load).
    virtual void beginRebuild() = 0;
    // [message thread] Once the worker has ended, however: restores what
    // beginRebuild kept, then, in a step posted behind the notifications of
    // the loads and of the restore, releases the holds: the editor's lists
    // refresh once and the host is told every value once.
    virtual void endRebuild() = 0;

    // ---- Files and the busy counter (any thread) ----
    // Full paths (UTF-8) of "presetCache.dat" and "mapBackground.png" in the
    // save folder (the flag does not change the answer).
    virtual std::string presetCachePath() = 0;
    virtual std::string mapBackgroundPath(bool forReading) = 0;
    virtual ProcessLock& processLock() = 0;
    // The rebuild's worker holds a pass of it while it runs and stops when
    // it is abandoned (the support's owner going away).
    virtual RebuildGate& rebuildGate() = 0;
};

// What the adapter asks of the Sound-Map opener: close the window (the
// opener clears its pointer at once and deletes the window once the current
// callback has returned). Message thread.
class ISoundMapWindowCloser {
public:
    virtual ~ISoundMapWindowCloser() = default;
    virtual void closeSoundMapWindow() = 0;
};

} // namespace vk::soundmap
