#pragma once
// The feature vectors of the map's patches: each patch loaded in turn and
// described by its class (12 entries, 7.0 at its class), the matrix
// features (none here) and its weighted map parameters (value × weight ×
// 7.0): 133 values for this instrument.
#include "gui/soundmap/ISoundMapSupport.h"
#include "gui/soundmap/MapScaler.h"

#include <functional>
#include <optional>

namespace vk::soundmap {

// What the builder learns of one patch once it is loaded.
struct PatchReading {
    InstrumentType type = 0;
    ParameterSnapshot values;
    std::string name;
    std::string author;
};

// Loads the patch and reads it through the support, on the calling thread
// (the message thread for the adapter).
PatchReading loadAndReadPatch(ISoundMapSupport& support, int64_t id);

// How the builder reaches a patch: the reading, or nothing when the work is
// to stop.
using PatchReader = std::function<std::optional<PatchReading>(int64_t id)>;

// The feature vector of a patch of class `type` with these values.
std::vector<float> presetFeatureVector(ISoundMapSupport& support, InstrumentType type, const ParameterSnapshot& values);

// Holds the busy counter, clears the entries and appends, for each map id in
// order, its entry (id, class, name and author cut to 23 bytes, flags 0,
// no position yet) and its feature vector. False when the reader answered
// nothing (the lists then hold the patches read so far).
bool buildPresetFeatures(std::vector<PresetMapEntry>& entries, ISoundMapSupport& support, FeatureList& features,
                         const PatchReader& read);

} // namespace vk::soundmap
