// The artwork, checked over every row of the artwork table and over the
// embedded images (what the plug-in shows): sizes and frame layouts,
// formats, masks, states that tell themselves apart, the front panel's
// layout against its placement table, and a second generator run that
// writes the same bytes.
#include "tools/artwork/Artwork.h"
#include "gui/images/ArtworkImages.h"
#include "tools/artwork/Drawing.h"

#include "gui/layout/AboutPanelLayout.h"
#include "gui/layout/FrontPanelLayout.h"
#include "gui/layout/LearnWindowLayout.h"
#include "gui/layout/ToolbarLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace vk::artwork {
namespace {

// The table is parsed on the first call and kept for the whole process, so references and entry
// pointers taken from it stay valid in all the tests. The initialiser does not run again, so a
// table that can't be read is reported once, by the test that asked first.
const ArtworkTable& table()
{
    static const ArtworkTable rows = [] {
        ArtworkTable t;
        std::string error;
        if (!readArtworkTable(VK_ARTWORK_TABLE, t, error))
            ADD_FAILURE() << error;
        return t;
    }();
    return rows;
}

// An unknown name gives an invalid image instead of a failure, so a test has to check isValid or
// compare a size before it relies on the pixels.
juce::Image embedded(const std::string& name)
{
    return getImage(name.c_str());
}

// Loaded on the first call, like the table, with a failed load reported there. Only the test of
// the front panel's texts calls this; the second generator run gets the folder's path on its
// command line instead.
const Fonts& fonts()
{
    static const Fonts typefaces = [] {
        Fonts f;
        std::string error;
        if (!f.load(juce::File(VK_ARTWORK_FONTS), error))
            ADD_FAILURE() << error;
        return f;
    }();
    return typefaces;
}

// The embedded images by name (the front panel's drawing centres on them).
const ImageSet& embeddedSet()
{
    // juce::Image is a reference-counted handle, so the set shares the decoded pixels instead of
    // copying them. Building it decodes every image of the table, which is why it happens once.
    static const ImageSet images = [] {
        ImageSet set;
        for (const auto& entry : table().images)
            set[entry.name] = embedded(entry.name);
        return set;
    }();
    return images;
}

// Frames are stacked downwards, so only y moves: in a strip of 37-pixel-high frames, frame 2
// covers rows 74 to 110. The caller keeps `frame` within 0 to frames - 1.
juce::Rectangle<int> frameRect(const ImageEntry& entry, int frame)
{
    return {0, frame * entry.frameHeight(), entry.frameWidth(), entry.frameHeight()};
}

// How many pixels of two frames differ by more than `threshold` in any
// channel (alpha included).
int differingPixels(const juce::Image& a, juce::Rectangle<int> ra, const juce::Image& b, juce::Rectangle<int> rb,
                    int threshold)
{
    // `ra` sets the size of the comparison and `rb` gives only an origin, so callers pass
    // rectangles of equal size that lie inside their images. Both may come from the same image, as
    // when two frames of a strip are compared.
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = 0; y < ra.getHeight(); ++y)
        for (int x = 0; x < ra.getWidth(); ++x) {
            const juce::Colour ca = da.getPixelColour(ra.getX() + x, ra.getY() + y);
            const juce::Colour cb = db.getPixelColour(rb.getX() + x, rb.getY() + y);
            // The largest of the four channel differences decides, not their sum: differences of
            // 10, 20, 0 and 5 count as 20, which is over a threshold of 16 but not over one of 64.
            // The channels are bytes that promote to int, so the subtraction can go below zero
            // before abs.
            const int d = std::max({std::abs(ca.getRed() - cb.getRed()), std::abs(ca.getGreen() - cb.getGreen()),
                                    std::abs(ca.getBlue() - cb.getBlue()), std::abs(ca.getAlpha() - cb.getAlpha())});
            if (d > threshold)
                ++count;
        }
    return count;
}

// The light an image gives: the mean of luminance times alpha.
double meanLight(const juce::Image& image)
{
    // The sum is divided by the number of all pixels, transparent ones included, so a larger glow
    // raises the result just as a brighter one does. The image must be valid, since one without
    // pixels would divide zero by zero.
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const juce::Colour c = data.getPixelColour(x, y);
            sum += relativeLuminance(c) * c.getFloatAlpha();
        }
    return sum / (image.getWidth() * image.getHeight());
}

