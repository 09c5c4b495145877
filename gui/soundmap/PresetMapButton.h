#pragma once
// The marker of a map patch, wherever one is shown (map view, morph pad,
// preset list, instrument selector, the navigator): a shape chosen by the
// instrument class, filled with a radial gradient of the class's colours,
// outlined in dark grey, or in red when toggled on (the current patch).
// And the map's thumbnail navigator, with a 9 × 9 marker where the current
// patch lies. Message thread only.
#include "gui/kit/ViewportNavigator.h"
#include "gui/soundmap/SoundMapTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

namespace vk::soundmap {

// The six shapes, each in a 16 × 16 box: circle, square, triangle down,
// triangle up, diamond, flat bar. Made on first use; a marker of class t
// takes shape t mod 6.
inline constexpr int kMarkerShapeCount = 6;
const std::array<juce::Path, kMarkerShapeCount>& markerShapes();

// The classes' colours (ARGB, all at 70 % opacity): the edge colours are the
// map background's palette.
inline constexpr std::array<uint32_t, kInstrumentTypeCount> markerEdgeColours
    = {0xb2323232, 0xb2095809, 0xb217176a, 0xb27a1515, 0xb2197e7e, 0xb22e7a54,
       0xb22d547a, 0xb290902e, 0xb29c5f22, 0xb278a050, 0xb2484284, 0xb28f3679};
inline constexpr std::array<uint32_t, kInstrumentTypeCount> markerCentreColours
    = {0xb2323232, 0xb200ff00, 0xb20000ff, 0xb2ff0000, 0xb200ffff, 0xb200ff80,
       0xb20080ff, 0xb2ffff00, 0xb2ff8000, 0xb280ff00, 0xb21900ff, 0xb2190080};
inline constexpr uint32_t markerOutlineColour = 0xff4c4c4c;
inline constexpr uint32_t markerToggledOutlineColour = 0xffff0000;

// A class outside 0..11 draws as class 0.
inline constexpr int markerType(int type)
{
    return isInstrumentType(type) ? type : 0;
}

class PresetMapButton : public juce::ShapeButton {
public:
    static constexpr int kSize = 16;

    // Neither the entry nor its owner is owned; the entry may be null.
    PresetMapButton(PresetMapEntry* entry, InstrumentType type);

    // 16 × 16, the entry's name as the tooltip, the class's shape. The owner
    // sets the final bounds afterwards.
    void setEntry(PresetMapEntry* entry);
    PresetMapEntry* getEntry() const { return entry_; }
    // The class used while there is no entry (takes its shape at once).
    void setType(InstrumentType type);
    // The class the marker shows: the entry's, else its own; 0 when that is
    // not a class.
    int shownType() const;

    void paintButton(juce::Graphics& g, bool hovered, bool pressed) override;

private:
    void takeShape();

    PresetMapEntry* entry_ = nullptr;
    InstrumentType type_ = 0;
};

// The map's thumbnail navigator: the navigator over the map's viewport and
// a marker of the current patch above the thumbnail (toggled on, so red;
// hidden while there is no current patch).
class CMapNavigator : public gui::ViewportNavigator {
public:
    static constexpr int kMarkerSize = 9;
    static constexpr float kMapSize = 1024.0f;

    explicit CMapNavigator(const platform::MillisecondClock& clock = platform::systemMillisecondClock());
    ~CMapNavigator() override;

    PresetMapButton& marker() { return *marker_; }
    // Shows the marker at the patch's place on the map (its top-left corner
    // at the place scaled to the navigator), with its class; hides it for
    // none.
    void showCurrentPreset(const PresetMapEntry* current);

private:
    std::unique_ptr<PresetMapButton> marker_;
};

} // namespace vk::soundmap
