#pragma once
// The front panel's keyboard and the split marker over it.
//
// VektariKeyboard: 61 keys playing notes 36 to 96 (octave -1 of the kit's
// base note 48), placed and drawn from the front panel's table
// (FrontPanelLayout.h: the 13 key strips, white keys first so black keys
// lie on top), 793 x 138.
//
// VektariMoveSplitComponent: a 12 x 12 triangle at the top of its strip
// that shows the split key (kParamSplitKey) over the left edge of its white
// key and sets it by dragging; visible only in "Split" mode (int(3 x value
// of kParamPlayMode) >= 2). It answers the mouse only on the triangle (the hot zone), so the
// keys under the rest of its strip stay playable. A drag stops at white
// keys 1..35 (the lowest C cannot be dragged to) and sets the split key
// without a begin or end. The value bubble of a press stands beside the
// triangle (a hidden child that moves with it) and follows it while the
// drag goes on.
//
// Message thread only.
#include "gui/kit/MVKeyboard.h"
#include "gui/kit/ParameterAttachment.h"

namespace vk::gui {

class VektariKeyboard final : public MVKeyboard {
public:
    static constexpr int kWidth = 793;
    static constexpr int kHeight = 138;

    explicit VektariKeyboard(MVGuiInterface* gui);
};

class VektariMoveSplitComponent final : public juce::Component, public MVParameterListener {
public:
    static constexpr int kMarkerSize = 12;
    static constexpr juce::uint32 kMarkerColour = 0xffc74e2a;

    // Registers for the play mode and the split key and takes their values.
    VektariMoveSplitComponent(MVGuiInterface* gui, MVKeyboard& keyboard);

    // The split key as an index of white keys from the keyboard's lowest C.
    static int whiteKeyIndexOfValue(float value, int lowestNote);
    // The note of a white key index (from the keyboard's lowest C).
    static int noteOfWhiteKeyIndex(int index, int lowestNote);

    int getWhiteKeyIndex() const { return whiteKeyIndex; }
    // Where the triangle is drawn (x of its left edge).
    int getMarkerX() const;
    bool isHot() const { return hot; }
    bool isDragging() const { return dragging; }

    void parameterChanged(int id, float value) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    // The hot zone only.
    bool hitTest(int x, int y) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    bool isOnMarker(juce::Point<int> p) const;
    void updateVisibility();
    void placeBubbleAnchor();

    MVGuiInterface* guiInterface;
    juce::Image markerImage;
    juce::Image markerHotImage;
    MVKeyboard& keyboard;
    juce::Component bubbleAnchor;
    int whiteKeyIndex = 0;
    bool dragging = false;
    bool hot = false;
    ParameterAttachments bindings;
};

} // namespace vk::gui
