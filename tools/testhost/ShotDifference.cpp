/*
 * Compares two images channel by channel, counting the pixels that differ and growing a box around
 * them.
 */
#include "tools/testhost/ShotDifference.h"

#include <algorithm>
#include <cstdlib>

namespace vk::host {

namespace {

bool differs(std::uint32_t p, std::uint32_t q, int tolerance)
{
    // One byte per channel: with a tolerance of 2, 0x10 and 0x12 pass as equal, 0x10 and 0x13
    // differ.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((p >> shift) & 0xffu) - static_cast<int>((q >> shift) & 0xffu)) > tolerance)
            return true;
    return false;
}

} // namespace

ShotDifference compareShots(const ArgbImage& a, const ArgbImage& b, int tolerance)
{
    ShotDifference d;
    if (a.width != b.width || a.height != b.height) {
        d.sameSize = false;
        return d;
    }
    // Starting beyond the last column and row lets the first differing pixel set both edges
    // through std::min.
    d.left = a.width;
    d.top = a.height;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (differs(a.at(x, y), b.at(x, y), tolerance)) {
                ++d.pixels;
                d.left = std::min(d.left, x);
                d.right = std::max(d.right, x);
                d.top = std::min(d.top, y);
                d.bottom = std::max(d.bottom, y);
            }
    return d;
}

} // namespace vk::host
