// Compares two screenshots pixel by pixel (tools/page-shots.sh).
//
//   vk_compare_shots A.png B.png
//
// Exits 0, printing nothing, when both have the same size and the same
// pixels (alpha included); 1 when they differ, printing how many pixels
// differ and the box that holds them ("37 pixels differ within 12 x 5 at
// (324, 2)"), or the two sizes; 2 when one cannot be read.
#include "tools/testhost/PngFile.h"
#include "tools/testhost/ShotDifference.h"

#include <cstdio>
#include <utility>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s A.png B.png\n", argv[0]);
        return 2;
    }
    vk::host::ArgbImage a, b;
    for (auto [path, image] : {std::pair{argv[1], &a}, std::pair{argv[2], &b}})
        if (!vk::host::readPng(path, *image)) {
            std::fprintf(stderr, "%s: not a readable PNG file\n", path);
            return 2;
        }
    const vk::host::ShotDifference d = vk::host::compareShots(a, b);
    if (!d.sameSize) {
        std::printf("sizes differ: %d x %d and %d x %d\n", a.width, a.height, b.width, b.height);
        return 1;
    }
    if (d.pixels == 0)
        return 0;
    std::printf("%ld pixels differ within %d x %d at (%d, %d)\n", d.pixels, d.right - d.left + 1, d.bottom - d.top + 1,
                d.left, d.top);
    return 1;
}
