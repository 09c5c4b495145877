// The large backgrounds: the strip under the toolbar, the extra panel
// (background and the bezel over the display area) and the front panel,
// whose slots, scales and captions are placed from the front panel's
// placement table and centred on the controls' visible art.
#include "tools/artwork/Drawing.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vk::artwork {

namespace p = gui::palette;
using gui::CaptionSide;

namespace {

constexpr float kPi = 3.14159265358979f;

constexpr float kCaptionLineStep = 11.0f; // from one caption line to the next
constexpr float kCaptionGap = 2.0f; // between the art and the nearest caption line
// Used by drawWheelWell for the drawing and by decorationBounds for the box that captions avoid.
// Both must use this value, or captions could run into the well.
constexpr int kWheelWell = 2; // the dark well round the bend wheel

// A group of controls under one title bar.
struct Section {
    const char* title;
    // The edges of the title bar in panel pixels. MASTER, from 2 to 80, gets a bar 78 wide, and
    // its title is centred at 41.
    float x0;
    float x1;
};

// The three bands of the panel: the layer's sound (with the master), the
// LED row, and the controllers beside the keyboard. Each group of controls
// has a title bar.
constexpr float kTitleBarHeight = 13.0f;
constexpr float kUpperTop = 50.0f;
constexpr float kUpperBottom = 160.0f;
// Must stay sorted from left to right: drawFrontPanel puts a divider between each entry and the
// one before it, in the gap from the x1 of one to the x0 of the next.
constexpr Section kUpperSections[] = {
    {"MASTER", 2, 80},   {"ARP", 83, 125},    {"LFO", 127, 204},   {"VCO MOD", 206, 327},
    {"VCO 1", 329, 405}, {"VCO 2", 407, 556}, {"MIX", 558, 598},   {"HPF", 600, 627},
    {"VCF", 629, 760},   {"VCA", 762, 806},   {"ENV 1", 808, 913}, {"ENV 2", 916, 1012},
};
// The bars of this band and of the bottom band start one pixel below the top of their box, while
// the upper bars start at kUpperTop itself, as the upper box is drawn 1.5 pixels larger all round.
constexpr float kLowerTop = 165.0f;
constexpr float kLowerBottom = 253.0f;
constexpr Section kLowerSections[] = {
    {"TUNING", 2, 77},    {"LFO", 79, 100},       {"ARPEGGIATOR", 102, 247},
    {"VOICE", 250, 362},  {"KEYBOARD", 365, 461}, {"PROGRAMS", 473, 577},
    {"MEMORY", 590, 877}, {"PROJECT", 886, 935},  {"UTILITY", 948, 1012},
};
constexpr float kBottomTop = 256.0f;
constexpr float kBottomBottom = 415.0f;
// Passed as the width of a box that starts at 1.5, so the box ends at 167.5, just beyond GLIDE at
// 167.
constexpr float kControllersRight = 166.0f;
constexpr Section kBottomSections[] = {
    {"BEND", 4, 58},
    {"LFO", 60, 134},
    {"GLIDE", 136, 167},
};

// A child with an image: its art (the union over its frames) and what the
// panel draws round it (a knob's scale, the wheel's well), in panel
// coordinates. Captions keep clear of both.
struct Placed {
    // Null for the keyboard. artOf and rowEdge pass over such an entry, while hitsArt still counts
    // it as an obstacle.
    const gui::SkinArt* skin;
    // The child's corner, not the corner of its art. artOf finds an entry by it, and rowEdge
    // compares heights with it.
    int x;
    int y;
    // Also serves as the entry's identity: hitsArt and rowEdge recognise a control by comparing
    // this rectangle, so a caption must carry the very value stored here.
    juce::Rectangle<int> art;
    int captionSides; // bit 0: a caption above, bit 1: below
};

// Declared ahead because placeChildren needs it, while its definition needs the knob scales
// further down.
juce::Rectangle<int> decorationBounds(const gui::ControlPlacement& c);

// The bits match Placed::captionSides. A side other than Above counts as below.
int sideBit(CaptionSide side)
{
    return side == CaptionSide::Above ? 1 : 2;
}

// The art box of every child that carries an image, and the keyboard's.
std::vector<Placed> placeChildren(const ImageSet& images)
{
    std::vector<Placed> placed;
    for (const auto& child : gui::frontPanelChildren()) {
        if (child.kind == gui::PanelChildKind::Keyboard) {
            // The whole keyboard is one obstacle. With no skin and no caption sides it cannot join
            // a row of controls in rowEdge.
            placed.push_back({nullptr,
                              child.bounds.x,
                              child.bounds.y,
                              {child.bounds.x, child.bounds.y, child.bounds.width, child.bounds.height},
                              0});
            continue;
        }
        // These two get no entry, so the search for a free caption line does not take them into
        // account.
        if (child.kind == gui::PanelChildKind::SplitMarker || child.kind == gui::PanelChildKind::SmallLcd)
            continue;
        const gui::SkinArt& skin = gui::skinArt(child.skin);
        const juce::Rectangle<int> art = skinArtBounds(skin, images);
        int sides = 3; // LEDs of a row: the row's caption above, labels below
        // skinArtBounds measures from the corner of the skin, so the box is moved to the child's
        // place on the panel.
        juce::Rectangle<int> extent = art.translated(child.bounds.x, child.bounds.y);
        // A child and its control placement are matched by the same corner, to the pixel. If the
        // two tables disagree, the child keeps both caption sides and its box lacks the scale or
        // the well.
        for (const auto& c : gui::controlPlacements())
            if (c.x == child.bounds.x && c.y == child.bounds.y) {
                sides = sideBit(c.caption.side);
                // For a control without decoration the second box has no size, and a union with an
                // empty rectangle leaves the first as it was.
                extent = extent.getUnion(decorationBounds(c));
            }
        placed.push_back({&skin, child.bounds.x, child.bounds.y, extent, sides});
    }
    return placed;
}

// Finds a control's art by its exact corner. An empty rectangle means that no child with a skin
// stands there.
juce::Rectangle<int> artOf(const std::vector<Placed>& placed, int x, int y)
{
    for (const auto& p : placed)
        if (p.x == x && p.y == y && p.skin != nullptr)
            return p.art;
    return {};
}

// `own` is left out by value, so a caption may touch the control it belongs to. The dividers pass
// an empty rectangle to test against the art of every control. Boxes that only share an edge do
// not count as a hit.
bool hitsArt(const std::vector<Placed>& placed, juce::Rectangle<float> box, juce::Rectangle<int> own)
{
    for (const auto& p : placed)
        if (p.art != own && p.art.toFloat().intersects(box))
            return true;
    return false;
}

// The edge of a control's row that its captions line up on: the row is
// every control with captions on the same side placed within 12 pixels of
// the same height, reached through neighbours less than 30 pixels apart;
// its captions line up above the highest art or below the lowest. The flat
// knobs and the wheel stand apart: their captions follow their own art.
float rowEdge(const std::vector<Placed>& placed, juce::Rectangle<int> art, CaptionSide side)
{
    const auto large = [](const Placed& p) {
        return p.skin != nullptr && (p.skin->skin == gui::Skin::FlatKnob || p.skin->skin == gui::Skin::WheelKnob);
    };
    const auto edge = [&](juce::Rectangle<int> r) { return side == CaptionSide::Above ? r.getY() : r.getBottom(); };
    // The caller knows only the art box, so the entry is found by comparing boxes. The box of a
    // row of several LEDs is a union that matches no single entry.
    const Placed* self = nullptr;
    for (const auto& p : placed)
        if (p.art == art)
            self = &p;
    int result = edge(art);
    if (self == nullptr)
        return static_cast<float>(result); // a row of LEDs: its own edge
    std::vector<const Placed*> row{self};
    // The row grows while the loop walks it, so neighbours of neighbours are reached too. It uses
    // an index because push_back may move the elements and would invalidate iterators.
    for (size_t i = 0; i < row.size(); ++i)
        for (const auto& p : placed) {
            // Large knobs are refused from both ends: they are not added to a row, and a row that
            // starts at one gains no members. The search for `&p` keeps an entry from being added
            // twice, which would make the loop run for ever.
            if (p.skin == nullptr || (p.captionSides & sideBit(side)) == 0 || large(p) || large(*row[i])
                || std::find(row.begin(), row.end(), &p) != row.end())
                continue;
            // The free space between two boxes in either order, negative when they overlap. For
            // art at 100 to 120 and at 145 to 165 the two values are 25 and -65, so the gap is 25
            // and the neighbour joins.
            const int gap = std::max(p.art.getX() - row[i]->art.getRight(), row[i]->art.getX() - p.art.getRight());
            if (std::abs(p.y - row[i]->y) <= 12 && gap < 30)
                row.push_back(&p);
        }
    // Takes the outermost edge of the row: the highest top for captions above, the lowest bottom
    // for captions below.
    for (const auto* r : row)
        result = side == CaptionSide::Above ? std::min(result, edge(r->art)) : std::max(result, edge(r->art));
    return static_cast<float>(result);
}

// A caption's box on line `line` (0 nearest the art) at `edge`, centred on
// the art.
juce::Rectangle<float> boxOnLine(juce::Rectangle<int> art, CaptionSide side, float edge, int line, float width,
                                 float height)
{
    const float x = art.toFloat().getCentreX() - width / 2.0f;
    const float step = kCaptionLineStep * static_cast<float>(line);
    if (side == CaptionSide::Above)
        return {x, edge - kCaptionGap - step - height, width, height};
    return {x, edge + kCaptionGap + step, width, height};
}

void fillBrushed(juce::Image& image, juce::Rectangle<int> area, juce::Colour top, juce::Colour bottom, float strength,
                 std::uint64_t seed)
{
    {
        // The Graphics lives in its own block so that it is finished before brushMetal works on
        // the image.
        juce::Graphics g(image);
        g.setGradientFill(juce::ColourGradient(top, 0, static_cast<float>(area.getY()), bottom, 0,
                                               static_cast<float>(area.getBottom()), false));
        g.fillRect(area);
    }
    brushMetal(image, area, strength, seed);
}

// An engraved line: dark, with a lighter line one pixel below or right.
void engravedRect(juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    g.setColour(colour(p::sectionShadow));
    g.drawRoundedRectangle(r, corner, 1.0f);
    g.setColour(colour(p::sectionLine).withAlpha(0.7f));
    g.drawRoundedRectangle(r.translated(1.0f, 1.0f), corner, 1.0f);
}

// Covers the two columns x and x + 1. drawFrontPanel tests a box from x - 1 to x + 3, so one free
// column remains on either side of the groove.
void engravedVertical(juce::Graphics& g, float x, float y0, float y1)
{
    g.setColour(colour(p::sectionShadow));
    g.fillRect(juce::Rectangle<float>(x, y0, 1.0f, y1 - y0));
    g.setColour(colour(p::sectionLine).withAlpha(0.6f));
    g.fillRect(juce::Rectangle<float>(x + 1.0f, y0, 1.0f, y1 - y0));
}

// The light top edge and the dark bottom edge of a sheet of metal.
void sheetEdges(juce::Graphics& g, float w, float h)
{
    g.setColour(juce::Colours::white.withAlpha(0.13f));
    g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, w, 1.0f));
    g.setColour(juce::Colours::black.withAlpha(0.65f));
    g.fillRect(juce::Rectangle<float>(0.0f, h - 1.0f, w, 1.0f));
}

