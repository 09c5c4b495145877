/*
 * Sets up the key images and placements, and converts between split key values, notes and marker
 * positions. The marker's state is whiteKeyIndex: parameter changes and drags both set it, and
 * painting, hit testing and the bubble anchor derive their x from it. A drag writes the parameter
 * back through `bindings`.
 */
#include "gui/editor/VektariKeyboard.h"

#include "gui/layout/FrontPanelLayout.h"
#include "gui/kit/BubblePreferences.h"

#include "gui/images/ArtworkImages.h"
#include "gui/kit/ParameterAttachment.h"
#include "plugin/parameters/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace vk::gui {

namespace {

// White keys a drag may reach: the lowest C (0) is left out.
constexpr int kFirstDragIndex = 1;
// 61 keys from C to C hold 5 x 7 + 1 = 36 white keys, so 35 is the top C.
constexpr int kLastDragIndex = 35;
constexpr int kWhiteKeySpan = 36; // the marker's x steps: (width - 12) / 36 per white key

// Rounds down where C++ division rounds towards zero: floorDiv(-1, 12) is -1, not 0. The divisor
// must be positive.
int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

juce::Image makeMarker(juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, VektariMoveSplitComponent::kMarkerSize, VektariMoveSplitComponent::kMarkerSize,
                      true);
    juce::Graphics g(image);
    juce::Path triangle;
    triangle.addTriangle(0.0f, 0.0f, 6.0f, 12.0f, 12.0f, 0.0f);
    g.setColour(colour);
    g.fillPath(triangle);
    return image;
}

} // namespace

// ---- Keyboard -------------------------------------------------------------------------

VektariKeyboard::VektariKeyboard(MVGuiInterface* gui)
    : MVKeyboard(gui)
{
    const auto keyArt = keyImages();
    // The double bound keeps a longer art table from writing past `images`.
    for (size_t i = 0; i < keyArt.size() && i < images.size(); ++i) {
        images[i] = artwork::getImage(keyArt[i].name);
        imageSizes[i] = {keyArt[i].width, keyArt[i].black ? kBlackKeyHeight : kWhiteKeyHeight};
    }
    for (const KeyPlacement& key : keyPlacements())
        addKey(key.keyIndex, key.image, key.x);
    setSize(kWidth, kHeight);
    setOctave(-1);
}

// ---- Split marker ---------------------------------------------------------------------

VektariMoveSplitComponent::VektariMoveSplitComponent(MVGuiInterface* gui, MVKeyboard& kb)
    : guiInterface(gui),
      markerImage(makeMarker(juce::Colour(kMarkerColour))),
      markerHotImage(makeMarker(juce::Colour(kMarkerColour).brighter(0.6f))),
      keyboard(kb),
      bindings(gui, *this)
{
    // The anchor only marks a position for the value bubble; it stays hidden and lets the mouse
    // through to the triangle.
    bubbleAnchor.setInterceptsMouseClicks(false, false);
    addChildComponent(bubbleAnchor);
    bindings.attach(plugin::kParamPlayMode);
    bindings.attach(plugin::kParamSplitKey);
    if (guiInterface != nullptr)
        whiteKeyIndex
            = whiteKeyIndexOfValue(guiInterface->getParameter(plugin::kParamSplitKey), keyboard.getLowestNote());
    placeBubbleAnchor();
    updateVisibility();
}

int VektariMoveSplitComponent::whiteKeyIndexOfValue(float value, int lowestNote)
{
    // Clamping before the cast keeps the product between -128 and 256, so converting to int is
    // well defined; NaN and infinity count as 0.
    const float v = std::isfinite(value) ? std::clamp(value, -1.0f, 2.0f) : 0.0f;
    const int note = std::clamp(static_cast<int>(128.0f * v), 0, 127) - lowestNote;
    // Below the lowest C the index counts on downwards (off the keyboard).
    const int octave = floorDiv(note, 12);
    // k is the semitone within the octave, 0 to 11 even for notes below the keyboard. A black key
    // takes the white key to its left. Value 0.5 with lowest note 36: note 64 is 28 above, octave
    // 2, k 4, index 14 + 2 = 16. One semitone below the lowest C gives octave -1, k 11, index -1.
    const int k = note - 12 * octave;
    return 7 * octave + (k > 4 ? (k + 1) / 2 : k / 2);
}

int VektariMoveSplitComponent::noteOfWhiteKeyIndex(int index, int lowestNote)
{
    // Inverse for white keys, for indices from 0 up. Steps are two semitones, less one from F on
    // as E to F is a single semitone: index 16 has step 2 and gives 36 + 24 + 4 = 64.
    const int step = index % 7;
    return lowestNote + 12 * (index / 7) + 2 * step - (step >= 3 ? 1 : 0);
}

