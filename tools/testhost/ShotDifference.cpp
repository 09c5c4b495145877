#include "tools/testhost/ShotDifference.h"

#include <algorithm>

namespace vk::host {

ShotDifference compareShots(const ArgbImage& a, const ArgbImage& b)
{
    ShotDifference d;
    if (a.width != b.width || a.height != b.height) {
        d.sameSize = false;
        return d;
    }
    d.left = a.width;
    d.top = a.height;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y)) {
                ++d.pixels;
                d.left = std::min(d.left, x);
                d.right = std::max(d.right, x);
                d.top = std::min(d.top, y);
                d.bottom = std::max(d.bottom, y);
            }
    return d;
}

} // namespace vk::host