void screw(juce::Graphics& g, juce::Point<float> c)
{
    // The shadow goes first, under the head. The gradient runs from the upper left to the lower
    // right, so the head looks lit from the upper left.
    dropShadow(g, circlePath(c, 4.0f), juce::Colours::black.withAlpha(0.6f), 2, {0, 1});
    g.setGradientFill(juce::ColourGradient(colour(p::chromeLight).withMultipliedBrightness(0.85f), c.x - 3, c.y - 3,
                                           colour(p::chromeDark).withMultipliedBrightness(0.7f), c.x + 3, c.y + 3,
                                           false));
    fillCircle(g, c, 4.0f);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.drawEllipse(c.x - 4.0f, c.y - 4.0f, 8.0f, 8.0f, 0.7f);
    g.setColour(juce::Colour(0xff1a1b1d));
    g.drawLine(c.x - 2.6f, c.y - 1.0f, c.x + 2.6f, c.y + 1.0f, 1.2f);
}

// Gives the box for both the bar and its centred title, so the two cannot drift apart.
juce::Rectangle<float> titleBarBox(const Section& s, float y)
{
    return {s.x0, y, s.x1 - s.x0, kTitleBarHeight};
}

void drawTitleBar(juce::Graphics& g, juce::Rectangle<float> bar)
{
    g.setColour(colour(p::titleBar));
    g.fillRoundedRectangle(bar, 2.0f);
    g.setColour(juce::Colours::white.withAlpha(0.07f));
    g.fillRect(bar.getX() + 2.0f, bar.getBottom() - 1.0f, bar.getWidth() - 4.0f, 1.0f);
}

// The box is as wide as the measured text and as high as the font, not as large as the area.
// layoutTexts tests captions against these boxes, so a box as wide as the bar would block space
// that is in fact free. A text 30 wide in an area from 2 to 80 gets x 26 to 56.
TextBox centredText(const char* text, juce::Rectangle<float> area, TextStyle style, juce::Colour c, const Fonts& fonts)
{
    const juce::Font font = textFont(style, fonts);
    const float width = font.getStringWidthFloat(text);
    return {text,
            {area.getCentreX() - width / 2.0f, area.getCentreY() - font.getHeight() / 2.0f, width, font.getHeight()},
            c,
            style};
}

struct Scale {
    juce::Point<float> centre;
    float inner;
    float outer;
    // Runs parallel to `major`: drawScale reads both with one index, so each angle needs its flag.
    std::vector<float> angles; // degrees from the top, clockwise
    std::vector<bool> major;
};

