// The viewport's listener list and the navigator over it, offscreen: the
// order of the notifications, the thumbnail's refresh on the editor's fake
// clock, dragging the visible rectangle, and the picture.
#include "gui/kit/ViewportNavigator.h"

#include "tests/gui/support/HeadlessWindow.h"
#include "tests/gui/support/Snapshots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vk::gui {
namespace {

using test::argbAt;

// A viewed component of one colour that counts how often it is painted
// (each thumbnail is one paint).
class Content final : public juce::Component {
public:
    // The flat fill lets a test compare any pixel of the thumbnail with one known colour.
    Content(int w, int h, juce::Colour c = juce::Colours::white)
        : colour(c)
    {
        setSize(w, h);
    }
    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.fillAll(colour);
    }
    juce::Colour colour;
    int paints = 0;
};

// Several listeners append to one shared log, so the log shows their order relative to each other
// as well as their own calls. The log is held by reference and has to outlive the listener.
struct LoggingListener final : ViewportListener {
    LoggingListener(std::string n, std::vector<std::string>& l)
        : name(std::move(n)),
          log(l)
    {}
    void viewedComponentChanged(Viewport&, juce::Component* c) override
    {
        // A null component is logged as width -1, which no real component in these tests has.
        log.push_back(name + " viewed " + std::to_string(c != nullptr ? c->getWidth() : -1));
    }
    void visibleAreaChanged(Viewport&, int x, int y, int w, int h) override
    {
        log.push_back(name + " area " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + ","
                      + std::to_string(h));
    }
    std::string name;
    std::vector<std::string>& log;
};

TEST(ViewportListeners, AreAddedOnceAndHearTheLastAddedFirstWithTheNewComponentBeforeItsArea)
{
    std::vector<std::string> log;
    LoggingListener a("a", log), b("b", log);
    Viewport viewport;
    // Without scroll bars the visible area is the viewport's full 100 by 80, the size expected in
    // the log entries below.
    viewport.setScrollBarsShown(false, false);
    viewport.setSize(100, 80);
    viewport.setViewedComponent(new Content(200, 200), true);
    // The view leaves the origin so that the swap of content below, which puts it back to 0,0,
    // changes the area. An unchanged area is not reported, so without this step the two area
    // entries could not be expected.
    viewport.setViewPosition(10, 0);
    EXPECT_FALSE(viewport.hasListenerList()) << "no list before the first add";
    viewport.removeListener(&a); // nothing to remove from

    viewport.addListener(&a);
    // The repeated add has no effect: a, a, b leaves a count of 2, and a appears once per
    // notification below.
    viewport.addListener(&a);
    viewport.addListener(&b);
    EXPECT_TRUE(viewport.hasListenerList());
    EXPECT_EQ(viewport.listenerCount(), 2);

    // Both listeners hear of the new component before either hears of the area, and within each
    // round b, added last, comes first.
    viewport.setViewedComponent(new Content(300, 250), true);
    EXPECT_EQ(log,
              (std::vector<std::string>{"b viewed 300", "a viewed 300", "b area 0,0,100,80", "a area 0,0,100,80"}));

    log.clear();
    viewport.setViewPosition(40, 30);
    EXPECT_EQ(log, (std::vector<std::string>{"b area 40,30,100,80", "a area 40,30,100,80"}));

    log.clear();
    viewport.removeListener(&b);
    viewport.setViewPosition(40, 30); // the same area: nobody hears
    viewport.setViewPosition(0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a area 0,0,100,80"}));
}

// A viewport of 494 × 494 over a 1024 × 1024 content, the navigator of
// 128 × 128 beside it, in a headless window for real mouse input.
class Navigator : public ::testing::Test {
protected:
    Navigator()
    {
        clock.now = 10'000;
        viewport.setScrollBarsShown(false, false);
        viewport.setBounds(0, 0, 494, 494);
        // Passing false leaves ownership with the fixture's unique_ptr, so the viewport must not
        // delete the content.
        viewport.setViewedComponent(content, false);
        navigator.setBounds(500, 0, 128, 128);
        frame.setSize(640, 500);
        frame.addAndMakeVisible(viewport);
        frame.addAndMakeVisible(navigator);
    }
    // Detaches while everything is still alive: first the navigator from the viewport, then the
    // viewport from the content. The members then go in reverse order of declaration, so the
    // content is deleted after the viewport that showed it.
    ~Navigator() override
    {
        navigator.setViewport(nullptr);
        viewport.setViewedComponent(nullptr, false);
    }

    // Attaching only schedules the thumbnail. Moving the fake clock by the full delay and firing
    // the timer by hand makes it due without real waiting.
    void attachAndSettle()
    {
        navigator.setViewport(&viewport);
        clock.now += ViewportNavigator::kRefreshDelayMs;
        navigator.refreshTimerFired();
    }

    // The order of these members matters: the navigator is built from the clock, the owning
    // pointer from the raw one and the window from the frame, so each source has to be declared
    // first.
    platform::FakeMillisecondClock clock;
    Content* content = new Content(1024, 1024);
    std::unique_ptr<Content> owned{content};
    Viewport viewport;
    ViewportNavigator navigator{clock};
    juce::Component frame;
    test::HeadlessWindow window{frame};
    test::Snapshots shots;
};

TEST_F(Navigator, WithoutAViewportPaintsBlackAndIgnoresTheMouse)
{
    const juce::Image image = shots.render(navigator, "detached");
    for (const auto p : {juce::Point<int>{0, 0}, {64, 64}, {127, 127}, {1, 30}})
        EXPECT_EQ(argbAt(image, p.x, p.y), 0xff000000u) << p.toString();
    window.press(navigator, {1, 1});
    EXPECT_FALSE(navigator.isDragging());
    window.dragTo(navigator, {60, 40});
    window.release(navigator, {60, 40});
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>());
    // The navigator was never given this viewport, so it has not registered as a listener on it.
    EXPECT_FALSE(viewport.hasListenerList());
}

