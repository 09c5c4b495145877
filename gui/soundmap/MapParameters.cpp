/*
 * Holds the parameter table and the lookups over it; a walk feeds each returned index back into
 * nextMapParameter until it answers -1.
 */
#include "gui/soundmap/MapParameters.h"

namespace vk::soundmap {

const std::vector<ParameterRange>& vektariMapRanges()
{
    // Built on the first call, which C++ makes thread-safe; the walk follows this order.
    static const std::vector<ParameterRange> ranges = {{0, 48, 3}, {92, 140, 3}, {211, 233, 2}};
    return ranges;
}

int nextMapParameter(const std::vector<ParameterRange>& ranges, int index)
{
    // Any negative index starts the walk, not just -1.
    if (index < 0)
        return ranges.empty() ? -1 : ranges.front().first;
    for (size_t k = 0; k < ranges.size(); ++k) {
        const ParameterRange& r = ranges[k];
        if (index < r.first || index > r.last)
            continue;
        if (index + 1 <= r.last)
            return index + 1;
        // The end of one range leads to the start of the next: 48 gives 92, 140 gives 211, and 233
        // ends the walk.
        return k + 1 < ranges.size() ? ranges[k + 1].first : -1;
    }
    return -1;
}

bool isMapParameterMorphedLive(const std::vector<ParameterRange>& ranges, int index)
{
    for (const ParameterRange& r : ranges)
        if (index >= r.first && index <= r.last)
            return (r.flags & ParameterRange::kMorphedLive) != 0;
    return false;
}

float vektariMapParameterWeight(int index)
{
    switch (index) {
    case 10: // oscillator mixer
    case 214: // oscillator 2 waveform
        return 5.0f;
    case 11: // high-pass cutoff
    case 12: // low-pass cutoff
    case 13: // resonance
        return 6.0f;
    case 21: // envelope 1 attack, decay, sustain
    case 22:
    case 23:
    case 25: // envelope 2 attack, decay, sustain
    case 26:
    case 27:
        return 4.0f;
    case 24: // the releases
    case 28:
        return 2.0f;
    default:
        // Also reached by 102 (92 + 10), though 10 itself weighs 5.
        return 0.5f;
    }
}

} // namespace vk::soundmap