// The knob scales: eleven ticks over the 300 degree sweep (ends and
// centre longer); a four-position knob's four positions as dots.
Scale knobScale(const gui::ControlPlacement& c)
{
    Scale scale;
    const bool flat = c.skin == gui::Skin::FlatKnob;
    scale.centre = {static_cast<float>(c.x) + (flat ? kFlatKnobCentreX : kRoundKnobCentreX),
                    static_cast<float>(c.y) + (flat ? kFlatKnobCentreY : kRoundKnobCentreY)};
    // Both sizes leave 3.2 pixels between the inner and the outer radius, so ticks are equally
    // long on flat and round knobs.
    scale.inner = flat ? 16.6f : 14.6f;
    scale.outer = flat ? 19.8f : 17.8f;
    if (c.skin == gui::Skin::Left4PosKnob || c.skin == gui::Skin::Middle4PosKnob) {
        // The angles are taken from the knob's own frames, so each dot lies where the pointer
        // stands in that position. The preview shows the same four frames.
        for (const int frame : {24, 30, 37, 43}) {
            scale.angles.push_back(knobAngle(frame));
            scale.major.push_back(true);
        }
        return scale;
    }
    for (int i = 0; i <= 10; ++i) {
        // Steps of 30 degrees from -150 to 150, with i = 5 at 0, straight up.
        scale.angles.push_back(-150.0f + 30.0f * static_cast<float>(i));
        scale.major.push_back(i == 0 || i == 5 || i == 10);
    }
    return scale;
}

// The wheel is tested first because its skin is of a knob kind, and it would otherwise be given
// the box of a scale that is not drawn for it.
juce::Rectangle<int> decorationBounds(const gui::ControlPlacement& c)
{
    const gui::SkinArt& skin = gui::skinArt(c.skin);
    if (c.skin == gui::Skin::WheelKnob)
        return juce::Rectangle<int>(c.x, c.y, skin.width, skin.height).expanded(kWheelWell);
    // A box without size adds nothing to the union in placeChildren.
    if (skin.kind != gui::SkinKind::Knob && skin.kind != gui::SkinKind::FourPosKnob)
        return {c.x, c.y, 0, 0};
    const Scale s = knobScale(c);
    // One pixel more than the ticks reach, then rounded outwards to whole pixels: a flat knob has
    // an outer radius of 19.8 and so a box at least 41.6 wide.
    const float r = s.outer + 1.0f;
    return juce::Rectangle<float>(s.centre.x - r, s.centre.y - r, 2 * r, 2 * r).getSmallestIntegerContainer();
}

void drawScale(juce::Graphics& g, const Scale& s, bool dots)
{
    for (size_t i = 0; i < s.angles.size(); ++i) {
        const float a = s.angles[i] * kPi / 180.0f;
        // The angles count clockwise from the top while y grows downwards, hence sine for x and
        // minus cosine for y: 0 degrees gives (0, -1), up, and 90 degrees gives (1, 0), right.
        const juce::Point<float> dir{std::sin(a), -std::cos(a)};
        if (dots) {
            g.setColour(colour(p::scaleTick));
            // The distance of 1.6 beyond the inner radius is half of the 3.2 a long tick covers,
            // so the dots sit in the middle of the ring.
            fillCircle(g, s.centre + dir * (s.inner + 1.6f), 1.5f);
            continue;
        }
        // A minor tick starts one pixel further out and ends on the same circle as a major one.
        const float inner = s.major[i] ? s.inner : s.inner + 1.0f;
        g.setColour(colour(p::scaleTick).withAlpha(s.major[i] ? 1.0f : 0.8f));
        g.drawLine(juce::Line<float>(s.centre + dir * inner, s.centre + dir * s.outer), s.major[i] ? 1.5f : 1.1f);
    }
}

// A slider's slot, centred under the visible art of its thumb, with ticks
// at the thumb's centre line for 0, 0.1, ... 1.
void drawSliderSlot(juce::Graphics& g, const gui::ControlPlacement& c, const gui::SkinArt& skin, const ImageSet& images)
{
    // The first image of a slider's skin is its thumb. `at` throws if the set lacks it, so the
    // thumbs have to be in the set before the panel is drawn.
    const juce::Image& thumb = images.at(skin.images[0]);
    const juce::Rectangle<int> thumbArt = skinArtBounds(skin, images);
    // Centred on the visible pixels and not on the image, as a thumb may have uneven transparent
    // margins.
    const float centreX = static_cast<float>(c.x)
                          + (static_cast<float>(thumbArt.getX()) + static_cast<float>(thumbArt.getRight())) / 2.0f;
    // The thumb's centre moves over this distance. A skin 80 high with a thumb of 20 gives a
    // travel of 60, from 10 to 70 below the control's corner.
    const float travel = static_cast<float>(skin.height - thumb.getHeight());
    const float top = static_cast<float>(c.y) + static_cast<float>(thumb.getHeight()) / 2.0f;
    const float bottom = top + travel;
    // Odd art widths centre on a pixel, even ones between two: the slot
    // takes the width that keeps its edges on pixel boundaries.
    const float slotWidth = (thumbArt.getWidth() % 2 == 1) ? 3.0f : 4.0f;
    const juce::Rectangle<float> slot(centreX - slotWidth / 2.0f, top - 3.0f, slotWidth, bottom - top + 6.0f);
    g.setColour(juce::Colours::white.withAlpha(0.10f));
    // The order matters: the light copy lies one pixel lower, the dark rim then covers all but its
    // last row, and the floor covers the inside of the rim.
    g.fillRect(slot.expanded(1.0f).translated(0.0f, 1.0f));
    g.setColour(juce::Colours::black.withAlpha(0.9f));
    g.fillRect(slot.expanded(1.0f));
    g.setColour(colour(p::slotFloor));
    g.fillRect(slot);
    for (int i = 0; i <= 10; ++i) {
        // Value 0 is at the bottom and 1 at the top. The position is rounded first and then moved
        // up by half the tick's thickness, so that the tick is centred on the line the thumb's
        // centre reaches.
        const float y = std::round(bottom - travel * static_cast<float>(i) / 10.0f) - 0.5f;
        const bool major = i == 0 || i == 5 || i == 10;
        // The ticks begin two pixels from the slot. The rim takes one of them, so one pixel of
        // metal stays free.
        const float half = slotWidth / 2.0f + 2.0f;
        const float length = major ? 3.5f : 2.0f;
        g.setColour(colour(p::scaleTick).withAlpha(major ? 0.95f : 0.6f));
        g.fillRect(juce::Rectangle<float>(centreX - half - length, y, length, 1.0f));
        g.fillRect(juce::Rectangle<float>(centreX + half, y, length, 1.0f));
    }
}

void drawLcdWindow(juce::Graphics& g)
{
    const auto b = gui::kSmallLcdBounds;
    const juce::Rectangle<float> window(static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.width),
                                        static_cast<float>(b.height));
    // The bezel: a dark frame standing out of the panel, lit from above.
    const juce::Rectangle<float> bezel = window.expanded(3.0f);
    dropShadow(g,
               [&] {
                   juce::Path path;
                   path.addRoundedRectangle(bezel, 3.0f);
                   return path;
               }(),
               juce::Colours::black.withAlpha(0.7f), 2, {0, 1});
    g.setGradientFill(juce::ColourGradient(colour(p::lcdBezel).brighter(0.2f), 0, bezel.getY(),
                                           colour(p::lcdBezel).darker(0.5f), 0, bezel.getBottom(), false));
    g.fillRoundedRectangle(bezel, 3.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(bezel, 3.0f, 1.0f);
    // The glass: dark, a shade deeper at its edges; the small LCD draws its
    // red text on it.
    g.setColour(colour(p::lcdGlass));
    g.fillRect(window);
    // The gradient ends five pixels below the top and is transparent from there on, so filling the
    // whole window darkens only its upper edge.
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.6f), 0, window.getY(),
                                           juce::Colours::transparentBlack, 0, window.getY() + 5.0f, false));
    g.fillRect(window);
}