// Names are compared as sets, so a row without an image and an image without a row both fail in
// one comparison. A set would hide a name listed twice, but the parser refuses such a table, as
// the next test checks.
TEST(ArtworkTable, EveryRowIsEmbeddedAndEveryEmbeddedImageIsARow)
{
    // Two empty sets would compare equal; the floor of 60 rows keeps the comparison below from
    // passing on nothing.
    ASSERT_GE(table().images.size(), 60u);
    std::set<std::string> rows, names;
    for (const auto& entry : table().images)
        rows.insert(entry.name);
    for (const auto& name : imageNames())
        names.insert(name);
    EXPECT_EQ(rows, names);
    // One decoded image, shared through the image cache.
    const juce::Image first = getImage("frontPanel.png");
    EXPECT_TRUE(first.isValid());
    // The == of juce::Image compares the shared pixel data's pointer, not the pixels, so this
    // holds only if the second call returns the same decoded image.
    EXPECT_TRUE(first == getImage("frontPanel.png"));
    int size = 0;
    EXPECT_EQ(imageData("noSuchImage.png", size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(getImage("noSuchImage.png").isValid());
}

TEST(ArtworkTable, FaultyRowsAreRefusedWithTheirLine)
{
    // A valid row of ten columns. The size is that of the whole image, so 20 rows in 2 frames give
    // the frame height of 10 expected below.
    const std::string good = "a.png | 10x20 | 2 | vertical | RGBA | picture | - | up; down | knob:left | X";
    struct Case {
        const char* row;
        const char* message;
    };
    // The fragment ties each row to the rule that must refuse it, so the other values are chosen
    // to pass: 21 rows do divide by 3 frames, which leaves the halves layout as the reason, and 20
    // rows divide by 2, which leaves the single layout. A mask in RGB has no alpha channel to hold
    // its shape.
    const Case cases[] = {
        {"b.png | 10x20 | 2 | vertical | RGBA | picture | - | up | knob:left", "ten columns"},
        {"../a.png | 10x20 | 1 | single | RGBA | picture | - | x | knob:left | X", "no file name"},
        {"b.bmp | 10x20 | 1 | single | RGBA | picture | - | x | knob:left | X", "no file name"},
        {"b.png | 10x | 1 | single | RGBA | picture | - | x | knob:left | X", "size"},
        {"b.png | 0x20 | 1 | single | RGBA | picture | - | x | knob:left | X", "size"},
        {"b.png | 10x20 | 3 | vertical | RGBA | picture | - | x | knob:left | X", "no multiple of 3 frames"},
        {"b.png | 10x20 | 2 | single | RGBA | picture | - | x | knob:left | X", "one frame"},
        {"b.png | 10x21 | 3 | halves | RGBA | picture | - | x | knob:left | X", "two frames"},
        {"b.png | 10x20 | 1 | sideways | RGBA | picture | - | x | knob:left | X", "layout"},
        {"b.png | 10x20 | 1 | single | RGB | mask | - | x | icon:pen | X", "alpha"},
        {"b.png | 10x20 | 1 | single | CMYK | picture | - | x | knob:left | X", "format"},
    };
    ArtworkTable t;
    std::string error;
    ASSERT_TRUE(parseArtworkTable("# comment\n\n" + good + "\n", t, error)) << error;
    // The comment and the blank line before the row add no entry, yet the parse succeeds.
    ASSERT_EQ(t.images.size(), 1u);
    EXPECT_EQ(t.images[0].frameHeight(), 10);
    EXPECT_EQ(t.images[0].roles, (std::vector<std::string>{"up", "down"}));
    for (const Case& c : cases) {
        // Cleared so that a message left by the previous case can't satisfy the searches below.
        error.clear();
        EXPECT_FALSE(parseArtworkTable(good + "\n" + c.row + "\n", t, error)) << c.row;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.row << ": " << error;
    }
    // The same row given twice is refused for its repeated name, although each copy is valid
    // alone.
    EXPECT_FALSE(parseArtworkTable(good + "\n" + good + "\n", t, error));
    EXPECT_NE(error.find("twice"), std::string::npos) << error;
    // A table without a single row is an error too, not an empty success.
    EXPECT_FALSE(parseArtworkTable("# only a comment\n", t, error));
}

// An image that does not decode ends the test, since its size and alpha would say nothing. The
// loop covers what the table states about each image; the list after it pins frame counts and
// heights independently, so a table and an image that are wrong in the same way still fail.
TEST(Artwork, EveryImageDecodesWithItsTableSizeFormatAndFrames)
{
    for (const auto& entry : table().images) {
        SCOPED_TRACE(entry.name);
        const juce::Image image = embedded(entry.name);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), entry.width);
        EXPECT_EQ(image.getHeight(), entry.height);
        // Frames are cut at equal heights, so a remainder would leave rows that belong to no
        // frame.
        EXPECT_EQ(image.getHeight() % entry.frames, 0);
        EXPECT_EQ(image.hasAlphaChannel(), entry.format == Format::Rgba);
    }
    // The strips of the front panel's controls and keys, by frame.
    const std::map<std::string, std::pair<int, int>> strips = {
        {"knobLeft.png", {64, 37}},  {"knobMiddle.png", {64, 37}}, {"knobFlat.png", {64, 51}},
        {"knobWheel.png", {64, 33}}, {"keyC.png", {3, 138}},       {"keyD.png", {8, 138}},
        {"keyCSharp.png", {2, 84}},  {"leverLeft2.png", {2, 31}},  {"leverRight2.png", {2, 32}},
        {"lever3.png", {3, 31}},
    };
    for (const auto& [name, frames] : strips) {
        const ImageEntry* entry = table().find(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->frames, frames.first) << name;
        // The pair holds the frame count and the height of one frame: knobLeft.png has to be 64 x
        // 37 = 2368 rows high.
        EXPECT_EQ(entry->height, frames.first * frames.second) << name;
    }
}

// Pixels are counted per frame, not per image, so one blank or hard-edged frame can't hide behind
// the others of its strip. Images without alpha are skipped because all their pixels would count
// as opaque.
TEST(Artwork, MasksHoldAlphaAndPicturesHaveSoftEdgesInEveryFrame)
{
    for (const auto& entry : table().images) {
        if (entry.format != Format::Rgba)
            continue;
        SCOPED_TRACE(entry.name);
        const juce::Image image = embedded(entry.name);
        const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
        for (int f = 0; f < entry.frames; ++f) {
            int opaque = 0, partial = 0, clear = 0;
            const auto r = frameRect(entry, f);
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x) {
                    // 255 counts as opaque, 0 as clear and 1 to 254 as partial. The nested
                    // conditional below picks one of the three counters itself, so the increment
                    // applies to that variable.
                    const int a = data.getPixelColour(x, y).getAlpha();
                    (a == 255 ? opaque : a == 0 ? clear : partial)++;
                }
            EXPECT_GT(opaque + partial, 0) << "frame " << f << " has no art";
            EXPECT_GT(partial, 0) << "frame " << f << " has no antialiased edge";
            if (entry.kind == Kind::Mask) {
                EXPECT_GT(clear, 0) << "a mask that covers everything";
            }
        }
    }
}

