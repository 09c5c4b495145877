/*
 * Draws the map's patch markers and places the one that shows the current patch in the navigator.
 * A marker's type selects both its shape, from a table shared by all markers, and its colours.
 * setEntry and setType update the shape, and paintButton fits it to the button's size on each
 * paint. The navigator owns a single marker, hidden until showCurrentPreset is given an entry.
 */
#include "gui/soundmap/PresetMapButton.h"

#include <algorithm>

namespace vk::soundmap {

namespace {

std::array<juce::Path, kMarkerShapeCount> buildMarkerShapes()
{
    // Each outline is drawn in a 16 × 16 box with y running downwards, so shape 2 points down and
    // shape 3 up. Painting rescales them, so their proportions matter and their size does not.
    std::array<juce::Path, kMarkerShapeCount> shapes;
    shapes[0].addEllipse(0.0f, 0.0f, 16.0f, 16.0f);
    shapes[1].addRectangle(0.0f, 0.0f, 16.0f, 16.0f);
    shapes[2].addTriangle(0.0f, 0.0f, 16.0f, 0.0f, 8.0f, 16.0f);
    shapes[3].addTriangle(0.0f, 16.0f, 16.0f, 16.0f, 8.0f, 0.0f);
    shapes[4].startNewSubPath(8.0f, 0.0f);
    shapes[4].lineTo(16.0f, 8.0f);
    shapes[4].lineTo(8.0f, 16.0f);
    shapes[4].lineTo(0.0f, 8.0f);
    shapes[4].closeSubPath();
    shapes[5].addRectangle(0.0f, 5.0f, 16.0f, 11.0f); // x, y, width, height
    return shapes;
}

} // namespace

const std::array<juce::Path, kMarkerShapeCount>& markerShapes()
{
    // Built once, on the first call, and shared from then on.
    static const std::array<juce::Path, kMarkerShapeCount> shapes = buildMarkerShapes();
    return shapes;
}

// ---- The marker ----------------------------------------------------------------

PresetMapButton::PresetMapButton(PresetMapEntry* entry, InstrumentType type)
    : juce::ShapeButton({}, juce::Colours::transparentBlack, juce::Colours::transparentBlack,
                        juce::Colours::transparentBlack),
      entry_(entry),
      type_(type)
{
    setEntry(entry);
}

int PresetMapButton::shownType() const
{
    // The entry's type takes precedence; type_ counts only while there is no entry.
    return markerType(entry_ != nullptr ? entry_->type : type_);
}

void PresetMapButton::takeShape()
{
    // The first flag is false so that the button keeps its size, unlike in setEntry; the
    // navigator's marker relies on this when its type changes.
    setShape(markerShapes()[static_cast<size_t>(shownType() % kMarkerShapeCount)], false, true, false);
}

void PresetMapButton::setEntry(PresetMapEntry* entry)
{
    entry_ = entry;
    setSize(kSize, kSize);
    if (entry_ != nullptr)
        setTooltip(juce::String::fromUTF8(entry_->name));
    // The framework's shape button sizes itself to the shape (about 17 × 17).
    setShape(markerShapes()[static_cast<size_t>(shownType() % kMarkerShapeCount)], true, true, false);
}

void PresetMapButton::setType(InstrumentType type)
{
    type_ = type;
    takeShape();
    repaint();
}

void PresetMapButton::paintButton(juce::Graphics& g, bool hovered, bool pressed)
{
    if (!isEnabled()) // itself or through a parent
        hovered = pressed = false;
    const int t = shownType();
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());

    // Hovering wins over the type's colours. The gradient is radial and ends at 1.1 times the
    // size, beyond the corners, so the pure edge colour is not quite reached inside the marker.
    juce::FillType fill;
    if (hovered)
        fill = juce::FillType(juce::Colour(0xffffffff));
    else if (w < 1.0f)
        fill = juce::FillType(juce::Colour(markerEdgeColours[static_cast<size_t>(t)]));
    else
        fill = juce::FillType(juce::ColourGradient(juce::Colour(markerCentreColours[static_cast<size_t>(t)]), 0.5f * w,
                                                   0.5f * h, juce::Colour(markerEdgeColours[static_cast<size_t>(t)]),
                                                   1.1f * w, 1.1f * h, true));

    // The outline grows with the marker up to 2 pixels: 1 at a width of 8, 2 from 16 on.
    const float outline = std::min(0.125f * w, 2.0f);
    const float inset = 0.5f * outline + (pressed ? 1.5f : 0.0f);
    const juce::Path& shape = markerShapes()[static_cast<size_t>(t % kMarkerShapeCount)];
    // Half the outline is kept free because a stroke is centred on its path. At width 16 the area
    // runs from 1 to 14; pressed, from 2.5 to 14, so the marker shrinks towards its lower right.
    const juce::Rectangle<float> area(inset, inset, w - inset - outline, h - inset - outline);
    if (shape.isEmpty() || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;
    juce::Path placed(shape);
    placed.applyTransform(shape.getTransformToScaleToFit(area, true, juce::Justification::centred));

    g.setFillType(fill);
    g.fillPath(placed);
    if (outline > 0.0f) {
        g.setColour(juce::Colour(getToggleState() ? markerToggledOutlineColour : markerOutlineColour));
        g.strokePath(placed, juce::PathStrokeType(outline, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
    }
}

// ---- The map's navigator ---------------------------------------------------------

CMapNavigator::CMapNavigator(const platform::MillisecondClock& clock)
    : gui::ViewportNavigator(clock),
      marker_(std::make_unique<PresetMapButton>(nullptr, 0))
{
    // This has to follow the marker's construction, where setEntry sizes it to its shape.
    marker_->setSize(kMarkerSize, kMarkerSize);
    // Stays toggled on, which gives it the toggled outline colour.
    marker_->setToggleState(true, juce::dontSendNotification);
    addChildComponent(*marker_);
}

CMapNavigator::~CMapNavigator()
{
    removeChildComponent(marker_.get());
    marker_.reset();
}

void CMapNavigator::showCurrentPreset(const PresetMapEntry* current)
{
    marker_->setVisible(current != nullptr);
    if (current == nullptr)
        return;
    marker_->setType(current->type);
    // Scales map coordinates to the navigator and places the marker's top left corner there, not
    // its centre. An x at a quarter of kMapSize in a navigator 150 wide gives 37.5, cut to 37.
    marker_->setBounds(static_cast<int>(static_cast<float>(getWidth()) * current->x / kMapSize),
                       static_cast<int>(static_cast<float>(getHeight()) * current->y / kMapSize), kMarkerSize,
                       kMarkerSize);
}

} // namespace vk::soundmap