void drawKeyboardBed(juce::Graphics& g)
{
    const auto k = gui::kKeyboardBounds;
    const auto m = gui::kSplitMarkerBounds;
    // The rail the split marker moves along, above the keys.
    const juce::Rectangle<float> rail(static_cast<float>(m.x) - 1.0f, static_cast<float>(m.y) - 1.0f,
                                      static_cast<float>(m.width) + 2.0f, static_cast<float>(k.y - m.y) + 1.0f);
    g.setColour(colour(p::markerRail));
    g.fillRoundedRectangle(rail, 2.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(rail, 2.0f, 1.0f);
    // Faint marks over every C, where the marker can stop.
    for (int octave = 0; octave <= 5; ++octave) {
        // An octave is 154 pixels wide, so the six marks lie at 0, 154, 308, 462, 616 and 770 from
        // the left end of the keyboard. The step has to agree with the spacing of the keys.
        const float x = static_cast<float>(k.x + 154 * octave) + 0.5f;
        g.setColour(colour(p::scaleTick).withAlpha(0.35f));
        g.fillRect(juce::Rectangle<float>(x, rail.getBottom() - 4.0f, 1.0f, 3.0f));
    }
    // The key bed: a dark well a pixel wider than the keys.
    const juce::Rectangle<float> bed(static_cast<float>(k.x) - 1.0f, static_cast<float>(k.y),
                                     static_cast<float>(k.width) + 2.0f, static_cast<float>(k.height) + 2.0f);
    g.setColour(colour(p::keyBed));
    g.fillRect(bed);
    g.setColour(juce::Colours::black);
    g.drawRect(bed, 1.0f);
}

// A dark plate set into the metal: a black rim, lit along its lower edge.
void recessedPlate(juce::Graphics& g, juce::Rectangle<float> plate)
{
    g.setColour(colour(p::titleBar));
    g.fillRoundedRectangle(plate, 3.0f);
    // Drawn one pixel lower and before the black rim, which then covers it except along the
    // bottom.
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawRoundedRectangle(plate.translated(0.0f, 1.0f), 3.0f, 1.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(plate, 3.0f, 1.0f);
}

// Right of the keyboard: the model's name, engraved upright.
void drawSideBadge(juce::Graphics& g, const Fonts& fonts)
{
    const auto k = gui::kKeyboardBounds;
    // The badge takes the room right of the keys, with eight pixels free on either side. It
    // follows the keyboard's bounds and the panel's width.
    const float x0 = static_cast<float>(k.x + k.width) + 8.0f;
    const juce::Rectangle<float> badge(x0, static_cast<float>(k.y) + 4.0f,
                                       static_cast<float>(gui::kFrontPanelWidth) - x0 - 8.0f,
                                       static_cast<float>(k.height) - 8.0f);
    recessedPlate(g, badge);
    // Limits the rotation to this function, so that whatever the caller draws next is not turned.
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::rotation(-kPi / 2.0f, badge.getCentreX(), badge.getCentreY()));
    // Width and height are exchanged about the same centre, so that after the quarter turn the box
    // covers the badge exactly: a badge 30 by 200 is laid out as 200 by 30.
    const juce::Rectangle<float> upright = badge.withSizeKeepingCentre(badge.getHeight(), badge.getWidth());
    g.setFont(fonts.bold(13.0f).withExtraKerningFactor(0.25f));
    g.setColour(colour(p::amberColour).withAlpha(0.9f));
    // The turn is anticlockwise, so the text reads upwards, the upper half of the unturned box
    // becomes the left column and the lower half the right one.
    g.drawText("VEKTARI", upright.withTrimmedBottom(upright.getHeight() / 2.0f), juce::Justification::centred, false);
    g.setFont(fonts.bold(15.0f).withExtraKerningFactor(0.2f));
    g.setColour(colour(p::greyColour));
    g.drawText("QX2", upright.withTrimmedTop(upright.getHeight() / 2.0f), juce::Justification::centred, false);
}

void drawWheelWell(juce::Graphics& g, const gui::ControlPlacement& c, const gui::SkinArt& skin)
{
    // The same box that decorationBounds reports for the wheel, so captions stay out of what is
    // painted here.
    const juce::Rectangle<float> well
        = juce::Rectangle<int>(c.x, c.y, skin.width, skin.height).toFloat().expanded(static_cast<float>(kWheelWell));
    g.setColour(juce::Colours::black.withAlpha(0.85f));
    g.fillRoundedRectangle(well, 5.0f);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawRoundedRectangle(well.translated(0.0f, 1.0f), 5.0f, 1.0f);
}

// Every text of the panel with its box. Captions and labels are placed
// from left to right: each on the nearest line of its row unless a text
// already placed is within 2 pixels there, else on the next line; a row's
// line that would cross another control's art falls back to the control's
// own edge.
std::vector<TextBox> layoutTexts(const ImageSet& images, const Fonts& fonts)
{
    const auto placed = placeChildren(images);
    std::vector<TextBox> texts;

    // The names.
    {
        const juce::Font name = textFont(TextStyle::Name, fonts);
        const float w = name.getStringWidthFloat("Vektari-QX2");
        texts.push_back({"Vektari-QX2", {14.0f, 12.0f, w, name.getHeight()}, colour(p::lightColour), TextStyle::Name});
        const juce::Font maker = textFont(TextStyle::Maker, fonts);
        const float mw = maker.getStringWidthFloat("Morvane");
        // Aligned to the right: the measured width is subtracted, so the text ends at x 1000 in
        // any font.
        texts.push_back(
            {"Morvane", {1000.0f - mw, 16.0f, mw, maker.getHeight()}, colour(p::amberColour), TextStyle::Maker});
        const juce::Font tag = textFont(TextStyle::Tagline, fonts);
        const char* line = "TWO-LAYER ANALOG MODELLING SYNTHESIZER";
        // The name starts at 14 and is `w` wide, so the tagline follows it at a distance of 12
        // pixels whatever the font measures.
        texts.push_back({line,
                         {26.0f + w, 22.0f, tag.getStringWidthFloat(line), tag.getHeight()},
                         colour(p::labelText),
                         TextStyle::Tagline});
    }
    // The names and titles enter the list before any caption is placed. Their positions are fixed,
    // and the captions have to give way to them.
    for (const auto& s : kUpperSections)
        texts.push_back(centredText(s.title, titleBarBox(s, kUpperTop), TextStyle::Title, colour(p::titleText), fonts));
    for (const auto& s : kLowerSections)
        texts.push_back(
            centredText(s.title, titleBarBox(s, kLowerTop + 1.0f), TextStyle::Title, colour(p::titleText), fonts));
    for (const auto& s : kBottomSections)
        texts.push_back(
            centredText(s.title, titleBarBox(s, kBottomTop + 1.0f), TextStyle::Title, colour(p::titleText), fonts));

    struct Request {
        const char* text;
        // What the caption is centred on and measured from, and also the box that hitsArt leaves
        // out. For a row of LEDs it is the union of their art.
        juce::Rectangle<int> art;
        CaptionSide side;
        TextStyle style;
    };
    std::vector<Request> requests;
    for (const auto& c : gui::controlPlacements())
        requests.push_back({c.caption.text, artOf(placed, c.x, c.y), c.caption.side, TextStyle::Caption});
    for (const auto& group : gui::ledGroupPlacements()) {
        juce::Rectangle<int> row;
        for (int i = 0; i < group.ledCount; ++i) {
            const auto art = artOf(placed, group.xs[i], gui::kLedRowY);
            // The first LED replaces the empty start value and the others extend it, so the
            // caption ends up centred over the whole group.
            row = row.isEmpty() ? art : row.getUnion(art);
            // An empty label makes no request, so it takes no room from its neighbours. The test
            // reads the first character, so a label must point to a string.
            if (group.labels[i][0] != '\0')
                requests.push_back({group.labels[i], art, CaptionSide::Below, TextStyle::Label});
        }
        requests.push_back({group.caption.text, row, group.caption.side, TextStyle::Caption});
    }
    for (const auto& b : gui::panelButtonPlacements())
        requests.push_back({b.label, artOf(placed, b.x, gui::kLedRowY), CaptionSide::Below, TextStyle::Label});
    for (const auto& r : gui::ledRowCaptions()) {
        // The first and the last LED are enough, as their union spans those between them.
        const auto row = artOf(placed, r.firstX, gui::kLedRowY).getUnion(artOf(placed, r.lastX, gui::kLedRowY));
        requests.push_back({r.caption.text, row, r.caption.side, TextStyle::Caption});
    }
    // Placement is first come, first served, so the order decides which of two crowded captions
    // gets the near line. A stable sort keeps requests with the same centre in the order they were
    // added, which makes the result repeatable.
    std::stable_sort(requests.begin(), requests.end(), [](const Request& a, const Request& b) {
        return a.art.toFloat().getCentreX() < b.art.toFloat().getCentreX();
    });

    for (const auto& r : requests) {
        const juce::Font font = textFont(r.style, fonts);
        const float width = font.getStringWidthFloat(r.text);
        const auto free = [&](juce::Rectangle<float> box) {
            if (hitsArt(placed, box, r.art))
                return false;
            // The two pixels are added at the sides only. Texts on neighbouring lines may come
            // closer than that vertically, as the line step sets their distance.
            for (const auto& t : texts)
                if (t.box.expanded(2.0f, 0.0f).intersects(box))
                    return false;
            return true;
        };
        const float rowLine = rowEdge(placed, r.art, r.side);
        const float ownLine = static_cast<float>(r.side == CaptionSide::Above ? r.art.getY() : r.art.getBottom());
        // The box used when none of the four candidates is free: the caption then stays on the
        // nearest line of its row and is not dropped.
        juce::Rectangle<float> chosen = boxOnLine(r.art, r.side, rowLine, 0, width, font.getHeight());
        bool found = false;
        // The candidates are tried in this order: the row's near and far line, then the control's
        // own near and far line. Once one is found, the test of `found` ends the inner loop for
        // both edges.
        for (const float edge : {rowLine, ownLine}) {
            for (int line = 0; line < 2 && !found; ++line) {
                const auto box = boxOnLine(r.art, r.side, edge, line, width, font.getHeight());
                if (free(box)) {
                    chosen = box;
                    found = true;
                }
            }
        }
        // The text joins the list at once, so the captions further right are tested against it.
        texts.push_back({r.text, chosen, colour(r.style == TextStyle::Label ? p::labelText : p::captionText), r.style});
    }
    return texts;
}

void drawText(juce::Graphics& g, const TextBox& t, const Fonts& fonts)
{
    const juce::Font font = textFont(t.style, fonts);
    juce::GlyphArrangement glyphs;
    // The glyphs are placed by their baseline while the box holds the top of the text, hence the
    // added ascent.
    glyphs.addLineOfText(font, t.text, t.box.getX(), t.box.getY() + font.getAscent());
    // Engraved: a dark copy one pixel lower, then the text.
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    glyphs.draw(g, juce::AffineTransform::translation(0.0f, 1.0f));
    g.setColour(t.colour);
    glyphs.draw(g);
}

} // namespace

