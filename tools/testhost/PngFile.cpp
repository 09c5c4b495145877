/*
 * Converts between images packed as one 32-bit number per pixel and the byte-wise RGBA rows that
 * libpng's simplified API writes and reads.
 */
#include "tools/testhost/PngFile.h"

#include <png.h>

namespace vk::host {

bool writePng(const std::string& path, const ArgbImage& image)
{
    // The pixel count has to match the size exactly, because libpng takes its row lengths from
    // width and height and would read past a shorter buffer.
    if (image.width <= 0 || image.height <= 0
        || image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return false;
    std::vector<uint8_t> rgba(image.pixels.size() * 4);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint32_t p = image.pixels[i];
        // Shifts make the byte order independent of the machine's: 0x80FF4020 becomes FF 40 20 80.
        rgba[4 * i] = static_cast<uint8_t>(p >> 16);
        rgba[4 * i + 1] = static_cast<uint8_t>(p >> 8);
        rgba[4 * i + 2] = static_cast<uint8_t>(p);
        rgba[4 * i + 3] = static_cast<uint8_t>(p >> 24);
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    const bool ok = png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

bool readPng(const std::string& path, ArgbImage& image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0)
        return false;
    // Set after the header is read, which fills in the file's own format; this asks for a
    // conversion to RGBA instead.
    png.format = PNG_FORMAT_RGBA;
    // Checked before the buffer is allocated: 16384 x 16384 pixels of 4 bytes are already 1 GiB.
    if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
        png_image_free(&png);
        return false;
    }
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return false;
    }
    // The caller's image is touched from here on, so a failed read leaves it as it was.
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = (uint32_t(rgba[4 * i + 3]) << 24) | (uint32_t(rgba[4 * i]) << 16)
                          | (uint32_t(rgba[4 * i + 1]) << 8) | uint32_t(rgba[4 * i + 2]);
    return true;
}

} // namespace vk::host
