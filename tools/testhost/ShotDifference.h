#pragma once
// Where two screenshots differ, pixel by pixel (vk_compare_shots, which
// tools/page-shots.sh runs on each pair of shots).
#include "tools/testhost/PngFile.h"

namespace vk::host {

struct ShotDifference {
    bool sameSize = true; // false: nothing else is compared
    long pixels = 0; // how many pixels differ (in any channel, alpha too)
    // The smallest box holding them, edges included; meaningless for none.
    int left = 0, top = 0, right = -1, bottom = -1;
};

// A pixel differs where any channel (alpha too) differs by more than
// `tolerance` levels.
ShotDifference compareShots(const ArgbImage& a, const ArgbImage& b, int tolerance = 0);

} // namespace vk::host
