#pragma once
// Morphing: up to four stored sounds blended by where the user presses. Each
// of four slots (N 0, E 1, S 2, W 3) holds a map patch, its captured
// parameter values and a point on the surface; a press weights every filled
// slot by the inverse of its distance to the press, mixes their values and
// applies the whole result to the synthesizer; a drag keeps mixing and
// pushes only the continuous (live) parameters. The writes go through the
// Sound-Map support, so the editor hears them and the host does not.
//
// CMorphEngine does the arithmetic; CMorpherUtil holds one surface's morph
// state (the morph pad and the map view both derive from it);
// CMorpherArrowsComponent draws arrows from the slots to the morph point
// while the mouse is down. Message thread only.
#include "gui/soundmap/ISoundMapSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace vk::soundmap {

inline constexpr int kMorphSlotCount = 4;

// An arrow from (x1, y1) to the segment's middle (head 8 wide, 10 long),
// then a plain line from 0.49 of the way on to (x2, y2).
void drawMorphArrow(juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float thickness);

class CMorphEngine {
public:
    explicit CMorphEngine(ISoundMapSupport& adapter)
        : adapter_(adapter)
    {}

    // Writes every map parameter of `result`: the weighted mean of the
    // sources (rounded for stepped parameters) or, for switches, the value
    // of the most heavily weighted source (the lower slot on a tie). With
    // no weight above 0 there is nothing to mix: the result is left as it
    // is and false returned.
    bool morph(ParameterSnapshot& result, const std::array<const ParameterSnapshot*, kMorphSlotCount>& sources,
               const std::array<float, kMorphSlotCount>& weights);

private:
    ISoundMapSupport& adapter_;
};

class CMorpherUtil;

class CMorpherArrowsComponent final : public juce::Component {
public:
    static constexpr juce::uint32 kSlotArrowColour = 0xffff0000;
    static constexpr juce::uint32 kPressArrowColour = 0xff008000;

    explicit CMorpherArrowsComponent(const CMorpherUtil& util);

    void setFilledSlots(int mask) { mask_ = mask; }
    int filledSlots() const { return mask_; }
    void setPressPoint(juce::Point<float> p) { press_ = p; }
    void setCurrentPoint(juce::Point<float> p) { current_ = p; }

    void paint(juce::Graphics& g) override;

private:
    const CMorpherUtil& util_;
    int mask_ = 0;
    juce::Point<float> press_, current_;
};

class CMorpherUtil {
public:
    static constexpr float kMinimumDistance = 0.000001f;
    static constexpr juce::uint32 kLineColour = 0xff00ffff;
    static constexpr float kLineThickness = 3.0f;

    // Adds the hidden arrows overlay to the surface and gives the surface
    // the morph cursor. Neither is owned; both outlive the util.
    CMorpherUtil(juce::Component& surface, ISoundMapSupport& adapter);
    virtual ~CMorpherUtil();

    // The result for a point (surface pixels): the first filled slot's
    // source, then the engine's mix. False (the result unchanged) when no
    // slot is filled.
    bool morphAt(float x, float y);
    // A press: morph, apply every map parameter, show the arrows.
    void startMorph(juce::Point<float> p);
    // A drag after a press: morph, push the live parameters, move the arrows.
    void dragMorph(juce::Point<float> p);
    // The release: the arrows go, the morph stays drawn as a line; after a
    // press that morphed, the host is told the values it changed.
    void endMorph();
    void pushLiveParameters();
    // The morph line, which the surface paints last.
    void paintMorphLine(juce::Graphics& g) const;

    // A slot's patch (null: empty) and its values; its point.
    void setSlot(int slot, PresetMapEntry* entry, const ParameterSnapshot& source);
    void setSlotPosition(int slot, juce::Point<float> position);
    PresetMapEntry* slotEntry(int slot) const;
    const ParameterSnapshot& slotSource(int slot) const;
    juce::Point<float> slotPosition(int slot) const;
    int filledSlotMask() const;

    const ParameterSnapshot& result() const { return result_; }
    bool isPressed() const { return pressed_; }
    bool isShowingLine() const { return showLine_; }
    void hideLine() { showLine_ = false; }
    // Press and current point as fractions of the surface's size.
    juce::Point<float> pressPoint() const { return pressPoint_; }
    juce::Point<float> currentPoint() const { return currentPoint_; }
    CMorpherArrowsComponent& arrows() { return *arrows_; }

protected:
    ISoundMapSupport& adapter_;

private:
    juce::Point<float> fractionOfSurface(juce::Point<float> p) const;

    juce::Component& surface_;
    std::unique_ptr<CMorpherArrowsComponent> arrows_;
    std::array<PresetMapEntry*, kMorphSlotCount> entries_{};
    std::array<juce::Point<float>, kMorphSlotCount> positions_{};
    std::array<ParameterSnapshot, kMorphSlotCount> sources_;
    ParameterSnapshot result_;
    CMorphEngine engine_;
    bool pressed_ = false;
    bool showLine_ = false;
    bool morphed_ = false; // the last press found a filled slot
    juce::Point<float> pressPoint_, currentPoint_;
};

} // namespace vk::soundmap
