#pragma once
// Where every child of the front panel stands, which skin draws it and
// which images the skins use: one table for the artwork generator (which
// draws slots, scales and captions under the controls) and for the front
// panel (which places the controls), so a control and its art cannot
// drift apart. Plain data, no JUCE.
#include <cstdint>
#include <span>

namespace vk::gui {

inline constexpr int kFrontPanelWidth = 1014;
inline constexpr int kFrontPanelHeight = 418;

// The product's front-panel skins (the VKT classes that draw images).
enum class Skin : std::uint8_t {
    LeftKnob,
    MiddleKnob,
    FlatKnob,
    WheelKnob,
    Left4PosKnob,
    Middle4PosKnob,
    LeftSlider,
    MiddleSlider,
    RightSlider,
    LeftSwitch2Pos,
    RightSwitch2Pos,
    Switch3Pos,
    BlueLed,
    Green2Led,
    OrangeLed,
    RedLed,
    WhiteLed,
    YellowLed,
    LfoButton,
    LfoLed,
};

enum class SkinKind : std::uint8_t {
    Knob, // one frame of a 64-frame strip, int(63 v)
    FourPosKnob, // frames 24, 30, 37 or 43 of the knob strip
    Slider, // one thumb image moved along the component's height
    Lever, // an N-frame strip, the top frame the highest position
    LedButton, // four images: off, off pressed, on, on pressed
    PushButton, // two images: off, on
    LfoLed, // the lit image scaled in alpha; the frame image gives the size
};

struct SkinArt {
    Skin skin;
    const char* className;
    SkinKind kind;
    int width; // the component's size
    int height;
    int imageCount;
    const char* images[4]; // resource names (the artwork table's names)
    int frames; // frames of the strip (images[0]); 1 for separate images
};

// Every skin, in the order of the enum.
std::span<const SkinArt> skinArts();
const SkinArt& skinArt(Skin skin);

// Where the caption of a control goes, relative to its visible art: above or
// below it. The artwork staggers the captions of close neighbours over two
// lines.
enum class CaptionSide : std::uint8_t { Above, Below };

struct Caption {
    const char* text;
    CaptionSide side;
};

// One single-id control, in the order the panel adds them (row 1-65).
struct ControlPlacement {
    int row;
    Skin skin;
    int id; // view id (a GUI-only id for 1011-1017)
    int x; // top-left corner in panel coordinates
    int y;
    const char* longName; // the parameter's long name in the parameter table ("" for GUI-only ids)
    Caption caption; // shortened from the long name
};
std::span<const ControlPlacement> controlPlacements();

inline constexpr int kLedRowY = 198;

// A radio row of LED buttons bound through a button group. A group whose
// first position has no LED (emptyFirst) lights nothing at position 0.
struct LedGroupPlacement {
    int id;
    Skin skin;
    bool emptyFirst;
    int ledCount;
    int xs[5]; // x of each LED, in position order (after the empty one)
    const char* labels[5]; // a label per LED ("" none), under the LED
    Caption caption; // the row's caption, centred over the row's LEDs
};
std::span<const LedGroupPlacement> ledGroupPlacements();

// The unbound LED buttons the panel listens to: memories 0-15, import, export.
enum class PanelButtonRole : std::uint8_t { Memory, Import, Export };
struct PanelButtonPlacement {
    PanelButtonRole role;
    int memory; // 0-15 for memories, -1 otherwise
    Skin skin;
    int x;
    const char* label; // under the LED
};
std::span<const PanelButtonPlacement> panelButtonPlacements();

// The captions of rows of LEDs that are not one group (the two hold
// switches): the caption is centred over the LEDs at [firstX, lastX + LED
// width). The memories and the project buttons are captioned by their
// section titles.
struct LedRowCaption {
    int firstX;
    int lastX;
    Caption caption;
};
std::span<const LedRowCaption> ledRowCaptions();

struct Bounds {
    int x;
    int y;
    int width;
    int height;
};
inline constexpr Bounds kKeyboardBounds{176, 272, 793, 138};
inline constexpr Bounds kSplitMarkerBounds{170, 259, 805, 30};
inline constexpr Bounds kSmallLcdBounds{476, 185, 98, 44};
// The split marker's triangle: 12 x 12 at the top of its strip.
inline constexpr int kSplitMarkerSize = 12;

// The on-screen keyboard: 61 keys of 13 key images.
struct KeyImage {
    const char* name; // resource name
    int width;
    int frames; // 3 (C, F, top C), 8 (D, E, G, A, B) or 2 (black keys)
    bool black;
};
inline constexpr int kWhiteKeyHeight = 138;
inline constexpr int kBlackKeyHeight = 84;
inline constexpr int kKeyCount = 61;
std::span<const KeyImage> keyImages(); // 13: C, C#, D, D#, E, F, F#, G, G#, A, A#, B, top C

struct KeyPlacement {
    int keyIndex; // offset from the lowest note
    int image; // index into keyImages()
    int x; // keyboard coordinates, y 0
};
// Every key, white keys first (so black keys lie on top).
std::span<const KeyPlacement> keyPlacements();

// Every child of the panel in the order the panel adds it (later children
// lie on top), with its bounds; the large children have no skin.
enum class PanelChildKind : std::uint8_t { Control, GroupLed, Button, Keyboard, SplitMarker, SmallLcd };
struct PanelChild {
    PanelChildKind kind;
    Skin skin; // meaningful for Control, GroupLed and Button
    int id; // the bound id; -1 for unbound LEDs and the large children
    Bounds bounds;
};
std::span<const PanelChild> frontPanelChildren();

} // namespace vk::gui
