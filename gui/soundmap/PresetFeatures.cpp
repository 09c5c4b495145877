/*
 * Turns each patch into a map entry and a vector of weighted numbers for the map's scaling.
 * buildPresetFeatures walks the ids, gets each reading through the caller's reader and passes its
 * values to presetFeatureVector.
 */
#include "gui/soundmap/PresetFeatures.h"

namespace vk::soundmap {

PatchReading loadAndReadPatch(ISoundMapSupport& support, int64_t id)
{
    PatchReading r;
    // Loading comes first because captureParameters takes no id: it reads whatever is loaded.
    support.loadPreset(id);
    r.type = support.presetInstrumentType(id);
    r.values = support.captureParameters();
    r.name = support.presetName(id);
    r.author = support.presetAuthor(id);
    return r;
}

std::vector<float> presetFeatureVector(ISoundMapSupport& support, InstrumentType type, const ParameterSnapshot& values)
{
    std::vector<float> features(kInstrumentTypeCount, 0.0f);
    // An unknown class leaves all the class entries at 0.
    if (isInstrumentType(type))
        features[static_cast<size_t>(type)] = GenerationWeights::instrument * 7.0f;
    std::vector<float> part;
    support.matrixFeatures(part, values);
    for (float v : part)
        features.push_back(v * GenerationWeights::matrix);
    part.clear();
    support.parameterFeatures(part, values);
    for (float v : part)
        features.push_back(v * GenerationWeights::parameters);
    return features;
}

bool buildPresetFeatures(std::vector<PresetMapEntry>& entries, ISoundMapSupport& support, FeatureList& features,
                         const PatchReader& read)
{
    const ProcessLock::Hold busy(support.processLock());
    entries.clear();
    for (int64_t id = support.nextPresetId(-1); id != -1; id = support.nextPresetId(id)) {
        const std::optional<PatchReading> patch = read(id);
        if (!patch)
            return false;
        // The list is appended to, not cleared here, so it must arrive empty for vector i to
        // belong to entry i.
        features.push_back(presetFeatureVector(support, patch->type, patch->values));
        PresetMapEntry entry;
        entry.id = id;
        entry.type = isInstrumentType(patch->type) ? patch->type : 0;
        setEntryText(entry.name, patch->name);
        setEntryText(entry.author, patch->author);
        entries.push_back(entry);
    }
    return true;
}

} // namespace vk::soundmap