// Every pair is compared, not just neighbours, so a frame repeated anywhere in the strip is found;
// a strip of 64 frames makes 64 x 63 / 2 = 2016 pairs. Two frames count as different when at least
// 3 pixels differ by more than 16 levels in some channel.
TEST(Artwork, EveryFrameOfAStripDiffersFromEveryOther)
{
    for (const auto& entry : table().images) {
        if (entry.frames < 2)
            continue;
        SCOPED_TRACE(entry.name);
        const juce::Image image = embedded(entry.name);
        for (int a = 0; a < entry.frames; ++a)
            for (int b = a + 1; b < entry.frames; ++b)
                EXPECT_GE(differingPixels(image, frameRect(entry, a), image, frameRect(entry, b), 16), 3)
                    << "frames " << a << " and " << b;
    }
}

TEST(Artwork, FourPositionKnobsShowFourDistinctPositions)
{
    // Frames 24, 30, 37 and 43 differ pairwise in at least 30 pixels by
    // more than 64 levels: the pointer stands visibly elsewhere.
    std::set<std::string> strips;
    // Several skins may name the same strip, and the set tests each strip once. The ASSERT on its
    // size also keeps the loop below from passing with no strip at all.
    for (const auto& skin : gui::skinArts())
        if (skin.kind == gui::SkinKind::FourPosKnob)
            strips.insert(skin.images[0]);
    ASSERT_EQ(strips.size(), 2u);
    for (const auto& name : strips) {
        const ImageEntry* entry = table().find(name);
        ASSERT_NE(entry, nullptr);
        const juce::Image image = embedded(name);
        const int frames[] = {24, 30, 37, 43};
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                EXPECT_GE(differingPixels(image, frameRect(*entry, frames[i]), image, frameRect(*entry, frames[j]), 64),
                          30)
                    << name << " frames " << frames[i] << ", " << frames[j];
    }
}

TEST(Artwork, TheWheelRestsCentredOnFrame31)
{
    const ImageEntry* entry = table().find(gui::skinArt(gui::Skin::WheelKnob).images[0]);
    ASSERT_NE(entry, nullptr);
    const juce::Image image = embedded(entry->name);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    // Gives the largest channel difference between a frame and its mirror image. Column x is set
    // against column width - 1 - x for the left half only; with a width of 33, columns 0 to 15
    // would pair with 32 to 17, and column 16, its own mirror, is left out.
    const auto asymmetry = [&](int frame) {
        int worst = 0;
        const auto r = frameRect(*entry, frame);
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = 0; x < r.getWidth() / 2; ++x) {
                const auto a = data.getPixelColour(x, y);
                const auto b = data.getPixelColour(r.getWidth() - 1 - x, y);
                worst = std::max({worst, std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                                  std::abs(a.getBlue() - b.getBlue()), std::abs(a.getAlpha() - b.getAlpha())});
            }
        return worst;
    };
    // The rest frame may be off by 2 levels, which allows for rounding. Frames 0 and 63 must be
    // lopsided by more than 32, which proves that the measure reacts to the wheel's turning and
    // that a strip of identical symmetrical frames can't pass.
    EXPECT_LE(asymmetry(31), 2);
    EXPECT_GT(asymmetry(0), 32);
    EXPECT_GT(asymmetry(63), 32);
}

TEST(Artwork, LitStatesAreBrighterThanUnlitOnes)
{
    // Within a group: every "on"/"lit" image gives at least 20 % more light
    // than every "off"/"unlit" one.
    std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> groups;
    for (const auto& entry : table().images) {
        if (entry.group.empty())
            continue;
        // Only the first role is read, and the light is measured over the whole image, so an entry
        // with a group stands for one state.
        const std::string& role = entry.roles.front();
        // rfind from position 0 can match only at the start, so these are prefix tests. "unlit"
        // does not start with "lit", nor "off" with "on", so no role counts as both.
        const bool lit = role.rfind("on", 0) == 0 || role.rfind("lit", 0) == 0;
        const bool unlit = role.rfind("off", 0) == 0 || role.rfind("unlit", 0) == 0;
        // Without this check a role that is neither would be filed among the unlit images by the
        // conditional below.
        ASSERT_TRUE(lit || unlit) << entry.name << ": role '" << role << "'";
        (lit ? groups[entry.group].first : groups[entry.group].second).push_back(meanLight(embedded(entry.name)));
    }
    EXPECT_GE(groups.size(), 9u);
    for (const auto& [group, light] : groups) {
        // The iterators of min_element and max_element are dereferenced below, which needs a value
        // on both sides; a group with only one state also has nothing to compare.
        ASSERT_FALSE(light.first.empty()) << group;
        ASSERT_FALSE(light.second.empty()) << group;
        // The dimmest lit image is set against the brightest unlit one, so every pairing in the
        // group is covered: if the brightest unlit image gives 0.10, each lit one must give more
        // than 0.12.
        EXPECT_GT(*std::min_element(light.first.begin(), light.first.end()),
                  1.2 * *std::max_element(light.second.begin(), light.second.end()))
            << group;
    }
}

TEST(Artwork, TheOverlayIsTransparentOverTheDisplayAndOpaqueOnItsFrame)
{
    const juce::Image overlay = embedded("extraPanelOverlay.png");
    ASSERT_TRUE(overlay.isValid());
    const juce::Rectangle<int> display(23, 19, 966, 215);
    // Two pixels more on every side: x 21, y 17, 970 x 219. Pixels between the two rectangles are
    // in neither count, so the frame's inner edge may have any alpha.
    const juce::Rectangle<int> lip = display.expanded(2);
    const juce::Image::BitmapData data(overlay, juce::Image::BitmapData::readOnly);
    int wrongInside = 0, wrongOutside = 0;
    for (int y = 0; y < overlay.getHeight(); ++y)
        for (int x = 0; x < overlay.getWidth(); ++x) {
            const int a = data.getPixelColour(x, y).getAlpha();
            if (display.contains(x, y))
                wrongInside += a != 0;
            else if (!lip.contains(x, y))
                wrongOutside += a != 255;
        }
    EXPECT_EQ(wrongInside, 0);
    EXPECT_EQ(wrongOutside, 0);
}