TEST_F(Navigator, DraggingTheRectangleScrollsWithinTheContentAndAPressOutsideDoesNot)
{
    attachAndSettle();
    // The visible rectangle is held in fractions of the content, not in pixels: 494 / 1024 is
    // about 0.482, and times 128 gives 61.75 navigator pixels.
    ASSERT_FLOAT_EQ(navigator.getVisibleRect().getWidth(), 494.0f / 1024.0f);
    // The rectangle covers navigator pixels 0 .. 61.75.
    window.press(navigator, {100, 100});
    EXPECT_FALSE(navigator.isDragging());
    window.dragTo(navigator, {120, 110}, 3);
    window.release(navigator, {120, 110});
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>());

    // Inside: 16 navigator pixels are 128 content pixels; far to the right
    // stops at 1024 - 494.
    window.press(navigator, {30, 30});
    EXPECT_TRUE(navigator.isDragging());
    window.dragTo(navigator, {46, 38}, 2);
    // One navigator pixel stands for 1024 / 128 = 8 content pixels, so the move from (30, 30) to
    // (46, 38) scrolls by 16 x 8 = 128 and 8 x 8 = 64.
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(128, 64));
    EXPECT_FLOAT_EQ(navigator.getVisibleRect().getX(), 128.0f / 1024.0f) << "the viewport reports back";
    window.dragTo(navigator, {127, 127}, 4);
    // From the press at 30 to 127 is 97 navigator pixels, or 776 content pixels, which is cut to
    // the largest position, 530.
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(530, 530));
    window.dragTo(navigator, {0, 0}, 4);
    // Measured from the press this is 30 pixels back, or -240 in the content, which is cut to 0.
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(0, 0));
    window.release(navigator, {0, 0});
    EXPECT_FALSE(navigator.isDragging());
}