// layoutTexts measures with these fonts and drawText draws with them. A change of size or scale
// here therefore also moves captions, and may send some to another line.
juce::Font textFont(TextStyle style, const Fonts& fonts)
{
    switch (style) {
    case TextStyle::Name:
        return fonts.bold(22.0f);
    case TextStyle::Maker:
        return fonts.bold(15.0f).withExtraKerningFactor(0.12f);
    case TextStyle::Tagline:
        return fonts.sans(9.5f).withExtraKerningFactor(0.1f);
    case TextStyle::Title:
        return fonts.bold(9.5f);
    case TextStyle::Label: {
        juce::Font f = fonts.sans(9.5f);
        f.setHorizontalScale(0.9f);
        return f;
    }
    // Leaves the switch for the code below it, so the function returns a font on every path.
    case TextStyle::Caption:
        break;
    }
    juce::Font f = fonts.bold(9.5f);
    f.setHorizontalScale(0.88f);
    return f;
}

// The box is relative to the corner of the skin and covers all images and frames laid over each
// other, so a control's captions do not shift with its state. It is empty when no image has a
// visible pixel.
juce::Rectangle<int> skinArtBounds(const gui::SkinArt& skin, const ImageSet& images)
{
    juce::Rectangle<int> bounds;
    for (int i = 0; i < skin.imageCount; ++i) {
        // An image that is not in the set is passed over, unlike the lookups with `at` elsewhere,
        // which throw.
        const auto found = images.find(skin.images[i]);
        if (found == images.end())
            continue;
        const juce::Image& image = found->second;
        // Only the first image of a skin is a strip of frames; the others count as single
        // pictures.
        const int frames = i == 0 ? skin.frames : 1;
        const int frameHeight = image.getHeight() / frames;
        const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
        // Starts inside out, so that the first visible pixel sets all four edges. If x1 is still
        // -1 afterwards, the image was fully transparent.
        int x0 = image.getWidth(), y0 = frameHeight, x1 = -1, y1 = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (data.getPixelColour(x, y).getAlpha() > 0) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    // The remainder folds all frames onto one: with frames 20 high, row 45 counts
                    // as row 5 of its frame.
                    y0 = std::min(y0, y % frameHeight);
                    y1 = std::max(y1, y % frameHeight);
                }
        if (x1 < 0)
            continue;
        // x1 and y1 are the last visible column and row, so the size needs the added one.
        juce::Rectangle<int> art(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
        // A thumb 20 high in a skin of 80 can move down by 60, so the bottom of its art is lowered
        // by 60. The box then covers the whole path of the thumb.
        if (skin.kind == gui::SkinKind::Slider) // the thumb at every height it can take
            art = art.withBottom(art.getBottom() + skin.height - image.getHeight());
        art = art.getIntersection({0, 0, skin.width, skin.height});
        bounds = bounds.isEmpty() ? art : bounds.getUnion(art);
    }
    return bounds;
}

// Runs the same calculation as drawFrontPanel with its texts on. With the same images and fonts
// the boxes are therefore those of the painted texts.
std::vector<TextBox> frontPanelTexts(const ImageSet& images, const Fonts& fonts)
{
    return layoutTexts(images, fonts);
}