// The brightest single pixel is tested instead of a mean, so one light speck inside the window is
// enough to fail.
TEST(Artwork, TheSmallLcdWindowIsDark)
{
    // Every pixel of the window under the small LCD's red text has a
    // relative luminance below 0.02.
    const juce::Image panel = embedded("frontPanel.png");
    const auto b = gui::kSmallLcdBounds;
    const juce::Image::BitmapData data(panel, juce::Image::BitmapData::readOnly);
    double brightest = 0.0;
    for (int y = b.y; y < b.y + b.height; ++y)
        for (int x = b.x; x < b.x + b.width; ++x)
            brightest = std::max(brightest, relativeLuminance(data.getPixelColour(x, y)));
    EXPECT_LT(brightest, 0.02);
}

// The visible art of every child of the front panel, each pixel the union
// over all its frames and images, in panel coordinates.
struct PanelArt {
    std::vector<std::vector<juce::Rectangle<int>>> runs; // per child: rows of art as 1-pixel-high rectangles
    std::vector<juce::Rectangle<int>> bounds;
};

// Adds the panel position of each pixel that is not fully transparent. All frames fold onto one
// frame's area through y % fh: with frames 37 rows high, image row 80 lands on row 6 of the
// control. The set absorbs positions that several frames share, and whatever falls outside `clip`,
// the child's bounds, is dropped. With `frames` at 1 the rows stay as they are.
void addImageArt(std::set<std::pair<int, int>>& pixels, const juce::Image& image, int frames, int x0, int y0,
                 juce::Rectangle<int> clip)
{
    const int fh = image.getHeight() / frames;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour(x, y).getAlpha() > 0) {
                const int px = x0 + x, py = y0 + y % fh;
                if (clip.contains(px, py))
                    pixels.insert({px, py});
            }
}

// Each child's art pixels.
std::vector<std::set<std::pair<int, int>>> childArt()
{
    // One set is added per child, in the order of frontPanelChildren and even if it is empty,
    // because the test of meeting art uses the same index for this list and for the children.
    std::vector<std::set<std::pair<int, int>>> children;
    for (const auto& child : gui::frontPanelChildren()) {
        std::set<std::pair<int, int>> pixels;
        const auto& b = child.bounds;
        const juce::Rectangle<int> clip(b.x, b.y, b.width, b.height);
        switch (child.kind) {
        case gui::PanelChildKind::Keyboard:
            // All keys go into one set, so keys that touch or overlap each other are one child's
            // art and don't count as meeting. key.x is relative to the keyboard's left edge, and
            // every key starts at its top.
            for (const auto& key : gui::keyPlacements()) {
                const auto& k = gui::keyImages()[static_cast<size_t>(key.image)];
                addImageArt(pixels, embedded(k.name), k.frames, b.x + key.x, b.y, clip);
            }
            break;
        case gui::PanelChildKind::SplitMarker:
            // The triangle at every white key it can mark.
            for (int k = 0; k <= 35; ++k) {
                // The free width is multiplied by k before the division by 36, so rounding happens
                // once, at the end, and each marker is less than one pixel off. With a free width
                // of 360, k = 3 stands 30 pixels in.
                const int x = b.x + (b.width - gui::kSplitMarkerSize) * k / 36;
                for (int y = 0; y < gui::kSplitMarkerSize; ++y)
                    for (int i = 0; i < gui::kSplitMarkerSize; ++i) {
                        // Pixels are tested at their centres, hence the halves.
                        const float cx = static_cast<float>(i) + 0.5f, cy = static_cast<float>(y) + 0.5f;
                        // The triangle narrows downwards about the centre line at 6 and ends at
                        // 12. Row 0 has a half-width of 11.5 / 2 + 0.5 = 6.25 and takes all the
                        // columns from 0 to 11; row 11 has 0.75 and keeps only columns 5 and 6.
                        // The added half pixel takes in pixels that are only partly covered.
                        if (std::abs(cx - 6.0f) <= (12.0f - cy) / 2.0f + 0.5f)
                            pixels.insert({x + i, b.y + y});
                    }
            }
            break;
        case gui::PanelChildKind::SmallLcd:
            break; // text only, on the window the panel draws
        default: {
            const auto& skin = gui::skinArt(child.skin);
            for (int i = 0; i < skin.imageCount; ++i) {
                const juce::Image image = embedded(skin.images[i]);
                // A slider's art is its thumb at every height of its travel, the last position
                // included, so the set holds the whole track the thumb sweeps and not one resting
                // place.
                if (skin.kind == gui::SkinKind::Slider) {
                    for (int y = 0; y <= skin.height - image.getHeight(); ++y)
                        addImageArt(pixels, image, 1, b.x, b.y + y, clip);
                } else {
                    // Only a skin's first image is a strip of skin.frames frames; further images
                    // are single pictures at the same place. Folding one of those by the frame
                    // count would put its rows in the wrong position.
                    addImageArt(pixels, image, i == 0 ? skin.frames : 1, b.x, b.y, clip);
                }
            }
        }
        }
        children.push_back(std::move(pixels));
    }
    return children;
}

// Collecting the art walks every pixel of every frame into sets, so it is done once and shared by
// the two tests that need it.
const std::vector<std::set<std::pair<int, int>>>& panelChildArt()
{
    static const auto art = childArt();
    return art;
}

