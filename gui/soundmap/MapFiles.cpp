/*
 * Stores the map as a text cache with one line per patch and a PNG picture drawn from the same
 * entries, and reads both back. presetCacheLine and parseCacheLine are a pair: a change to the
 * field order in one needs the same change in the other. renderMapBackground adds a coloured cloud
 * per entry into a float grid, then scales the sums to bytes. Content is built in memory before
 * replaceFile touches the disk. Damaged input is treated as missing: a bad line is dropped and a
 * bad picture gives an invalid image.
 */
#include "gui/soundmap/MapFiles.h"

#include "presets/FactoryLibrary.h"
#include "presets/FileReplace.h"
#include "plugin/parameters/ValueText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <png.h>

namespace vk::soundmap {

namespace {

// An empty folder in the file's place goes (as a file would be replaced);
// one with contents stays, and the replace reports it.
void removeEmptyFolder(const juce::File& file)
{
    if (file.isDirectory())
        file.deleteFile(); // removes only an empty folder
}

juce::Result replaceFile(const std::string& path, const void* data, size_t size)
{
    const juce::File file(juce::String::fromUTF8(path.data(), static_cast<int>(path.size())));
    removeEmptyFolder(file);
    return presets::writeFileReplacing(file, data, size);
}

// The field's valid UTF-8 (at most 23 bytes) with control characters as
// spaces: a line break would split the record.
void appendText(std::string& line, std::string_view field)
{
    for (char c : validUtf8Prefix(field, kEntryTextBytes - 1)) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass through unchanged, so multi-byte characters survive.
        line.push_back(u < 0x20 || u == 0x7f ? ' ' : c);
    }
}

// Reads a number followed by a comma at `pos`; false when there is none.
template <typename T> bool numberField(std::string_view line, size_t& pos, T& value)
{
    const char* begin = line.data() + pos;
    const char* end = line.data() + line.size();
    // from_chars takes no leading space, ignores the locale and reports a number too large for T
    // as an error. pos moves only on success: on "12,3" from 0, value becomes 12 and pos 3, the
    // first character after the comma.
    const auto [next, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || next == end || *next != ',')
        return false;
    pos = static_cast<size_t>(next - line.data()) + 1;
    return true;
}

bool parseCacheLine(std::string_view line, PresetMapEntry& entry)
{
    size_t pos = 0;
    int64_t id = 0;
    int type = 0, flagA = 0, flagB = 0;
    float x = 0.0f, y = 0.0f;
    if (!numberField(line, pos, id) || !numberField(line, pos, type) || !numberField(line, pos, x)
        || !numberField(line, pos, y) || !numberField(line, pos, flagA) || !numberField(line, pos, flagB))
        return false;
    // from_chars also accepts "inf" and "nan", hence the isfinite tests. Something must follow the
    // sixth comma; presetCacheLine ensures this, as it writes the comma between name and author
    // even when both are empty.
    if (pos >= line.size() || id < 1 || !isInstrumentType(type) || !std::isfinite(x) || !std::isfinite(y))
        return false;
    const std::string_view rest = line.substr(pos);
    // The first comma ends the name and the rest is the author, further commas included: "Pad,A,
    // B" gives "Pad" and "A, B". Without a comma the whole rest is the name and the author is
    // empty.
    const size_t comma = rest.find(',');
    entry = PresetMapEntry{};
    entry.id = id;
    entry.type = type;
    entry.x = std::clamp(x, 0.0f, kMapExtent);
    entry.y = std::clamp(y, 0.0f, kMapExtent);
    entry.flagA = flagA != 0 ? 1 : 0;
    entry.flagB = flagB != 0 ? 1 : 0;
    setEntryText(entry.name, rest.substr(0, comma));
    setEntryText(entry.author, comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1));
    return true;
}

uint32_t bigEndian32(const uint8_t* p)
{
    // Each byte is widened before its shift, since a plain uint8_t would be promoted to int, too
    // small for 0x80 << 24. Bytes 00 00 04 00 give 1024.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

} // namespace

// ---- The cache ---------------------------------------------------------------------