// Without texts only the list from layoutTexts is left out: the title bars stay but are blank, and
// the badge beside the keyboard keeps its lettering.
juce::Image drawFrontPanel(const ImageSet& images, const Fonts& fonts, bool withTexts)
{
    const int width = gui::kFrontPanelWidth;
    const int height = gui::kFrontPanelHeight;
    juce::Image image = newImage(false, width, height);
    // The metal comes first, as it fills the whole image and would wipe out anything drawn before
    // it.
    fillBrushed(image, image.getBounds(), colour(p::panelMetal).brighter(0.06f), colour(p::panelMetal).darker(0.1f),
                0.03f, seedFor("frontPanel"));
    const auto placed = placeChildren(images);
    juce::Graphics g(image);

    // The header band with the names, the edges of the sheet and its screws.
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.35f), 0, 0,
                                           juce::Colours::black.withAlpha(0.15f), 0, 46.0f, false));
    g.fillRect(0, 0, width, 46);
    g.setColour(colour(p::amberColour).withAlpha(0.8f));
    g.fillRect(juce::Rectangle<float>(14.0f, 40.0f, 986.0f, 1.0f));
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRect(juce::Rectangle<float>(14.0f, 41.0f, 986.0f, 1.0f));
    g.setColour(juce::Colours::white.withAlpha(0.12f));
    g.fillRect(0, 0, width, 1);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillRect(0, height - 1, width, 1);
    g.fillRect(width - 1, 0, 1, height);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.fillRect(0, 0, 1, height);
    for (const auto& at : {juce::Point<float>{7.0f, 7.0f}, juce::Point<float>{1006.0f, 7.0f}})
        screw(g, at);

    // Section boxes and title bars.
    engravedRect(g, {1.5f, kUpperTop - 1.5f, 1010.0f, kUpperBottom - kUpperTop + 3.0f}, 4.0f);
    for (const auto& s : kUpperSections)
        drawTitleBar(g, titleBarBox(s, kUpperTop));
    // A divider between neighbouring groups, in the free column nearest to
    // the middle of their gap, where there is one.
    for (size_t i = 1; i < std::size(kUpperSections); ++i) {
        // MASTER ends at 80 and ARP starts at 83, so the middle 81.5 becomes column 81. The
        // columns tried are then 81, 82, 80, 83, 79 and 84, and if art stands in all of them the
        // gap gets no divider.
        const float middle = std::floor((kUpperSections[i - 1].x1 + kUpperSections[i].x0) / 2.0f);
        for (const float shift : {0.0f, 1.0f, -1.0f, 2.0f, -2.0f, 3.0f}) {
            const float x = middle + shift;
            if (hitsArt(placed,
                        {x - 1.0f, kUpperTop + kTitleBarHeight, 4.0f, kUpperBottom - kUpperTop - kTitleBarHeight}, {}))
                continue;
            engravedVertical(g, x, kUpperTop + kTitleBarHeight + 2.0f, kUpperBottom - 2.0f);
            break;
        }
    }
    engravedRect(g, {1.5f, kLowerTop, 1010.0f, kLowerBottom - kLowerTop}, 4.0f);
    for (const auto& s : kLowerSections)
        drawTitleBar(g, titleBarBox(s, kLowerTop + 1.0f));
    engravedRect(g, {1.5f, kBottomTop, kControllersRight, kBottomBottom - kBottomTop}, 4.0f);
    for (const auto& s : kBottomSections)
        drawTitleBar(g, titleBarBox(s, kBottomTop + 1.0f));

    // Slots, scales, the wheel's well, the LCD window and the keyboard bed.
    for (const auto& c : gui::controlPlacements()) {
        const gui::SkinArt& skin = gui::skinArt(c.skin);
        switch (skin.kind) {
        case gui::SkinKind::Slider:
            drawSliderSlot(g, c, skin, images);
            break;
        case gui::SkinKind::Knob:
        case gui::SkinKind::FourPosKnob:
            // The wheel is of a knob kind but turns in a well and has no scale, so it is told
            // apart by its skin.
            if (c.skin == gui::Skin::WheelKnob)
                drawWheelWell(g, c, skin);
            else
                drawScale(g, knobScale(c), skin.kind == gui::SkinKind::FourPosKnob);
            break;
        default:
            break;
        }
    }
    drawLcdWindow(g);
    drawKeyboardBed(g);
    drawSideBadge(g, fonts);

    // The texts go on last, over the slots and scales they were placed around.
    if (withTexts)
        for (const auto& t : layoutTexts(images, fonts))
            drawText(g, t, fonts);
    return image;
}

juce::Image drawFrontPanelPreview(const ImageSet& images, const Fonts& fonts)
{
    // Needs the finished panel in the set under this name, as `at` throws otherwise. The panel
    // must be drawn and stored before the preview.
    juce::Image preview = images.at("frontPanel.png").convertedToFormat(juce::Image::RGB);
    juce::Graphics g(preview);
    // Counts the children and varies their positions below, so the controls look used while every
    // run gives the same picture.
    int n = 0;
    // Copies frame `f` of a vertical strip to x, y at its own size. All strips here stack their
    // frames downwards at equal heights.
    const auto frame = [&](const juce::Image& strip, int frames, int f, int x, int y) {
        const int h = strip.getHeight() / frames;
        g.drawImage(strip, x, y, strip.getWidth(), h, 0, f * h, strip.getWidth(), h);
    };
    for (const auto& child : gui::frontPanelChildren()) {
        const auto& b = child.bounds;
        ++n;
        if (child.kind == gui::PanelChildKind::Keyboard) {
            // The indices of the keys shown as pressed. They are spread out so that neighbours of
            // pressed keys appear too.
            std::set<int> down{24, 28, 31, 37, 42};
            for (const auto& key : gui::keyPlacements()) {
                const auto& k = gui::keyImages()[static_cast<size_t>(key.image)];
                const bool d = down.count(key.keyIndex) != 0;
                // Indices count semitones, so one less is the adjacent key of either colour and
                // two less is the white neighbour of a key that has a black one between.
                const bool left1 = down.count(key.keyIndex - 1) != 0;
                const bool left2 = down.count(key.keyIndex - 2) != 0;
                int f = d ? 1 : 0;
                // The frame numbers must match drawKeyStrip. A three-frame key has a white key
                // directly to its left, so `left1` selects its third frame, and the lowest key has
                // no neighbour at all. An eight-frame key uses 4 for down, 2 for the white
                // neighbour and 1 for the black one: the key at 26 has 24 down and 25 up, which
                // gives frame 2.
                if (k.frames == 3)
                    f = key.keyIndex == 0 ? (d ? 1 : 0) : (d ? 1 + (left1 ? 1 : 0) : 0);
                else if (k.frames == 8)
                    f = 4 * d + 2 * left2 + left1;
                juce::Graphics::ScopedSaveState state(g);
                g.reduceClipRegion(b.x, b.y, b.width, b.height);
                frame(images.at(k.name), k.frames, f, b.x + key.x, b.y);
            }
            continue;
        }
        if (child.kind == gui::PanelChildKind::SplitMarker) {
            juce::Path triangle;
            // The triangle is 12 wide, so its left corner can travel the box's width less 12; it
            // is shown at 14/36 of that.
            const float x = static_cast<float>(b.x + (b.width - 12) * 14 / 36);
            triangle.addTriangle(x, static_cast<float>(b.y), x + 6.0f, static_cast<float>(b.y) + 12.0f, x + 12.0f,
                                 static_cast<float>(b.y));
            g.setColour(colour(p::splitMarker));
            g.fillPath(triangle);
            continue;
        }
        if (child.kind == gui::PanelChildKind::SmallLcd) {
            g.setFont(fonts.sans(11.0f));
            g.setColour(colour(p::lcdText).withAlpha(0.8f));
            g.drawText("U: Stage Strings", b.x - 1, b.y + 5, 100, 14, juce::Justification::centred, true);
            g.setColour(colour(p::lcdText).withAlpha(0.5f));
            g.drawText("L: Warm Bass*", b.x - 1, b.y + 24, 100, 14, juce::Justification::centred, true);
            continue;
        }
        const auto& skin = gui::skinArt(child.skin);
        const juce::Image& first = images.at(skin.images[0]);
        // Restores the clip after each child, and keeps each picture inside the bounds the layout
        // gives it.
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(b.x, b.y, b.width, b.height);
        switch (skin.kind) {
        case gui::SkinKind::Knob:
            // The wheel is shown in a fixed frame. The other knobs use frames 0 to 63, so their
            // strips need 64 frames; the factor 23 has no divisor in common with 64, so
            // consecutive children get well separated frames.
            frame(first, skin.frames, child.skin == gui::Skin::WheelKnob ? 31 : (n * 23) % 64, b.x, b.y);
            break;
        case gui::SkinKind::FourPosKnob: {
            const int frames[] = {24, 30, 37, 43};
            frame(first, skin.frames, frames[n % 4], b.x, b.y);
            break;
        }
        case gui::SkinKind::Slider: {
            // Value 1 is at the top, hence the 1 - value below. Child 5 gives 185 % 100 = 85, so
            // its thumb stands 15 % of the way down.
            const float value = static_cast<float>((n * 37) % 100) / 100.0f;
            g.drawImageAt(first, b.x,
                          b.y + static_cast<int>(static_cast<float>(b.height - first.getHeight()) * (1.0f - value)));
            break;
        }
        case gui::SkinKind::Lever:
            frame(first, skin.frames, n % skin.frames, b.x, b.y);
            break;
        case gui::SkinKind::LedButton:
            // Every fifth child shows image 2, other multiples of seven show image 3 and the rest
            // image 0. Child 35 meets both tests and gets image 2.
            g.drawImageAt(images.at(skin.images[(n % 5 == 0) ? 2 : (n % 7 == 0 ? 3 : 0)]), b.x, b.y);
            break;
        case gui::SkinKind::PushButton:
            g.drawImageAt(first, b.x, b.y);
            break;
        case gui::SkinKind::LfoLed: {
            // JUCE images share their pixels when copied by value, so without createCopy the
            // fading below would change the picture in the set.
            juce::Image lit = images.at(skin.images[1]).createCopy();
            lit.multiplyAllAlphas(n % 2 == 0 ? 1.0f : 0.45f);
            g.drawImageAt(lit, b.x, b.y);
        } break;
        }
    }
    return preview;
}

