#pragma once
// Screenshots as PNG files (libpng), written by the test host and read back
// by the tests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vk::host {

// Pixels as 0xAARRGGBB, row by row from the top.
struct ArgbImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// An 8-bit RGBA PNG file; false when it could not be written.
bool writePng(const std::string& path, const ArgbImage& image);
// Any PNG file, converted to 8-bit ARGB; false when it cannot be read.
bool readPng(const std::string& path, ArgbImage& image);

} // namespace vk::host