std::string presetCacheLine(const PresetMapEntry& e)
{
    // %e keeps six digits after the point: 512.5 becomes 5.125000e+02, and finer parts of a
    // coordinate are rounded.
    std::string line = plugin::formatText("%lld,%d,%e,%e,%d,%d,", static_cast<long long>(e.id), e.type,
                                          static_cast<double>(e.x), static_cast<double>(e.y), e.flagA, e.flagB)
                           .toStdString();
    appendText(line, std::string_view(e.name, strnlen(e.name, sizeof e.name)));
    line.push_back(',');
    appendText(line, std::string_view(e.author, strnlen(e.author, sizeof e.author)));
    line.push_back('\n');
    return line;
}

juce::Result writePresetCache(const std::vector<PresetMapEntry>& entries, const std::string& path)
{
    if (path.empty())
        return juce::Result::ok();
    std::string text;
    for (const PresetMapEntry& e : entries)
        text += presetCacheLine(e);
    return replaceFile(path, text.data(), text.size());
}

void readPresetCache(std::vector<PresetMapEntry>& entries, const std::string& path)
{
    // An empty path leaves the caller's list as it was; any other path clears it first, so an
    // unreadable file gives an empty list and not the old one.
    if (path.empty())
        return;
    entries.clear();
    juce::MemoryBlock data;
    if (!presets::readFileCapped(juce::File(juce::String::fromUTF8(path.data(), static_cast<int>(path.size()))),
                                 kMaxMapFileBytes, data))
        return;
    const std::string_view text(static_cast<const char*>(data.getData()), data.getSize());
    size_t begin = 0;
    while (begin < text.size() && entries.size() < static_cast<size_t>(kMaxMapEntries)) {
        size_t end = text.find('\n', begin);
        // The last line may lack its line break: its end and the next start are then both the
        // text's size, and the loop stops.
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        PresetMapEntry entry;
        // An over-long line is cut before parsing. A line that does not parse is skipped and the
        // ones after it are still read.
        if (parseCacheLine(line.substr(0, kCacheLineBytes), entry))
            entries.push_back(entry);
        begin = next;
    }
}

void storeMapCoordinates(std::vector<PresetMapEntry>& entries, const std::vector<MapPoint>& points)
{
    // Pairs by index, so the points must be in entry order; with fewer points the remaining
    // entries keep their coordinates.
    for (size_t k = 0; k < entries.size() && k < points.size(); ++k) {
        entries[k].x = points[k].x;
        entries[k].y = points[k].y;
    }
}

// ---- The background ----------------------------------------------------------------

