#pragma once
// The browsing vocabulary of the Sound Map: the views and controls (map
// view, morph pad, preset list, browser bar, zoom buttons) never change the
// browsing state themselves; they call the browser's IPresetSelector or send
// it one of these command strings (compared exactly, case included).
#include "gui/soundmap/SoundMapTypes.h"

#include <array>
#include <string_view>

namespace vk::soundmap {

class IPresetSelector {
public:
    virtual ~IPresetSelector() = default;
    // The user chose a patch (list, marker, click-morph): the browser makes
    // it current with a history entry and loads it.
    virtual void selectPreset(PresetMapEntry* entry) = 0;
    // The caller replaced the map files and asks for the window to close.
    // It is the caller's very last action: it touches nothing of the browser
    // or its children afterwards.
    virtual void closeBrowser() = 0;
};

namespace command {
inline constexpr std::string_view kBack = "<";
inline constexpr std::string_view kForward = ">";
inline constexpr std::string_view kZoomIn = "ZI";
inline constexpr std::string_view kZoomOut = "ZO";
inline constexpr std::string_view kZoomActual = "ZA"; // zoom 1.0
inline constexpr std::string_view kZoomFit = "ZF"; // zoom 0.5
inline constexpr std::string_view kShowMap = "SM";
inline constexpr std::string_view kShowList = "SL";
inline constexpr std::string_view kShowMorpher = "SMo";
} // namespace command

// The four snapshot slots: N 0, E 1, S 2, W 3. Users know them by number
// (memory #1 is W, #2 N, #3 S, #4 E). Recalling an empty slot stores the
// current patch in it; storing always stores.
enum SnapshotSlot : int { kSlotNorth = 0, kSlotEast = 1, kSlotSouth = 2, kSlotWest = 3 };
inline constexpr int kSnapshotSlotCount = 4;

struct SnapshotSlotInfo {
    SnapshotSlot slot;
    int number; // the user's "#n"
    std::string_view recall;
    std::string_view store;
};

inline constexpr std::array<SnapshotSlotInfo, kSnapshotSlotCount> kSnapshotSlots = {{
    {kSlotNorth, 2, "FN", "fn"},
    {kSlotEast, 4, "FE", "fe"},
    {kSlotSouth, 3, "FS", "fs"},
    {kSlotWest, 1, "FW", "fw"},
}};

// The slot a recall or store command addresses (exact match), -1 for any
// other string.
constexpr int recallSlotOf(std::string_view command)
{
    for (const SnapshotSlotInfo& s : kSnapshotSlots)
        if (s.recall == command)
            return s.slot;
    return -1;
}
constexpr int storeSlotOf(std::string_view command)
{
    for (const SnapshotSlotInfo& s : kSnapshotSlots)
        if (s.store == command)
            return s.slot;
    return -1;
}

} // namespace vk::soundmap
