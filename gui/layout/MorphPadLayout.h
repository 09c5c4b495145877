#pragma once
// The morph pad's placement table: the four snapshot slots' points, name
// labels, slot buttons, commands and captions, in pad pixels. Plain data:
// the pad places its children by it and the artwork generator draws the
// pad's wells and plates by it, so the two cannot drift apart.
#include "gui/layout/Palette.h"

#include <array>
#include <string_view>

namespace vk::soundmap {

struct PadRect {
    int x, y, width, height;
};

struct PadSlot {
    int slot; // N 0, E 1, S 2, W 3
    float pointX, pointY; // where the slot's sound is at full weight
    PadRect label; // the slot's patch name
    PadRect button; // the slot's marker
    std::string_view command; // what the marker sends
    std::string_view caption;
    PadRect captionBox;
};

inline constexpr int kMorphPadSize = 512;
inline constexpr std::uint32_t kMorphPadTextColour = gui::palette::padText;
inline constexpr float kMorphPadTextHeight = 15.0f;
inline constexpr int kMorphCursorSize = 16;
inline constexpr int kMorphCursorHotSpot = 8;

// In the order the pad adds its children: W, N, S, E.
inline constexpr std::array<PadSlot, 4> kMorphPadSlots = {{
    {3, 32.0f, 256.0f, {40, 224, 104, 16}, {34, 240, 32, 32}, "FW", "Snap #1", {59, 204, 57, 14}},
    {0, 256.0f, 32.0f, {272, 72, 104, 16}, {240, 33, 32, 32}, "FN", "Snap #2", {295, 55, 57, 14}},
    {2, 256.0f, 480.0f, {128, 440, 104, 16}, {240, 447, 32, 32}, "FS", "Snap #3", {151, 424, 57, 14}},
    {1, 480.0f, 256.0f, {360, 296, 104, 16}, {447, 240, 32, 32}, "FE", "Snap #4", {403, 276, 57, 14}},
}};

// The image names of the pad's background and of its cursor.
inline constexpr const char* kMorphPadImage = "morphPad.png";
inline constexpr const char* kMorphCursorImage = "morphCursor.png";

} // namespace vk::soundmap