// Works in two passes: the first writes down which child owns each pixel, the second looks around
// every pixel for another owner. The offset 0, 0 is included, so art that overlaps is found as
// well as art that touches.
TEST(FrontPanelLayout, NoTwoControlsArtMeets)
{
    // Over all frames, no pixel of one child's art lies on or next to
    // (eight neighbours) a pixel of another's.
    const auto& art = panelChildArt();
    const auto children = gui::frontPanelChildren();
    ASSERT_EQ(art.size(), children.size());
    std::map<std::pair<int, int>, size_t> owner;
    for (size_t i = 0; i < art.size(); ++i) {
        // A child without art would pass the neighbour check untested, so only the small LCD,
        // which has text alone, may be empty.
        EXPECT_FALSE(art[i].empty() && children[i].kind != gui::PanelChildKind::SmallLcd) << "child " << i;
        // Where two children share a pixel, the later one takes it over. The overlap is still
        // found, because the earlier child then meets a foreign owner on its own pixel.
        for (const auto& p : art[i])
            owner[p] = i;
    }
    int meetings = 0;
    for (size_t i = 0; i < art.size(); ++i)
        for (const auto& [x, y] : art[i])
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const auto found = owner.find({x + dx, y + dy});
                    // The increment stands last in the condition, so it runs only for a true
                    // meeting. The count goes on after ten, but only the first ten are printed;
                    // otherwise two long touching edges would flood the log.
                    if (found != owner.end() && found->second != i && meetings++ < 10)
                        ADD_FAILURE() << "child " << i << " (" << children[i].bounds.x << ", " << children[i].bounds.y
                                      << ") meets child " << found->second << " (" << children[found->second].bounds.x
                                      << ", " << children[found->second].bounds.y << ") at " << x << ", " << y;
                }
    EXPECT_EQ(meetings, 0);
}

TEST(FrontPanelLayout, EveryTextIsClearReadableAndOnThePanel)
{
    const auto texts = frontPanelTexts(embeddedSet(), fonts());
    ASSERT_GT(texts.size(), 100u);
    // The text's contrast is measured against this drawing, so the letters must not be in it: a
    // pixel in the text's own colour would give a ratio of 1.
    const juce::Image bare = drawFrontPanel(embeddedSet(), fonts(), false);
    const juce::Image::BitmapData panel(bare, juce::Image::BitmapData::readOnly);
    const auto lcd = gui::kSmallLcdBounds;
    const juce::Rectangle<int> window(lcd.x, lcd.y, lcd.width, lcd.height);
    std::set<std::pair<int, int>> art;
    for (const auto& child : panelChildArt())
        art.insert(child.begin(), child.end());

    // Every control and LED row has its caption.
    size_t captions = 0;
    for (const auto& t : texts)
        captions += t.style == TextStyle::Caption;
    EXPECT_EQ(captions,
              gui::controlPlacements().size() + gui::ledGroupPlacements().size() + gui::ledRowCaptions().size());

    for (size_t i = 0; i < texts.size(); ++i) {
        const TextBox& t = texts[i];
        SCOPED_TRACE(t.text);
        // The box is rounded outwards, so 10.4 to 20.6 becomes 10 to 21 and partly covered pixels
        // are checked too. The test of one text against another keeps the exact boxes, since two
        // neighbours may share a rounded column without overlapping.
        const juce::Rectangle<int> box = t.box.getSmallestIntegerContainer();
        EXPECT_GE(t.box.getHeight(), 9.0f);
        EXPECT_TRUE(bare.getBounds().contains(box));
        EXPECT_FALSE(box.intersects(window));
        for (size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(t.box.intersects(texts[j].box)) << "overlaps '" << texts[j].text << "'";
        int onArt = 0;
        // 21 is the contrast of white on black, the highest ratio there is, so the minimum can
        // only fall from here.
        double worst = 21.0;
        const double text = relativeLuminance(t.colour);
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x) {
                onArt += art.count({x, y}) != 0;
                // The EXPECT on the panel's bounds does not end the test, so a box that hangs over
                // the edge still gets here, and its outer pixels must not be read from the bitmap.
                if (bare.getBounds().contains(x, y))
                    worst = std::min(worst, contrastRatio(text, relativeLuminance(panel.getPixelColour(x, y))));
            }
        EXPECT_EQ(onArt, 0) << "pixels of control art under the text";
        EXPECT_GE(worst, 4.5);
    }
}

TEST(FrontPanelLayout, EverySliderSlotIsCentredUnderItsThumb)
{
    const juce::Image panel = embedded("frontPanel.png");
    const juce::Image::BitmapData data(panel, juce::Image::BitmapData::readOnly);
    int sliders = 0;
    for (const auto& c : gui::controlPlacements()) {
        const auto& skin = gui::skinArt(c.skin);
        if (skin.kind != gui::SkinKind::Slider)
            continue;
        ++sliders;
        SCOPED_TRACE(c.id);
        // The thumb's visible columns (as drawn: cut to the component's width).
        const juce::Image thumb = embedded(skin.images[0]);
        const juce::Image::BitmapData t(thumb, juce::Image::BitmapData::readOnly);
        // `left` starts past the last column and `right` before the first. A thumb with no visible
        // pixel leaves them crossed, and the ASSERT below then stops the test.
        int left = skin.width, right = -1;
        for (int y = 0; y < thumb.getHeight(); ++y)
            for (int x = 0; x < std::min(skin.width, thumb.getWidth()); ++x)
                if (t.getPixelColour(x, y).getAlpha() > 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, left);
        // The ends are inclusive, so 1 is added before halving: visible columns 4 to 11 have their
        // centre at 8.0, columns 4 to 10 at 7.5.
        const double thumbCentre = c.x + (left + right + 1) / 2.0;
        // The slot: the run of near-black pixels across the middle of the
        // slider's travel that holds the thumb's centre.
        const int y = c.y + skin.height / 2;
        const auto dark = [&](int x) { return relativeLuminance(data.getPixelColour(x, y)) < 0.006; };
        // The column that holds the centre, or the one left of it when the centre falls between
        // two columns: 107.5 and 108.0 both give 107. It must be dark, as the run below grows from
        // it.
        int x0 = static_cast<int>(std::floor(thumbCentre - 0.5));
        ASSERT_TRUE(dark(x0));
        int x1 = x0;
        // The run grows to each side until the next pixel is lighter, so x0 and x1 end as the
        // slot's inclusive first and last columns.
        while (dark(x0 - 1))
            --x0;
        while (dark(x1 + 1))
            ++x1;
        // A run wider than 8 columns means that some other dark area was measured, or that the
        // slot has merged with one, and its centre would prove nothing.
        EXPECT_LE(x1 - x0 + 1, 8);
        // The slot's centre moves in steps of half a pixel, so a tolerance of 0.01 forgives
        // floating-point error but not the smallest real offset.
        EXPECT_NEAR((x0 + x1 + 1) / 2.0, thumbCentre, 0.01);
    }
    // The loop skips every other kind of skin, so this count shows that sliders were tested at
    // all; it has to change whenever the panel gains or loses one.
    EXPECT_EQ(sliders, 27);
}