juce::Image drawBackgroundStrip(const ImageEntry& entry, const Fonts& fonts)
{
    juce::Image image = newImage(entry);
    fillBrushed(image, image.getBounds(), colour(p::panelMetal).brighter(0.05f), colour(p::panelMetalDark), 0.035f,
                seedFor(entry.name));
    juce::Graphics g(image);
    const float w = static_cast<float>(entry.width);
    const float h = static_cast<float>(entry.height);
    sheetEdges(g, w, h);
    // A recessed name plate in the middle.
    const juce::Rectangle<float> plate(w / 2.0f - 150.0f, 7.0f, 300.0f, h - 14.0f);
    recessedPlate(g, plate);
    g.setFont(fonts.bold(14.0f).withExtraKerningFactor(0.1f));
    g.setColour(colour(p::greyColour));
    g.drawText("Morvane  Vektari-QX2", plate, juce::Justification::centred, false);
    // Cooling slots either side of the plate.
    for (const float from : {40.0f, plate.getRight() + 24.0f}) {
        // Both runs are as long as the plate's left edge less 64: 40 pixels free at the outer end
        // and 24 beside the plate. In a strip 1014 wide the plate spans 357 to 657 and the runs 40
        // to 333 and 681 to 974.
        for (float x = from; x < from + (plate.getX() - 64.0f); x += 7.0f) {
            const juce::Rectangle<float> slot(x, 13.0f, 2.5f, h - 26.0f);
            g.setColour(juce::Colours::black.withAlpha(0.85f));
            g.fillRoundedRectangle(slot, 1.2f);
            g.setColour(juce::Colours::white.withAlpha(0.10f));
            g.fillRect(slot.getX(), slot.getBottom(), slot.getWidth(), 1.0f);
        }
    }
    for (const float x : {10.0f, w - 10.0f})
        screw(g, {x, h / 2.0f});
    return image;
}

// The display area's window in the extra panel.
const juce::Rectangle<int> kDisplayWindow(23, 19, 966, 215);

juce::Image drawExtraBackground(const ImageEntry& entry)
{
    juce::Image image = newImage(entry);
    fillBrushed(image, image.getBounds(), colour(p::panelMetal).brighter(0.06f), colour(p::panelMetal).darker(0.12f),
                0.035f, seedFor(entry.name));
    juce::Graphics g(image);
    // The display area's floor, reaching under the overlay's lip: dark, as
    // the display draws its own fill.
    g.setColour(colour(p::darkColour));
    // Two pixels larger than the display, because the hole in the overlay is 1.5 pixels larger.
    // Otherwise bare metal would show through the soft edge of the hole.
    g.fillRect(kDisplayWindow.expanded(2));
    return image;
}