juce::Image renderMapBackground(const std::vector<PresetMapEntry>& entries, const StopCheck& stop,
                                BackgroundRender reach)
{
    constexpr int n = kMapSize;
    // Beyond 268 units a cloud's weight is below 0: 268^0.66 > 40.
    constexpr int kReach = 268;
    std::vector<float> grid(static_cast<size_t>(n) * n * 3);
    for (size_t c = 0; c < grid.size(); c += 3) {
        grid[c] = 0.1f;
        grid[c + 1] = 0.2f;
        grid[c + 2] = 0.1f;
    }
    for (const PresetMapEntry& e : entries) {
        if (!isInstrumentType(e.type) || !std::isfinite(e.x) || !std::isfinite(e.y))
            continue;
        const float r = kMapPalette[static_cast<size_t>(e.type)][0] / 255.0f;
        const float g = kMapPalette[static_cast<size_t>(e.type)][1] / 255.0f;
        const float b = kMapPalette[static_cast<size_t>(e.type)][2] / 255.0f;
        int i0 = 0, i1 = n - 1, j0 = 0, j1 = n - 1;
        if (reach == BackgroundRender::Limited) {
            // For e.x = 100 the columns run from max(0, -168) = 0 to 368.
            i0 = static_cast<int>(std::max(0.0f, std::ceil(e.x - kReach)));
            i1 = static_cast<int>(std::min(n - 1.0f, std::floor(e.x + kReach)));
            j0 = static_cast<int>(std::max(0.0f, std::ceil(e.y - kReach)));
            j1 = static_cast<int>(std::min(n - 1.0f, std::floor(e.y + kReach)));
        }
        for (int j = j0; j <= j1; ++j) {
            // Tested once per row of each cloud; writeMapBackground takes the null image returned
            // here as "stopped".
            if (stop && stop())
                return {};
            const float dy = e.y - static_cast<float>(j);
            float* row = grid.data() + static_cast<size_t>(j) * n * 3;
            int from = i0, to = i1;
            if (reach == BackgroundRender::Limited) {
                // Only the row's cells within the cloud's disk (a cell beyond
                // it would add 0): a fifth of the square's cells fewer.
                const float across = static_cast<float>(kReach) * kReach - dy * dy;
                if (across < 0.0f)
                    continue;
                // The extra cell allows for rounding at the disk's edge; cells it adds beyond the
                // disk weigh 0. With dy = 160, across is 71824 - 25600 = 46224 and half is about
                // 216 instead of 268.
                const float half = std::sqrt(across) + 1.0f;
                from = std::max(i0, static_cast<int>(std::ceil(e.x - half)));
                to = std::min(i1, static_cast<int>(std::floor(e.x + half)));
            }
            for (int i = from; i <= to; ++i) {
                const float dx = e.x - static_cast<float>(i);
                // The weight is 40 minus the distance to the power 0.66: 40 at the centre, about
                // 19 at 100 units. Without the clamp below, far cells would subtract colour and
                // the full render would differ from the Limited one.
                float w = 40.0f - std::pow(dx * dx + dy * dy, 0.33f);
                if (w < 0.0f)
                    w = 0.0f;
                float* cell = row + static_cast<size_t>(i) * 3;
                cell[0] += r * w;
                cell[1] += g * w;
                cell[2] += b * w;
            }
        }
    }
    // One range covers the three channels, so the stronger channel of a cell stays the stronger.
    // The lowest value maps to 40 and the highest to 255. With no entries the grid holds just 0.1
    // and 0.2, which gives red and blue 40 and green about 255.
    float low = 10000000.0f, high = 0.0f;
    for (float v : grid) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // Every cell alike (never with the green base): all at the floor.
    const float scale = high > low ? 215.0f / (high - low) : 0.0f;
    // Created without clearing, as the loops below write every pixel.
    juce::Image image(juce::Image::RGB, n, n, false);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    auto toByte = [&](float v) {
        const float level = (v - low) * scale + 40.0f;
        // Clamped as an int before narrowing: a level rounded up to 256 would wrap to 0 as a byte.
        return static_cast<uint8_t>(std::clamp(static_cast<int>(level), 40, 255));
    };
    for (int j = 0; j < n; ++j) {
        const float* row = grid.data() + static_cast<size_t>(j) * n * 3;
        auto* out = reinterpret_cast<juce::PixelRGB*>(pixels.getLinePointer(j));
        for (int i = 0; i < n; ++i)
            out[i].setARGB(255, toByte(row[i * 3]), toByte(row[i * 3 + 1]), toByte(row[i * 3 + 2]));
    }
    return image;
}

juce::Result writeMapBackground(const std::vector<PresetMapEntry>& entries, const std::string& path,
                                const StopCheck& stop)
{
    if (path.empty())
        return juce::Result::ok();
    const juce::Image image = renderMapBackground(entries, stop);
    if (!image.isValid())
        return juce::Result::ok(); // stopped: the old file stays
    juce::MemoryOutputStream png(1 << 18);
    if (!juce::PNGImageFormat().writeImageToStream(image, png))
        return juce::Result::fail("cannot encode the map background");
    return replaceFile(path, png.getData(), png.getDataSize());
}