TEST_F(Navigator, TheThumbnailIsRefreshedOnce500MsAfterTheLastResizeAndAtOnceWhenTheContentIsResized)
{
    navigator.setViewport(&viewport);
    EXPECT_TRUE(navigator.isRefreshPending());
    // Each size differs from the one before (128, 120, 124, 128), so every step is a real resize
    // and restarts the delay.
    for (int size : {120, 124, 128}) {
        clock.now += 200;
        navigator.setSize(size, size);
    }
    clock.now += 499; // 499 ms after the last resize
    // By now 3 x 200 + 499 = 1099 ms have passed since attaching, yet nothing is painted, because
    // the delay counts from the last resize.
    navigator.refreshTimerFired();
    EXPECT_EQ(content->paints, 0);
    EXPECT_FALSE(navigator.getSnapshot().isValid());
    clock.now += 1;
    navigator.refreshTimerFired();
    EXPECT_EQ(content->paints, 1);
    EXPECT_FALSE(navigator.isRefreshPending());
    // Rendered at the navigator's size, never at the content's.
    EXPECT_EQ(navigator.getSnapshot().getBounds(), juce::Rectangle<int>(0, 0, 128, 128));
    clock.now += 5000;
    navigator.refreshTimerFired();
    EXPECT_EQ(content->paints, 1) << "once";

    // Scrolling moves the rectangle without a new thumbnail.
    viewport.setViewPosition(100, 0);
    EXPECT_FLOAT_EQ(navigator.getVisibleRect().getX(), 100.0f / 1024.0f);
    EXPECT_EQ(content->paints, 1);

    // A zoom of the content (five times the map) shows at once, still small.
    content->setSize(5120, 5120);
    // Neither the clock nor the timer was touched since the resize, so this paint came directly
    // from the content's change of size.
    EXPECT_EQ(content->paints, 2);
    EXPECT_EQ(navigator.getSnapshot().getBounds(), juce::Rectangle<int>(0, 0, 128, 128));
    EXPECT_FLOAT_EQ(navigator.getVisibleRect().getWidth(), 494.0f / 5120.0f);
}

TEST_F(Navigator, TheRectanglesOutlineIsRedAtAlpha055OverTheThumbnail)
{
    // The colour is set before the thumbnail is taken. The thumbnail is a stored picture, and a
    // later change of colour alone would not be expected in it.
    content->colour = juce::Colour(0xff2060a0);
    attachAndSettle();
    // In navigator pixels this is 512 / 8 = 64 across and 256 / 8 = 32 down, and each side is
    // 61.75 long.
    viewport.setViewPosition(512, 256);
    const juce::Image image = shots.render(navigator, "navigator");
    // The rectangle: x 64 .. 125.75, y 32 .. 93.75, 2 pixels thick inside.
    const juce::Colour outline = juce::Colour(0xff2060a0).overlaidWith(juce::Colour(0xffff0000).withAlpha(0.55f));
    // Both pixels of the left edge (x 64 and 65) and of the top edge (y 32 and 33) carry the
    // blend. The tolerance of 2 allows for rounding in it.
    for (const auto p : {juce::Point<int>{64, 60}, {65, 60}, {90, 32}, {90, 33}})
        EXPECT_TRUE(test::isNear(juce::Colour(argbAt(image, p.x, p.y)), outline, 2))
            << p.toString() << " " << juce::String::toHexString(static_cast<int>(argbAt(image, p.x, p.y)));
    // The neighbours on either side of those edges, and points well outside the rectangle, keep
    // the exact content colour: the rectangle is not filled and its surroundings are not tinted.
    for (const auto p : {juce::Point<int>{63, 60}, {66, 60}, {90, 31}, {90, 34}, {10, 10}, {100, 110}})
        EXPECT_EQ(argbAt(image, p.x, p.y), 0xff2060a0u) << p.toString();
    shots.writeIfFailed();
}

TEST_F(Navigator, AContentWithoutWidthOrHeightLeavesTheNavigatorAlone)
{
    // One zero dimension is enough to make the content count as empty; the height stays 300.
    content->setSize(0, 300);
    attachAndSettle();
    // The delay has run out and the timer has fired, but there was nothing to take a picture of.
    EXPECT_FALSE(navigator.getSnapshot().isValid());
    EXPECT_EQ(navigator.getVisibleRect(), juce::Rectangle<float>());
    window.press(navigator, {0, 0});
    window.dragTo(navigator, {50, 50});
    window.release(navigator, {50, 50});
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>());
    const juce::Image image = shots.render(navigator, "empty content");
    EXPECT_EQ(argbAt(image, 64, 64), 0xff000000u);
    // Once it has a size again, everything works.
    content->setSize(1024, 1024);
    // The content's resize alone brings back the thumbnail and the rectangle, with no further wait
    // or timer call.
    EXPECT_TRUE(navigator.getSnapshot().isValid());
    EXPECT_FLOAT_EQ(navigator.getVisibleRect().getWidth(), 494.0f / 1024.0f);
}

} // namespace
} // namespace vk::gui
