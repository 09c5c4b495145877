#pragma once
// The product's colours (ARGB): the look-and-feel's four and the front
// panel's own. The artwork generator draws every image from these; the
// look-and-feel and the self-drawn widgets use the same names.
#include <cstdint>

namespace vk::gui::palette {

// The look-and-feel's four.
inline constexpr std::uint32_t darkColour = 0xff1b1b1b;
inline constexpr std::uint32_t greyColour = 0xff9b9b9b;
inline constexpr std::uint32_t lightColour = 0xfff5f5f5;
inline constexpr std::uint32_t amberColour = 0xffd09d4c;

// The front panel: dark brushed metal, engraved lines, light captions and
// amber section titles.
inline constexpr std::uint32_t panelMetal = 0xff2a2c30; // the panel's base tone
inline constexpr std::uint32_t panelMetalDark = 0xff202225; // recesses, the header band
inline constexpr std::uint32_t panelMetalLight = 0xff44474c; // bevels catching the light
inline constexpr std::uint32_t sectionLine = 0xff5c6067; // section box outlines
inline constexpr std::uint32_t sectionShadow = 0xff15171a; // the dark side of an engraved line
inline constexpr std::uint32_t titleBar = 0xff17181b; // a section's title bar
inline constexpr std::uint32_t titleText = amberColour; // section titles
inline constexpr std::uint32_t captionText = 0xffdcdee2; // control captions
inline constexpr std::uint32_t labelText = 0xffaeb2b8; // position labels under LEDs
inline constexpr std::uint32_t scaleTick = 0xffb4b8be; // knob scales and slider ticks
inline constexpr std::uint32_t slotFloor = 0xff08090a; // slider slots, wheel well
inline constexpr std::uint32_t lcdGlass = 0xff0b0c0d; // the small LCD's window
inline constexpr std::uint32_t lcdBezel = 0xff3a3d42;
inline constexpr std::uint32_t keyBed = 0xff0d0d0e; // under and around the keys
inline constexpr std::uint32_t markerRail = 0xff141517; // the split marker's rail
inline constexpr std::uint32_t splitMarker = 0xffc74e2a; // the split marker's triangle (drawn by its widget)

// Knobs, levers and thumbs.
inline constexpr std::uint32_t knobSkirt = 0xff121314;
inline constexpr std::uint32_t knobCapLight = 0xffd9dce0;
inline constexpr std::uint32_t knobCapDark = 0xff6c7076;
inline constexpr std::uint32_t knobBodyLight = 0xff4a4d52;
inline constexpr std::uint32_t knobBodyDark = 0xff151618;
inline constexpr std::uint32_t pointer = 0xfff2f2f0;
inline constexpr std::uint32_t chromeLight = 0xfff4f5f7;
inline constexpr std::uint32_t chromeDark = 0xff5d6166;
inline constexpr std::uint32_t thumbBody = 0xff1c1d20;
inline constexpr std::uint32_t thumbLine = 0xfff0f0ee;

// Keys.
inline constexpr std::uint32_t ivory = 0xfff4f1e8;
inline constexpr std::uint32_t ivoryShade = 0xffcfcac0;
inline constexpr std::uint32_t ebony = 0xff17171a;
inline constexpr std::uint32_t ebonyLight = 0xff4a4b50;

// LED lamps when lit.
inline constexpr std::uint32_t ledBlue = 0xff46a6ff;
inline constexpr std::uint32_t ledGreen = 0xff45e35a;
inline constexpr std::uint32_t ledOrange = 0xffff8a1e;
inline constexpr std::uint32_t ledRed = 0xffff3a2e;
inline constexpr std::uint32_t ledWhite = 0xfff6f8ff;
inline constexpr std::uint32_t ledYellow = 0xffffd93a;

// The Sound Map's morph pad: the slots' wells and the plates under its
// texts (the texts themselves are drawn by the pad).
inline constexpr std::uint32_t padWell = 0xff121316;
inline constexpr std::uint32_t padPlate = 0xff17181b;
inline constexpr std::uint32_t padText = 0xffdce0df;

// The small LCD's text (drawn by its widget on the window).
inline constexpr std::uint32_t lcdText = 0xffff0000;

} // namespace vk::gui::palette