juce::Result writeMapFiles(const std::vector<PresetMapEntry>& entries, const juce::Image& background,
                           const std::string& cachePath, const std::string& backgroundPath)
{
    if (backgroundPath.empty())
        return writePresetCache(entries, cachePath);
    juce::MemoryOutputStream png(1 << 18);
    if (!juce::PNGImageFormat().writeImageToStream(background, png))
        return juce::Result::fail("cannot encode the map background");

    // The old background, to put back if the cache cannot follow it. One
    // that cannot be read (too large, not a file) is one no map view shows:
    // it goes, as a missing one would.
    const juce::File backgroundFile(
        juce::String::fromUTF8(backgroundPath.data(), static_cast<int>(backgroundPath.size())));
    juce::MemoryBlock old;
    // Has to be read before the replace below overwrites it.
    const bool hadOld = presets::readFileCapped(backgroundFile, kMaxMapFileBytes, old);
    // The picture goes first; when this fails, the cache has not been touched.
    if (const juce::Result r = replaceFile(backgroundPath, png.getData(), png.getDataSize()); r.failed())
        return r;
    const juce::Result cache = writePresetCache(entries, cachePath);
    if (cache.wasOk())
        return cache;
    // With no old picture the new one is deleted, so it does not stay beside the old cache. The
    // cache's error is returned even when this step succeeds.
    const bool putBack
        = hadOld ? presets::writeFileReplacing(backgroundFile, old).wasOk() : backgroundFile.deleteFile();
    if (!putBack)
        return juce::Result::fail(cache.getErrorMessage() + "; the previous map background could not be put back");
    return cache;
}

bool drawFactoryMapBackground(const std::string& cachePath, const std::string& backgroundPath)
{
    if (cachePath.empty() || backgroundPath.empty())
        return false;
    const juce::File cache(juce::String::fromUTF8(cachePath.data(), static_cast<int>(cachePath.size())));
    const juce::File background(juce::String::fromUTF8(backgroundPath.data(), static_cast<int>(backgroundPath.size())));
    // Draws only where no picture exists yet; an existing one is left alone and the answer is
    // false.
    if (background.exists() || !presets::holdsInstalledFactoryMap(cache.getParentDirectory()))
        return false;
    std::vector<PresetMapEntry> entries;
    readPresetCache(entries, cachePath);
    return writeMapBackground(entries, backgroundPath).wasOk();
}

bool isMapBackgroundHeader(const void* data, size_t size)
{
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The size test below comes first, so the reads stay within the 24 bytes: signature 0-7,
    // length 8-11, type 12-15, width 16-19, height 20-23.
    const auto* p = static_cast<const uint8_t*>(data);
    // The signature, then the first chunk: length 13, "IHDR", width, height.
    return size >= 24 && std::memcmp(p, kSignature, 8) == 0 && bigEndian32(p + 8) == 13
           && std::memcmp(p + 12, "IHDR", 4) == 0 && bigEndian32(p + 16) == static_cast<uint32_t>(kMapSize)
           && bigEndian32(p + 20) == static_cast<uint32_t>(kMapSize);
}

juce::Image readMapBackground(const std::string& path)
{
    juce::MemoryBlock data;
    if (path.empty()
        || !presets::readFileCapped(juce::File(juce::String::fromUTF8(path.data(), static_cast<int>(path.size()))),
                                    kMaxMapFileBytes, data)
        || !isMapBackgroundHeader(data.getData(), data.getSize()))
        return {};
    // libpng's own reader, not the framework's: the framework's error
    // handler returns into libpng instead of jumping back, so a damaged file
    // (a bad checksum, a cut stream) would end the process there.
    png_image png{};
    // libpng checks this field and refuses the structure when it does not match.
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, data.getData(), data.getSize()) == 0)
        return {};
    if (png.width != static_cast<png_uint_32>(kMapSize) || png.height != static_cast<png_uint_32>(kMapSize)) {
        png_image_free(&png);
        return {};
    }
    // Set before PNG_IMAGE_SIZE, which takes the bytes per pixel from it: 1024 × 1024 × 3 =
    // 3145728. It also makes libpng convert other pixel formats to RGB.
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means tightly packed rows, which the j × kMapSize × 3 offset below relies
    // on.
    if (png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return {};
    }
    juce::Image image(juce::Image::RGB, kMapSize, kMapSize, false);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int j = 0; j < kMapSize; ++j) {
        const uint8_t* in = rgb.data() + static_cast<size_t>(j) * kMapSize * 3;
        auto* out = reinterpret_cast<juce::PixelRGB*>(pixels.getLinePointer(j));
        for (int i = 0; i < kMapSize; ++i)
            out[i].setARGB(255, in[i * 3], in[i * 3 + 1], in[i * 3 + 2]);
    }
    return image;
}

} // namespace vk::soundmap