// Paints the sheet and its lip first and cuts the window afterwards by lowering alpha, so the
// image needs an alpha channel for the hole to appear.
juce::Image drawExtraOverlay(const ImageEntry& entry)
{
    juce::Image image = newImage(entry);
    fillBrushed(image, image.getBounds(), colour(p::panelMetal).brighter(0.06f), colour(p::panelMetal).darker(0.12f),
                0.035f, seedFor(entry.name));
    {
        // The block ends the drawing before the pixels are opened for writing below.
        juce::Graphics g(image);
        const float w = static_cast<float>(entry.width);
        const float h = static_cast<float>(entry.height);
        sheetEdges(g, w, h);
        // A bevelled lip round the display: dark above, lit below.
        const juce::Rectangle<float> lip = kDisplayWindow.toFloat().expanded(5.0f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff0c0d0e), 0, lip.getY(), juce::Colour(0xff4a4d52), 0,
                                               lip.getBottom(), false));
        g.fillRoundedRectangle(lip, 5.0f);
        g.setColour(juce::Colours::black);
        g.drawRoundedRectangle(lip, 5.0f, 1.0f);
        for (const auto& at : {juce::Point<float>{10.0f, 10.0f}, juce::Point<float>{w - 10.0f, 10.0f},
                               juce::Point<float>{10.0f, h - 10.0f}, juce::Point<float>{w - 10.0f, h - 10.0f}})
            screw(g, at);
    }
    // The window: a hole with rounded corners, a pixel and a half larger
    // than the display, so the display shows through whole and the lip's
    // inner edge is antialiased (4 x 4 samples a pixel).
    const juce::Rectangle<float> hole = kDisplayWindow.toFloat().expanded(1.5f);
    const float radius = 3.0f;
    // A point is inside when it lies within the radius of the nearest point of the rectangle
    // shrunk by that radius. Along straight sides this holds anyway, so only the corners are
    // rounded. The hole starts at (21.5, 17.5); for the sample (21.6, 17.6) the nearest point is
    // (24.5, 20.5), and 2.9 squared twice is 16.82, more than 9, so it is outside.
    const auto inHole = [&](float x, float y) {
        if (!hole.contains(x, y))
            return false;
        const float cx = std::clamp(x, hole.getX() + radius, hole.getRight() - radius);
        const float cy = std::clamp(y, hole.getY() + radius, hole.getBottom() - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    // The hole reaches 1.5 pixels beyond the display, so a border of two whole pixels holds every
    // pixel it can touch.
    const juce::Rectangle<int> band = kDisplayWindow.expanded(2);
    for (int y = band.getY(); y < band.getBottom(); ++y)
        for (int x = band.getX(); x < band.getRight(); ++x) {
            int covered = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    covered += inHole(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4.0f,
                                      static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4.0f);
            // A pixel of the display is cut out in full, whatever the samples say, so the overlay
            // cannot tint it.
            if (kDisplayWindow.contains(x, y))
                covered = 16;
            // The covered share of the pixel is taken from its alpha. In column 21 the left side
            // of the hole runs through the middle: 8 of 16 samples are inside and half the alpha
            // remains.
            if (covered > 0)
                data.setPixelColour(x, y, data.getPixelColour(x, y).withMultipliedAlpha(1.0f - covered / 16.0f));
        }
    return image;
}

// Works in three passes: it measures a cell for each image, places the cells in rows, and only
// then creates the sheet, whose height is not known before.
juce::Image drawContactSheet(const ArtworkTable& table, const ImageSet& images, const Fonts& fonts)
{
    constexpr int kSheetWidth = 1100;
    constexpr int kMargin = 16;
    constexpr int kGap = 6; // between frames
    constexpr int kCellGap = 18; // between images
    constexpr int kFrameLabel = 11; // the frame number under each frame of a strip
    const juce::Font nameFont = fonts.bold(11.0f);
    const juce::Font font = fonts.sans(10.0f);

    // Each image is a cell: its name, its size and roles, then its frames
    // in a grid. Cells flow from left to right in the table's order.
    struct Cell {
        // Points into the table's list, which must stay unchanged while the cells are in use.
        const ImageEntry* entry;
        juce::String size;
        juce::String roles;
        int columns;
        int width;
        int height;
        int x = 0;
        int y = 0;
    };
    std::vector<Cell> cells;
    for (const auto& entry : table.images) {
        const int fw = entry.frameWidth();
        const int fh = entry.frameHeight();
        const int usable = kSheetWidth - 2 * kMargin;
        // n frames need n widths and n - 1 gaps, so one gap is added to the room before dividing.
        // Of 1068 usable pixels, frames 50 wide get 1074 / 56 = 19 columns, which take 1058. A
        // frame wider than the sheet still gets one column.
        const int columns = std::max(1, std::min(entry.frames, (usable + kGap) / (fw + kGap)));
        // Division rounded up: 64 frames in 19 columns need 4 rows.
        const int rows = (entry.frames + columns - 1) / columns;
        Cell cell{&entry, {}, {}, columns, 0, 0};
        cell.size << entry.width << " x " << entry.height;
        if (entry.frames > 1)
            cell.size << ", " << entry.frames << " frames of " << fw << " x " << fh;
        cell.size << ", " << (entry.format == Format::Rgb ? "RGB" : "RGBA")
                  << (entry.kind == Kind::Mask ? " mask" : "");
        for (const auto& role : entry.roles)
            cell.roles << (cell.roles.isEmpty() ? "" : "; ") << role;
        // The roles widen a cell only for a single-frame image, and by no more than 260 pixels.
        // Longer ones are shortened with an ellipsis when drawn.
        const int labelWidth = static_cast<int>(
            std::ceil(std::max({nameFont.getStringWidthFloat(entry.name), font.getStringWidthFloat(cell.size),
                                entry.frames > 1 ? 0.0f : std::min(260.0f, font.getStringWidthFloat(cell.roles))})));
        const int gridWidth = columns * fw + (columns - 1) * kGap;
        cell.width = std::min(usable, std::max(gridWidth, labelWidth));
        // Three text lines of 12, then the rows. The height of a row is calculated again where the
        // frames are drawn, and both places must agree or cells would overlap.
        cell.height = 3 * 12 + rows * (fh + (entry.frames > 1 ? kFrameLabel + kGap : 0));
        cells.push_back(cell);
    }
    int x = kMargin, y = kMargin + 28, rowHeight = 0;
    for (auto& cell : cells) {
        // The first test keeps a cell in an empty row, so a very wide one cannot leave a blank row
        // behind. The widest cell, 1068, ends at 1084, exactly on the margin, and does not wrap.
        if (x > kMargin && x + cell.width > kSheetWidth - kMargin) {
            x = kMargin;
            y += rowHeight + kCellGap;
            rowHeight = 0;
        }
        cell.x = x;
        cell.y = y;
        x += cell.width + kCellGap;
        rowHeight = std::max(rowHeight, cell.height);
    }
    // `y` is the top of the last row and rowHeight its height, so the sheet ends one margin below
    // the tallest cell there.
    juce::Image sheet = newImage(false, kSheetWidth, y + rowHeight + kMargin);
    juce::Graphics g(sheet);
    g.fillAll(juce::Colour(0xff808080));
    g.setColour(juce::Colours::black);
    g.setFont(fonts.bold(16.0f));
    g.drawText("Vektari-QX2 artwork: every image of the artwork table at 100 %", kMargin, kMargin,
               kSheetWidth - 2 * kMargin, 20, juce::Justification::centredLeft, false);
    for (const auto& cell : cells) {
        const ImageEntry& entry = *cell.entry;
        const juce::Image& image = images.at(entry.name);
        g.setColour(juce::Colours::black);
        g.setFont(nameFont);
        g.drawText(entry.name, cell.x, cell.y, cell.width, 12, juce::Justification::centredLeft, false);
        g.setColour(juce::Colour(0xff1c1c1c));
        g.setFont(font);
        g.drawText(cell.size, cell.x, cell.y + 12, cell.width, 12, juce::Justification::centredLeft, false);
        g.drawText(cell.roles, cell.x, cell.y + 24, cell.width, 12, juce::Justification::centredLeft, true);
        const int fw = entry.frameWidth();
        const int fh = entry.frameHeight();
        const int top = cell.y + 3 * 12;
        for (int f = 0; f < entry.frames; ++f) {
            const int fx = cell.x + (f % cell.columns) * (fw + kGap);
            const int fy = top + (f / cell.columns) * (fh + (entry.frames > 1 ? kFrameLabel + kGap : 0));
            if (entry.kind == Kind::Mask) {
                // A mask is shown as the code draws it: filled with a colour.
                g.setColour(colour(p::darkColour));
                // The last argument makes JUCE use the image's alpha as a stencil for the current
                // colour and ignore the image's own colours.
                g.drawImage(image, fx, fy, fw, fh, 0, f * fh, fw, fh, true);
            } else {
                // drawImage applies the opacity of the current colour, so it is set to full before
                // each frame, as the labels change the colour in between.
                g.setOpacity(1.0f);
                g.drawImage(image, fx, fy, fw, fh, 0, f * fh, fw, fh, false);
            }
            if (entry.frames > 1) {
                g.setColour(juce::Colour(0xff202020));
                g.setFont(font);
                g.drawText(juce::String(f), fx, fy + fh, fw, kFrameLabel, juce::Justification::centred, false);
            }
        }
    }
    return sheet;
}

} // namespace vk::artwork