int VektariMoveSplitComponent::getMarkerX() const
{
    // Multiplying before dividing keeps fractions of a pixel from adding up over the keys. In a
    // strip 444 wide, index 10 lies at 432 x 10 / 36 = 120.
    return (getWidth() - kMarkerSize) * whiteKeyIndex / kWhiteKeySpan;
}

void VektariMoveSplitComponent::placeBubbleAnchor()
{
    bubbleAnchor.setBounds(getMarkerX(), 0, kMarkerSize, kMarkerSize);
}

bool VektariMoveSplitComponent::isOnMarker(juce::Point<int> p) const
{
    const int mx = getMarkerX();
    return mx < p.x && p.x < mx + kMarkerSize && 1 <= p.y && p.y <= 11;
}

void VektariMoveSplitComponent::updateVisibility()
{
    const float mode = guiInterface != nullptr ? guiInterface->getParameter(plugin::kParamPlayMode) : 0.0f;
    // Split starts at two thirds: 0.7 gives int(2.1) = 2 and shows the marker, 0.5 gives 1 and
    // hides it. Without an interface the mode is 0, so it is hidden.
    setVisible(std::isfinite(mode) && static_cast<int>(3.0f * std::clamp(mode, -1.0f, 2.0f)) >= 2);
}

void VektariMoveSplitComponent::parameterChanged(int id, float value)
{
    if (id == plugin::kParamPlayMode) {
        setVisible(std::isfinite(value) && static_cast<int>(3.0f * std::clamp(value, -1.0f, 2.0f)) >= 2);
    } else if (id == plugin::kParamSplitKey) {
        // The anchor moves together with the index, so an open bubble keeps to the triangle
        // whether a drag or another source changed the value.
        whiteKeyIndex = whiteKeyIndexOfValue(value, keyboard.getLowestNote());
        placeBubbleAnchor();
    }
    repaint();
}

void VektariMoveSplitComponent::paint(juce::Graphics& g)
{
    g.drawImageAt(hot ? markerHotImage : markerImage, getMarkerX(), 0);
}

void VektariMoveSplitComponent::resized()
{
    placeBubbleAnchor();
    updateVisibility();
}

bool VektariMoveSplitComponent::hitTest(int x, int y)
{
    return isOnMarker({x, y});
}

void VektariMoveSplitComponent::mouseMove(const juce::MouseEvent& e)
{
    hot = isOnMarker(e.getPosition());
    repaint();
}

void VektariMoveSplitComponent::mouseExit(const juce::MouseEvent&)
{
    hot = false;
    repaint();
}

void VektariMoveSplitComponent::mouseDown(const juce::MouseEvent&)
{
    if (guiInterface != nullptr && showsBubbleOnClick(*guiInterface))
        guiInterface->showValueBubble(plugin::kParamSplitKey, &bubbleAnchor);
    dragging = true;
    hot = true;
    repaint();
}

void VektariMoveSplitComponent::mouseDrag(const juce::MouseEvent& e)
{
    // The width test also keeps the division below from dividing by zero.
    if (!dragging || getWidth() <= kMarkerSize)
        return;
    // Half the marker is taken off so that the triangle's tip follows the pointer: in a strip 444
    // wide, x 126 gives 36 x 120 / 432 = 10. Positions beyond either end stop at the limits.
    const int index = std::clamp(kWhiteKeySpan * (e.x - kMarkerSize / 2) / (getWidth() - kMarkerSize), kFirstDragIndex,
                                 kLastDragIndex);
    // Movement within one key writes nothing, so the parameter is set once per key crossed.
    if (index == whiteKeyIndex)
        return;
    whiteKeyIndex = index;
    placeBubbleAnchor();
    repaint();
    const int note = std::min(noteOfWhiteKeyIndex(index, keyboard.getLowestNote()), 127);
    // The extra 1/256 aims at the middle of the note's range: note 60 becomes 0.47265625, which
    // times 128 is 60.5 and truncates to 60. A small rounding loss on the way then cannot drop it
    // to 59.
    bindings.setValue(plugin::kParamSplitKey, static_cast<float>(note) / 128.0f + 1.0f / 256.0f);
}

void VektariMoveSplitComponent::mouseUp(const juce::MouseEvent& e)
{
    if (guiInterface != nullptr)
        guiInterface->hideValueBubble();
    dragging = false;
    // The pointer may have left the triangle during the drag, so the highlight is worked out
    // afresh.
    hot = isOnMarker(e.getPosition());
    repaint();
}

} // namespace vk::gui
