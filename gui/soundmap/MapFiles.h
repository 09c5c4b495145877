#pragma once
// The map's two files in the save folder, written by a rebuild and read by
// every new map view; shared by every instance on the machine and editable
// by hand, so every reader checks what it reads.
//
// "presetCache.dat": one line per map patch, in entry order,
//   id,type,x,y,flagA,flagB,name,author   ("%lld,%d,%e,%e,%d,%d,%s,%s\n")
// numbers in the C locale whatever the process locale, name and author as
// UTF-8 of at most 23 bytes (control characters written as spaces).
//
// "mapBackground.png": 1024 × 1024 RGB, 8 bits a channel; pixel (i, j) shows
// map position (i, j): a soft cloud under each patch in its class's colour.
//
// Both files are replaced only by a complete new file (a temporary file
// renamed over the old one): a failed or stopped write leaves the old file.
// A rebuild writes the two as a pair (writeMapFiles), once both are made:
// the cache and its background always belong together.
// Writers and readers run on any thread; they touch nothing but the file.
#include "gui/soundmap/SoundMapTypes.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace vk::soundmap {

// True when the work should stop (a cancelled rebuild). May be empty.
using StopCheck = std::function<bool()>;

inline constexpr int kMapSize = 1024; // the map and its background, in map units and pixels
inline constexpr float kMapExtent = 1023.0f; // positions span 0..1023
inline constexpr int kMaxMapEntries = 4096;
inline constexpr size_t kMaxMapFileBytes = 8 * 1024 * 1024;
inline constexpr size_t kCacheLineBytes = 256; // only the first 256 bytes of a cache line are read

// The twelve class colours of the background (and the markers' edges).
inline constexpr std::array<std::array<uint8_t, 3>, kInstrumentTypeCount> kMapPalette = {{
    {50, 50, 50},
    {9, 88, 9},
    {23, 23, 106},
    {122, 21, 21},
    {25, 126, 126},
    {46, 122, 84},
    {45, 84, 122},
    {144, 144, 46},
    {156, 95, 34},
    {120, 160, 80},
    {72, 66, 132},
    {143, 54, 121},
}};

// ---- The cache ------------------------------------------------------------------
// One line of the cache, line feed included.
std::string presetCacheLine(const PresetMapEntry& entry);
// Writes every entry; an empty path writes nothing. An empty folder in the
// file's place is removed first; a folder with contents is not, and the
// write fails naming it. The error of a failed write is returned (the old
// file is then as it was).
juce::Result writePresetCache(const std::vector<PresetMapEntry>& entries, const std::string& path);
// Replaces the entries with the file's (an empty path changes nothing). A
// missing file, or one larger than 8 MiB, gives no entries. Lines that do
// not hold six numbers each followed by a comma and then some text are
// skipped, and so are lines with a class outside 0-11, an id below 1 or a
// position that is not finite; positions are clamped to 0..1023, flags read
// as 0 or 1, name and author are cut to their valid UTF-8 of at most 23
// bytes. At most 4,096 entries are read.
void readPresetCache(std::vector<PresetMapEntry>& entries, const std::string& path);
// Copies point k into entry k (the adapter's id order). Nothing is written:
// the cache goes with its background (writeMapFiles).
void storeMapCoordinates(std::vector<PresetMapEntry>& entries, const std::vector<MapPoint>& points);

// ---- The background -------------------------------------------------------------
// Each patch adds 40 − d^0.66 (d its distance in map units, never below 0)
// times its class colour to every cell; the sums are scaled together into
// 40..255. A cloud ends 267.5 units from its patch: Limited visits only the
// cells within 268 units, WholeGrid every cell (the same bytes, slower).
enum class BackgroundRender { Limited, WholeGrid };
// An RGB image of 1024 × 1024; an invalid image when `stop` answered true
// (it is asked between rows). Entries of no class are left out.
juce::Image renderMapBackground(const std::vector<PresetMapEntry>& entries, const StopCheck& stop = {},
                                BackgroundRender reach = BackgroundRender::Limited);
// Renders and writes the background as PNG at `path` (an empty path writes
// nothing), replacing an empty folder of that name as the cache writer
// does. A stopped render writes nothing and answers ok: the caller asks its
// stop check again. A failed write answers its error.
juce::Result writeMapBackground(const std::vector<PresetMapEntry>& entries, const std::string& path,
                                const StopCheck& stop = {});
// A rebuilt map's pair: the background rendered from `entries` (a valid
// 1024 × 1024 image) and the cache of the same entries. The background is
// replaced first, then the cache; when the cache cannot be written the old
// background is put back (or the new one removed where there was none), so
// a failure leaves both files as they were (its error says so when the old
// background could not be put back). An empty path writes nothing for its
// file.
juce::Result writeMapFiles(const std::vector<PresetMapEntry>& entries, const juce::Image& background,
                           const std::string& cachePath, const std::string& backgroundPath);
// The factory map as its install left it, without a background (the
// install writes none: drawing takes a few tenths of a second, which a
// plug-in's start-up should not pay): drawn from the cache and written, once,
// before the first map view reads it. Nothing when a background is there or
// the cache is not the installed factory map (presets::holdsInstalledFactoryMap):
// a background missing beside a map the user rebuilt stays missing. True
// when one was written.
bool drawFactoryMapBackground(const std::string& cachePath, const std::string& backgroundPath);
// The background at `path`: invalid unless the file holds at most 8 MiB and
// its PNG header says 1024 × 1024 (checked before anything is decoded).
juce::Image readMapBackground(const std::string& path);
// Whether the bytes start with a PNG signature and an image header of 1024
// × 1024.
bool isMapBackgroundHeader(const void* data, size_t size);

} // namespace vk::soundmap