// ---- The toolbar, the MIDI-learn window and the about panel --------------------------------

juce::Rectangle<int> rectangleOf(const gui::Bounds& b)
{
    return {b.x, b.y, b.width, b.height};
}

TEST(SurfaceLayouts, EveryImageIsTheSizeOfItsPlace)
{
    // Two-state images hold both states one above the other.
    struct Case {
        const char* image;
        int states;
        gui::Bounds place;
    };
    using gui::LearnWindowItem;
    using gui::ToolbarItem;
    // The backgrounds have no placement of their own: each fills its whole surface from 0, 0.
    const gui::Bounds toolbar{0, 0, gui::kToolbarWidth, gui::kToolbarHeight};
    const gui::Bounds about{0, 0, gui::kAboutPanelWidth, gui::kAboutPanelHeight};
    const Case cases[] = {
        {"toolbarBackground.png", 1, toolbar},
        {"toolbarSave.png", 1, gui::toolbarBounds(ToolbarItem::Save)},
        {"toolbarSaveAs.png", 1, gui::toolbarBounds(ToolbarItem::SaveAs)},
        {"toolbarDisplay.png", 1, gui::toolbarBounds(ToolbarItem::DisplayToggle)},
        {"toolbarDisplayOn.png", 1, gui::toolbarBounds(ToolbarItem::DisplayToggle)},
        {"toolbarUp.png", 1, gui::toolbarBounds(ToolbarItem::Previous)},
        {"toolbarDown.png", 1, gui::toolbarBounds(ToolbarItem::Next)},
        {"toolbarSoundMap.png", 1, gui::toolbarBounds(ToolbarItem::SoundMap)},
        {"learnToggle.png", 2, gui::toolbarBounds(ToolbarItem::LearnToggle)},
        {"learnMenuButton.png", 2, gui::toolbarBounds(ToolbarItem::LearnMenu)},
        {"learnClear.png", 2, gui::learnWindowBounds(LearnWindowItem::Clear)},
        {"learnClose.png", 2, gui::learnWindowBounds(LearnWindowItem::Close)},
        {"aboutMask.png", 1, about},
        {"aboutClose.png", 1, gui::kAboutCloseBounds},
        {"aboutToggleOff.png", 1, gui::kAboutClickToggle.bounds},
        {"aboutToggleOn.png", 1, gui::kAboutHoverToggle.bounds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const juce::Image image = embedded(c.image);
        EXPECT_EQ(image.getWidth(), c.place.width);
        EXPECT_EQ(image.getHeight(), c.states * c.place.height);
    }
}

TEST(SurfaceLayouts, TheToolbarsWellsHoldTheirControlsAndTheCaptionsStandClear)
{
    const juce::Rectangle<int> toolbar(0, 0, gui::kToolbarWidth, gui::kToolbarHeight);
    const juce::Image background = embedded("toolbarBackground.png");
    // The brushed metal between Save As and the first well, at the middle row.
    double metal = 0.0;
    // Columns 67 to 76 weigh a tenth each, which gives the mean luminance that the wells' floors
    // are compared with below.
    for (int x = 67; x < 77; ++x)
        metal += relativeLuminance(background.getPixelAt(x, gui::kToolbarHeight / 2)) / 10.0;
    std::vector<juce::Rectangle<int>> wells, captions;
    for (const gui::ToolbarWell& well : gui::kToolbarWells) {
        const gui::WellSpan span = gui::toolbarWellSpan(well);
        // A span has only x and width. With the toolbar's full height each well becomes a column,
        // so the intersection tests below depend on x alone.
        wells.push_back({span.x, 0, span.width, gui::kToolbarHeight});
        if (*well.caption != 0)
            captions.push_back(rectangleOf(gui::toolbarCaptionBounds(well)));
    }
    for (size_t w = 0; w < wells.size(); ++w) {
        const gui::ToolbarWell& well = gui::kToolbarWells[w];
        SCOPED_TRACE(w);
        EXPECT_TRUE(toolbar.contains(wells[w]));
        for (size_t v = w + 1; v < wells.size(); ++v)
            EXPECT_FALSE(wells[w].intersects(wells[v])) << "well " << v;
        // Its controls inside, on its dark floor, at least the margin from its
        // edges; every other child outside it.
        for (const gui::ToolbarPlacement& child : gui::kToolbarPlacements) {
            const juce::Rectangle<int> b = rectangleOf(child.bounds);
            const bool held
                = std::find(well.items, well.items + well.itemCount, child.item) != well.items + well.itemCount;
            if (held) {
                // Only the left and right sides are drawn in by the margin; a control may use the
                // well's full height.
                EXPECT_TRUE(wells[w].reduced(gui::kToolbarWellMargin, 0).contains(b)) << child.name;
                // The background holds no controls, so the pixel at a control's centre shows the
                // well's floor. It must be less than three quarters as bright as the metal.
                EXPECT_LT(relativeLuminance(background.getPixelAt(b.getCentreX(), b.getCentreY())), 0.75 * metal)
                    << child.name;
            } else {
                EXPECT_FALSE(wells[w].intersects(b)) << static_cast<int>(child.item);
            }
        }
    }
    // The captions on the toolbar, clear of every well and child.
    EXPECT_EQ(captions.size(), 4u);
    for (const juce::Rectangle<int>& caption : captions) {
        EXPECT_TRUE(toolbar.contains(caption));
        for (const juce::Rectangle<int>& well : wells)
            EXPECT_FALSE(caption.intersects(well)) << caption.toString();
        for (const gui::ToolbarPlacement& child : gui::kToolbarPlacements)
            EXPECT_FALSE(caption.intersects(rectangleOf(child.bounds))) << caption.toString() << " " << child.name;
    }
}

TEST(SurfaceLayouts, TheLearnWindowsRecessAndTitleBandHoldOnlyTheirChildren)
{
    using gui::LearnWindowItem;
    const juce::Rectangle<int> window(0, 0, gui::kLearnWindowWidth, gui::kLearnWindowHeight);
    const juce::Rectangle<int> recess = rectangleOf(gui::learnRecessBounds());
    const juce::Rectangle<int> band(0, 0, gui::kLearnWindowWidth, gui::kLearnTitleBandHeight);
    const juce::Image background = embedded("learnBackground.png");
    const double floor = relativeLuminance(background.getPixelAt(recess.getCentreX(), recess.getCentreY()));
    // Four pixels above the recess's top edge lies the window's face, which has to be brighter
    // than the recess.
    EXPECT_LT(floor, relativeLuminance(background.getPixelAt(recess.getCentreX(), recess.getY() - 4)));
    // Cut to a width of 1, the title is tested for its start and its height; how far it runs to
    // the right plays no part.
    EXPECT_TRUE(band.contains(rectangleOf(gui::kLearnTitleBounds).withWidth(1)));
    for (const gui::LearnWindowPlacement& child : gui::kLearnWindowPlacements) {
        SCOPED_TRACE(child.name);
        const juce::Rectangle<int> b = rectangleOf(child.bounds);
        EXPECT_TRUE(window.contains(b));
        const bool number = child.item == LearnWindowItem::Controller || child.item == LearnWindowItem::NrpnMsb
                            || child.item == LearnWindowItem::NrpnLsb;
        // Both checks expect the same flag, which rules out anything in between: a number field
        // lies wholly inside the recess with its margin, and every other child stays off it
        // entirely. A child halfway in fails one of the two. The title band and the close button
        // are tested in the same way.
        EXPECT_EQ(recess.reduced(gui::kLearnRecessMargin).contains(b), number);
        EXPECT_EQ(recess.intersects(b), number);
        EXPECT_EQ(band.contains(b), child.item == LearnWindowItem::Close);
        EXPECT_EQ(band.intersects(b), child.item == LearnWindowItem::Close);
    }
    // The faders' slot under each fader, inside the window.
    const juce::Image track = embedded("learnTrack.png");
    for (LearnWindowItem fader : {LearnWindowItem::MinimumFader, LearnWindowItem::MaximumFader}) {
        const gui::Bounds f = gui::learnWindowBounds(fader);
        const juce::Rectangle<int> slot(gui::learnTrackX(fader, track.getWidth()), f.y, track.getWidth(),
                                        track.getHeight());
        EXPECT_TRUE(window.contains(slot));
        // getCentreX works in whole pixels here, so a slot and a fader whose widths are odd and
        // even still count as centred when they are half a pixel apart.
        EXPECT_EQ(slot.getCentreX(), rectangleOf(f).getCentreX());
    }
}

TEST(SurfaceLayouts, TheAboutPanelsCaptionsStandLeftOfTheirTogglesAndTheRulesBesideTheCredits)
{
    const juce::Rectangle<int> panel(0, 0, gui::kAboutPanelWidth, gui::kAboutPanelHeight);
    const juce::Rectangle<int> credits = rectangleOf(gui::kAboutCreditsBounds);
    const juce::Rectangle<int> heading = rectangleOf(gui::kAboutTogglesHeadingBounds);
    const juce::Rectangle<int> close = rectangleOf(gui::kAboutCloseBounds);
    EXPECT_TRUE(panel.contains(credits));
    EXPECT_TRUE(panel.contains(close));
    // Widened to each side by the gap and one more pixel, the rectangle takes in the rules. The
    // right-hand rule is drawn at getRight() + gap and a rectangle's right edge is exclusive, so
    // without the extra 1 that column would be left out.
    EXPECT_FALSE(close.intersects(credits.expanded(gui::kAboutCreditsRuleGap + 1, 0)));
    std::vector<juce::Rectangle<int>> texts{heading};
    for (const gui::AboutToggle& toggle : {gui::kAboutClickToggle, gui::kAboutHoverToggle}) {
        SCOPED_TRACE(toggle.caption);
        const juce::Rectangle<int> t = rectangleOf(toggle.bounds);
        const juce::Rectangle<int> caption = rectangleOf(gui::aboutCaptionBounds(toggle));
        EXPECT_TRUE(panel.contains(t));
        EXPECT_EQ(caption.getY(), t.getY());
        EXPECT_EQ(caption.getRight() + gui::kAboutCaptionGap, t.getX());
        EXPECT_GT(caption.getWidth(), 0);
        // The list becomes heading, caption, toggle, caption, toggle; the indices printed by the
        // overlap check below refer to this order.
        texts.push_back(caption);
        texts.push_back(t);
    }
    // No two of the heading, the captions and the toggles meet; none meets
    // the credits or the rules beside them.
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(panel.contains(texts[i]));
        EXPECT_FALSE(texts[i].intersects(credits.expanded(gui::kAboutCreditsRuleGap + 1, 0)));
        for (size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(texts[i].intersects(texts[j])) << i << " " << j;
    }
    // The rules are drawn on the mask there, and nothing in between.
    const juce::Image mask = embedded("aboutMask.png");
    const int y = credits.getCentreY();
    EXPECT_GT(mask.getPixelAt(credits.getX() - gui::kAboutCreditsRuleGap, y).getAlpha(), 0);
    EXPECT_GT(mask.getPixelAt(credits.getRight() + gui::kAboutCreditsRuleGap, y).getAlpha(), 0);
    for (int x = credits.getX(); x < credits.getRight(); ++x)
        EXPECT_EQ(mask.getPixelAt(x, y).getAlpha(), 0) << x;
}

TEST(Artwork, ASecondRunWritesTheSameBytes)
{
    // The build ran the generator once; run it again into a new folder.
    const juce::File out = juce::File::getSpecialLocation(juce::File::tempDirectory)
                               .getNonexistentChildFile("vk_artwork_run", "", false);
    ASSERT_TRUE(out.createDirectory());
    // The command goes through a shell, so each path is quoted to survive spaces.
    const juce::String command = juce::String("\"") + VK_ARTWORK_TOOL + "\" --table \"" + VK_ARTWORK_TABLE
                                 + "\" --out \"" + out.getChildFile("images").getFullPathName() + "\" --sheet \""
                                 + out.getChildFile("contact-sheet.png").getFullPathName() + "\" --fonts \""
                                 + VK_ARTWORK_FONTS + "\"";
    ASSERT_EQ(std::system(command.toRawUTF8()), 0) << command;
    const juce::File built(VK_ARTWORK_DIR);
    std::vector<std::pair<juce::File, juce::File>> pairs{
        {built.getChildFile("contact-sheet.png"), out.getChildFile("contact-sheet.png")}};
    for (const auto& entry : table().images)
        pairs.emplace_back(built.getChildFile("images").getChildFile(entry.name),
                           out.getChildFile("images").getChildFile(entry.name));
    // Files are compared byte by byte and not pixel by pixel, so anything that varies between runs
    // fails, even if it lies in the PNG encoding and the picture looks the same.
    for (const auto& [a, b] : pairs) {
        juce::MemoryBlock x, y;
        ASSERT_TRUE(a.loadFileAsData(x)) << a.getFullPathName();
        ASSERT_TRUE(b.loadFileAsData(y)) << b.getFullPathName();
        EXPECT_TRUE(x == y) << a.getFileName();
    }
    // What the plug-in embeds is what the build drew.
    for (const auto& entry : table().images) {
        juce::MemoryBlock file;
        ASSERT_TRUE(built.getChildFile("images").getChildFile(entry.name).loadFileAsData(file));
        int size = 0;
        const void* data = imageData(entry.name.c_str(), size);
        // The lookup also fills in `size`. The comparison below copies that many bytes from the
        // pointer, so a missing image has to stop the test first.
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(file == juce::MemoryBlock(data, static_cast<size_t>(size))) << entry.name;
    }
    // An ASSERT that fails returns before this line and leaves the new images on disk, where they
    // can be set beside the built ones. A failed EXPECT does not keep them.
    out.deleteRecursively();
}

TEST(Artwork, TheBrowserKeysShowTheirNumbersAndIconsInClearContrast)
{
    // Inside each key's face the lightest and darkest pixels of the number,
    // the icon or the word and of what lies under it differ by a contrast
    // ratio of at least 4.5 (legible text).
    int keys = 0;
    for (const auto& entry : table().images) {
        if (entry.drawer.rfind("barButton:", 0) != 0)
            continue;
        SCOPED_TRACE(entry.name);
        ++keys;
        const juce::Image image = embedded(entry.name);
        // The two start at the opposite ends of the luminance range, so the first pixel replaces
        // both.
        double darkest = 1.0, lightest = 0.0;
        // Rows 5 to 17 and columns 8 to 29 keep clear of the key's edges, whose light and shade
        // could otherwise supply the contrast that the symbol lacks.
        for (int y = 5; y < 18; ++y)
            for (int x = 8; x < 30; ++x) {
                const double l = relativeLuminance(image.getPixelAt(x, y));
                darkest = std::min(darkest, l);
                lightest = std::max(lightest, l);
            }
        EXPECT_GE(contrastRatio(lightest, darkest), 4.5);
    }
    EXPECT_EQ(keys, 34);
    // Each memory's number differs from the others', empty and filled.
    for (const char* kind : {"barStore", "barRecall"}) {
        const std::string slots[] = {"W", "N", "S", "E"};
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b) {
                // The name is put together from kind and slot; barStoreW.png against barStoreN.png
                // is the first of six pairs for each kind.
                const juce::Image ia = embedded(kind + slots[a] + ".png");
                const juce::Image ib = embedded(kind + slots[b] + ".png");
                EXPECT_GE(differingPixels(ia, ia.getBounds(), ib, ib.getBounds(), 64), 5)
                    << kind << " " << slots[a] << " " << slots[b];
            }
    }
}

TEST(Artwork, TheContactSheetShowsEveryImage)
{
    const juce::Image sheet
        = juce::ImageFileFormat::loadFrom(juce::File(VK_ARTWORK_DIR).getChildFile("contact-sheet.png"));
    ASSERT_TRUE(sheet.isValid());
    long long area = 0;
    for (const auto& entry : table().images)
        area += static_cast<long long>(entry.width) * entry.height;
    // This is a lower bound by area: a smaller sheet could not hold every image, all frames
    // included, at full size side by side. The sums use long long so that large strips can't
    // overflow an int.
    EXPECT_GE(static_cast<long long>(sheet.getWidth()) * sheet.getHeight(), area);
}

} // namespace
} // namespace vk::artwork
