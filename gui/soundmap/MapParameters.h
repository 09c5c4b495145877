#pragma once
// This instrument's map parameters: the three ranges the map compares and
// morphs (upper layer 0-48, lower layer 92-140, the switches and 233), each
// parameter's feature weight, and the walk over them. Plain data, any
// thread.
#include "gui/soundmap/SoundMapTypes.h"

#include <vector>

namespace vk::soundmap {

// The ranges, in walking order: {0, 48, 3}, {92, 140, 3}, {211, 233, 2}.
const std::vector<ParameterRange>& vektariMapRanges();
// The parameter after `index` in the ranges: -1 gives the first, the last
// or an index outside every range gives -1 (a walk from -1 visits 121).
int nextMapParameter(const std::vector<ParameterRange>& ranges, int index);
// Bit 0 of the flags of the first range that holds the index.
bool isMapParameterMorphedLive(const std::vector<ParameterRange>& ranges, int index);
// The feature weight by absolute index (the lower layer's copies weigh 0.5
// like every other parameter).
float vektariMapParameterWeight(int index);

} // namespace vk::soundmap
