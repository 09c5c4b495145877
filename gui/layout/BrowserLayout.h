#pragma once
// The placement table of the Sound Map browser's two control strips: the
// bar along the top (its thirteen image buttons, the name field and its
// background) and the instrument selector's "all" / "none" pair. Plain
// data: the components build their children from it and the artwork
// generator draws the bar's background (the window behind the name field,
// the trays behind the button groups) from it, so the two cannot drift
// apart.
#include <array>
#include <cstdint>
#include <string_view>

namespace vk::soundmap {

struct StripRect {
    int x, y, width, height;
};

// ---- The browser bar -------------------------------------------------------
inline constexpr int kBarWidth = 640;
inline constexpr int kBarHeight = 30;
inline constexpr const char* kBarBackgroundImage = "barBackground.png";
inline constexpr std::uint32_t kBarGreyColour = 0xff8c8c8c; // painted under the background image

// The images of the bar's buttons, all 38 × 23.
inline constexpr int kBarButtonWidth = 38;
inline constexpr int kBarButtonHeight = 23;

// The read-only field with the current patch's name.
inline constexpr std::string_view kBarNameFieldName = "preset";
inline constexpr StripRect kBarNameField = {87, 7, 137, 19};
inline constexpr std::string_view kBarNameFieldTooltip = "Current preset name";
inline constexpr const char* kBarNameFieldStartText = "<preset>";
inline constexpr std::uint32_t kBarNameTextColour = 0xff00ff00;

enum class BarButtonKind { Store, Recall, History, View };

struct BarButton {
    BarButtonKind kind;
    std::string_view name; // the component's name (a slot's store and recall buttons share it)
    StripRect bounds;
    std::string_view tooltip;
    const char* normalImage;
    const char* pressedImage;
    std::string_view command; // sent by a click
    std::string_view shiftCommand; // sent by a click with Shift held; empty: the same as command
    int slot; // a snapshot button's slot (N 0, E 1, S 2, W 3), else -1
    bool stretched; // images stretched to the button instead of keeping their proportions
};

// In the order the bar adds them (so each recall button lies above its
// store button).
inline constexpr std::array<BarButton, 13> kBarButtons = {{
    // clang-format off
    {BarButtonKind::Store, "snap W", {262, 5, 38, 23}, "Save current preset to snapshot memory #1", "barStoreW.png",
     "barStoreWPressed.png", "FW", "fw", 3, false},
    {BarButtonKind::Store, "snap N", {299, 5, 38, 23}, "Save current preset to snapshot memory #2", "barStoreN.png",
     "barStoreNPressed.png", "FN", "fn", 0, false},
    {BarButtonKind::Store, "snap S", {336, 5, 38, 23}, "Save current preset to snapshot memory #3", "barStoreS.png",
     "barStoreSPressed.png", "FS", "fs", 2, false},
    {BarButtonKind::Store, "snap E", {373, 5, 38, 23}, "Save current preset to snapshot memory #4", "barStoreE.png",
     "barStoreEPressed.png", "FE", "fe", 1, false},
    {BarButtonKind::Recall, "snap W", {262, 5, 38, 23},
     "Load preset from snapshot memory #1 (press \"Shift\" key to save)", "barRecallW.png", "barStoreWPressed.png",
     "FW", "fw", 3, false},
    {BarButtonKind::Recall, "snap N", {299, 5, 38, 23},
     "Load preset from snapshot memory #2 (press \"Shift\" key to save)", "barRecallN.png", "barStoreNPressed.png",
     "FN", "fn", 0, false},
    {BarButtonKind::Recall, "snap S", {336, 5, 38, 23},
     "Load preset from snapshot memory #3 (press \"Shift\" key to save)", "barRecallS.png", "barStoreSPressed.png",
     "FS", "fs", 2, false},
    {BarButtonKind::Recall, "snap E", {373, 5, 38, 23},
     "Load preset from snapshot memory #4 (press \"Shift\" key to save)", "barRecallE.png", "barStoreEPressed.png",
     "FE", "fe", 1, false},
    {BarButtonKind::History, "prev", {7, 5, 38, 23}, "Load previous preset from navigation history", "barPrev.png",
     "barPrevPressed.png", "<", "", -1, false},
    {BarButtonKind::History, "next", {44, 5, 38, 23}, "Load next preset in navigation history", "barNext.png",
     "barNextPressed.png", ">", "", -1, false},
    {BarButtonKind::View, "show map", {521, 5, 38, 23}, "Show presets using a map", "barShowMap.png",
     "barShowMapPressed.png", "SM", "", -1, false},
    {BarButtonKind::View, "show list", {558, 5, 38, 23}, "Show presets using a traditional list", "barShowList.png",
     "barShowListPressed.png", "SL", "", -1, true},
    {BarButtonKind::View, "show morpher", {595, 5, 38, 23}, "Show preset morpher view", "barShowMorpher.png",
     "barShowMorpherPressed.png", "SMo", "", -1, false},
    // clang-format on
}};

// The image buttons' looks: hovered, the normal image at this opacity under
// the overlay colour; pressed, the pressed image at full opacity (the view
// buttons name a pressed overlay, fully transparent).
inline constexpr float kHoverOpacity = 0.8428f;
inline constexpr std::uint32_t kHoverOverlayColour = 0x6c49dbab;
inline constexpr std::uint32_t kViewPressedOverlayColour = 0x00df3e25;

// ---- The instrument selector -----------------------------------------------
inline constexpr std::uint32_t kSelectorBackgroundColour = 0xff292b2a;
inline constexpr std::uint32_t kSelectorToggleTextColour = 0xffdce0df;
inline constexpr StripRect kSelectorAllNone = {42, 307, 38, 23};
inline constexpr const char* kSelectAllImage = "selectAll.png";
inline constexpr const char* kSelectAllPressedImage = "selectAllPressed.png";
inline constexpr const char* kSelectNoneImage = "selectNone.png";
inline constexpr const char* kSelectNonePressedImage = "selectNonePressed.png";

// Toggle k at (8, 8 + 24 k, 112, 24), its class marker at (107, 14 + 24 k,
// 12, 12).
constexpr StripRect selectorToggleBounds(int type)
{
    return {8, 8 + 24 * type, 112, 24};
}
constexpr StripRect selectorIconBounds(int type)
{
    return {107, 14 + 24 * type, 12, 12};
}

} // namespace vk::soundmap
