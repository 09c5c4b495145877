// The "Modulations" tab and three of its parts on the real editor and
// processor, offscreen: the tab's buttons, pages and joining lines, the
// page it opens on and what choosing one writes (nothing); the Galaxy page's
// layout, shape boxes and screen (trail, fading, layers, visibility, axes);
// the routing panels; the keyboard page's curves.
#include "tests/gui/support/ModulationRig.h"
#include "tests/gui/support/RecordingProcessorListener.h"

#include "plugin/HostStateChunk.h"
#include "gui/kit/VKTLcdControls.h"
#include "gui/kit/VKTLcdKnobs.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "gui/modulations/VektariGalaxyPanel.h"
#include "gui/modulations/VektariKeyboardPanel.h"
#include "gui/modulations/VektariMainSequencerPanel.h"
#include "gui/modulations/VektariModOutputPanel.h"
#include "gui/modulations/VektariSequencerPanel.h"
#include "plugin/parameters/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vk::test {
namespace {

using namespace vk::plugin;
using Write = RecordingGui::Write;
using R = juce::Rectangle<int>;

// The largest alpha within one pixel of (x, y): a thin anti-aliased line
// spreads over neighbours.
int alphaAround(const juce::Image& image, int x, int y)
{
    int most = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            most = std::max(most, alphaAt(image, x + dx, y + dy));
    return most;
}

// ---- The tab --------------------------------------------------------------------------

class ModulationTabTest : public ModulationRig {};

TEST_F(ModulationTabTest, ButtonsPagesAndTheLinesToTheChosenButton)
{
    const float page = gui.getParameter(GuiParamEditorPage);
    auto& tab = build<gui::VektariMainSequencerPanel>({0, 0, 956, 185});
    EXPECT_EQ(tab.getButtonGap(), 27);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(tab.pageButton(p).getBounds(), R(30, 27 + 52 * p, 60, 25));
        EXPECT_EQ(tab.page(p).getBounds(), R(150, 0, 806, 185));
    }
    // Each choice: the lines from the button's right edge (x 90) to (150, 5)
    // and (150, 180), checked half-way, at x 120.
    struct Case {
        int button;
        int topMidY, bottomMidY;
    };
    const Case cases[] = {{1, 42, 142}, {2, 68, 168}, {0, 16, 116}, {0, 16, 116}};
    int previousTop = 16, previousBottom = 116;
    juce::Image image = render(tab, "galaxy");
    EXPECT_GT(alphaAround(image, 120, 16), 10);
    EXPECT_GT(alphaAround(image, 120, 116), 10);
    EXPECT_EQ(alphaAround(image, 120, 60), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        window().click(tab.pageButton(c.button), {30, 12});
        EXPECT_TRUE(tab.pageButton(c.button).getToggleState()); // also when it was on already
        EXPECT_EQ(tab.getCurrentPage(), c.button);
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(tab.page(p).isVisible(), p == c.button);
        image = render(tab, "page " + juce::String(c.button));
        EXPECT_GT(alphaAround(image, 120, c.topMidY), 10);
        EXPECT_GT(alphaAround(image, 120, c.bottomMidY), 10);
        if (previousTop != c.topMidY) {
            EXPECT_EQ(alphaAround(image, 120, previousTop), 0);
            EXPECT_EQ(alphaAround(image, 120, previousBottom), 0);
        }
        previousTop = c.topMidY;
        previousBottom = c.bottomMidY;
    }
    // Choosing pages wrote nothing: the stored page is as it was.
    deliverPostedMessages();
    EXPECT_TRUE(gui.writes.empty());
    EXPECT_EQ(gui.getParameter(GuiParamEditorPage), page);
}

TEST_F(ModulationTabTest, TheStoredPageCodeChoosesThePage)
{
    for (int code = 0; code <= 9; ++code) {
        SCOPED_TRACE(code);
        filter().setDisplayPage(displayPageValue(code));
        auto& tab = build<gui::VektariMainSequencerPanel>({0, 0, 956, 185});
        const int expected = code >= 2 && code <= 4 ? code - 2 : 0;
        EXPECT_EQ(tab.getCurrentPage(), expected);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(tab.page(p).isVisible(), p == expected);
            EXPECT_EQ(tab.pageButton(p).getToggleState(), p == expected);
        }
        tab.setVisible(false);
    }
}

TEST_F(ModulationTabTest, HidingAndShowingKeepsTheCurrentPage)
{
    auto& tab = build<gui::VektariMainSequencerPanel>({0, 0, 956, 185});
    gui::VektariGalaxyScreen& screen = tab.galaxyPage().screen();
    EXPECT_TRUE(screen.isVisible());
    window().click(tab.pageButton(2), {30, 12});
    EXPECT_FALSE(screen.isVisible()); // the hidden Galaxy page hides its screen
    tab.setVisible(false);
    for (int p = 0; p < 3; ++p)
        EXPECT_FALSE(tab.page(p).isVisible());
    tab.setVisible(true);
    EXPECT_EQ(tab.getCurrentPage(), 2);
    EXPECT_TRUE(tab.keyboardPage().isVisible());
    EXPECT_FALSE(tab.galaxyPage().isVisible());
    EXPECT_FALSE(tab.sequencerPage().isVisible());
    EXPECT_FALSE(screen.isVisible());
    window().click(tab.pageButton(0), {30, 12});
    EXPECT_TRUE(screen.isVisible());
}

// In the editor's display area: the page reaches 1018 only when the editor
// stores the page (the host taking the state, the editor closing).
class ModulationTabInEditorTest : public EditorFixture {};

TEST_F(ModulationTabInEditorTest, TheEditorStoresTheChosenPageWhenItStoresThePage)
{
    filter().setDisplayPage(displayPageValue(2));
    gui::VektariAudioFilterEditor& e = productEditor();
    gui::VektariMainLcdPanel& lcd = e.mainLcd();
    ASSERT_EQ(lcd.currentTabName(), "Modulations");
    auto* tab = dynamic_cast<gui::VektariMainSequencerPanel*>(lcd.getTabPage(1));
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->galaxyPage().isShowing());
    EXPECT_EQ(lcd.getCurrentPageCode(), 2);
    window().click(tab->pageButton(1), {30, 12});
    EXPECT_EQ(lcd.getCurrentPageCode(), 3);
    EXPECT_EQ(filter().getDisplayPage(), displayPageValue(2));
    juce::MemoryBlock state;
    filter().getStateInformation(state); // on the message thread: the editor stores its page
    EXPECT_EQ(filter().getDisplayPage(), displayPageValue(3));
    window().click(tab->pageButton(2), {30, 12});
    EXPECT_TRUE(tab->keyboardPage().isShowing());
    closeEditor();
    EXPECT_EQ(filter().getDisplayPage(), displayPageValue(4));
    gui::VektariAudioFilterEditor& next = productEditor();
    auto* reopened = dynamic_cast<gui::VektariMainSequencerPanel*>(next.mainLcd().getTabPage(1));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->getCurrentPage(), 2);
}

// A drag on the Galaxy page's first rate knob in the editor's display area
// is a gesture on the displayed layer's slot for the host: 29 for the upper
// layer, 121 for the lower.
TEST_F(ModulationTabInEditorTest, AGalaxyRateDragIsAGestureOnTheDisplayedLayersSlot)
{
    filter().setDisplayPage(displayPageValue(2));
    gui::VektariAudioFilterEditor& e = productEditor();
    auto* tab = dynamic_cast<gui::VektariMainSequencerPanel*>(e.mainLcd().getTabPage(1));
    ASSERT_NE(tab, nullptr);
    juce::Component& knob = tab->galaxyPage().child(gui::VektariGalaxyPanel::kRateKnob);
    ASSERT_TRUE(knob.isShowing());
    for (const auto& [layer, index] : {std::pair{0.25f, 29}, std::pair{0.75f, 121}}) {
        SCOPED_TRACE(index);
        e.setParameter(ParameterGesture::Set, GuiParamDisplayedLayer, layer);
        deliverPostedMessages();
        RecordingProcessorListener host(filter());
        window().press(knob, {9, 9});
        window().dragTo(knob, {9, -30}, 4);
        window().release(knob, {9, -30});
        const auto calls = host.calls();
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls.front(),
                  (RecordingProcessorListener::Call{RecordingProcessorListener::Call::Begin, index, 0.0f}));
        EXPECT_EQ(calls.back(), (RecordingProcessorListener::Call{RecordingProcessorListener::Call::End, index, 0.0f}));
        for (const auto& c : calls)
            EXPECT_EQ(c.index, index);
        EXPECT_GT(filter().getParameter(index), 0.1f);
    }
}

// ---- The Galaxy page ------------------------------------------------------------------

class GalaxyPageTest : public ModulationRig {};

TEST_F(GalaxyPageTest, LayoutAt806By185)
{
    using P = gui::VektariGalaxyPanel;
    auto& page = build<P>({0, 0, 806, 185});
    EXPECT_EQ(page.freeRunButton().getBounds(), R(105, 11, 60, 14));
    EXPECT_EQ(page.syncButton().getBounds(), R(215, 11, 60, 14));
    const R frames[] = {{80, 41, 220, 34}, {80, 77, 220, 34}, {80, 113, 220, 57}};
    const char* titles[] = {"Lfo 1", "Lfo 2", "Axe Rotation"};
    const int rows[] = {51, 87, 146};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const P::Frame& f = page.frame(i);
        EXPECT_EQ(R(f.x, f.y, f.width, f.height), frames[i]);
        EXPECT_EQ(f.title, titles[i]);
        EXPECT_EQ(page.child(P::kShapeLabel + i).getBounds(), R(86, rows[i], 60, 14));
        EXPECT_EQ(page.child(P::kShapeBox + i).getBounds(), R(146, rows[i], 60, 14));
        EXPECT_EQ(page.child(P::kRateLabel + i).getBounds(), R(216, rows[i], 60, 14));
        EXPECT_EQ(page.child(P::kRateKnob + i).getBounds(), R(276, rows[i], 18, 18));
    }
    EXPECT_EQ(page.child(P::kAngleLabel).getBounds(), R(71, 123, 60, 14));
    EXPECT_EQ(page.child(P::kAngleKnob).getBounds(), R(131, 123, 18, 18));
    EXPECT_EQ(page.screen().getBounds(), R(371, 28, 139, 139));
    EXPECT_EQ(page.yOutput().getBounds(), R(581, 11, 160, 80));
    EXPECT_EQ(page.xOutput().getBounds(), R(581, 93, 160, 80));
    EXPECT_EQ(page.yOutput().getTitle(), "Y Output");
    EXPECT_EQ(page.xOutput().getTitle(), "X Output");
    using Pt = juce::Point<float>;
    EXPECT_EQ(cornersOf(page.connector(0)), (std::vector<Pt>{{440, 28}, {440, 19}, {545, 19}, {545, 51}, {581, 51}}));
    EXPECT_EQ(cornersOf(page.connector(1)), (std::vector<Pt>{{510, 97}, {545, 97}, {545, 133}, {581, 133}}));

    // The connectors are drawn (faint grey), the space beside them is not.
    const juce::Image image = render(page, "galaxy page");
    EXPECT_GT(alphaAround(image, 545, 35), 10);
    EXPECT_GT(alphaAround(image, 560, 133), 10);
    EXPECT_EQ(alphaAround(image, 562, 35), 0);
    // Each frame's top edge, 5 pixels below its record's y, right of its title.
    EXPECT_GT(alphaAround(image, 250, 46), 100);
    EXPECT_GT(alphaAround(image, 250, 118), 100);
}

TEST_F(GalaxyPageTest, ShapeBoxesListSineFirstAndStoreSawFirst)
{
    set(kParamGalaxyShape1, 0.0f);
    set(kParamGalaxyShape1 + 1, 0.6f);
    set(kParamGalaxyShape1 + 2, 0.9f);
    using P = gui::VektariGalaxyPanel;
    auto& page = build<P>({0, 0, 806, 185});
    auto& box = dynamic_cast<gui::VKTLcdComboBox&>(page.child(P::kShapeBox));
    const char* listed[] = {"Sine", "Square", "Saw", "Triangle"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(box.getItemText(i), listed[i]);
    EXPECT_EQ(box.getText(), "Saw");
    EXPECT_EQ(dynamic_cast<gui::VKTLcdComboBox&>(page.child(P::kShapeBox + 1)).getText(), "Sine");
    EXPECT_EQ(dynamic_cast<gui::VKTLcdComboBox&>(page.child(P::kShapeBox + 2)).getText(), "Triangle");
    gui.clear();
    box.setSelectedItemIndex(0, juce::sendNotificationSync); // "Sine", the third stored shape
    EXPECT_EQ(gui.writes, (std::vector<Write>{{ParameterGesture::Set, kParamGalaxyShape1, 0.625f}}));
}

// ---- The Galaxy screen ----------------------------------------------------------------

struct Point4 {
    float x, y, c, s;
};

vk::plugin::GuiMessagePayload galaxyMessage(int layer, std::initializer_list<Point4> points)
{
    vk::plugin::GuiMessagePayload p;
    p.kind = 2;
    for (const Point4& q : points)
        p.values.insert(p.values.end(), {q.x, q.y, q.c, q.s});
    p.valueCount = static_cast<int32_t>(p.values.size());
    p.header[0] = layer;
    p.header[1] = static_cast<int32_t>(points.size());
    return p;
}

class GalaxyScreenTest : public ModulationRig {
protected:
    gui::VektariGalaxyScreen& screen = build<gui::VektariGalaxyScreen>({400, 60, 139, 139});

    void send(int layer, std::initializer_list<Point4> points)
    {
        const auto message = galaxyMessage(layer, points);
        screen.guiMessageReceived(0, &message);
    }
    int trailAlpha(int layer, int x, int y) const { return screen.trail(layer).getPixelAt(x, y).getAlpha(); }
    bool trailEmpty(int layer) const
    {
        const juce::Image& t = screen.trail(layer);
        for (int y = 0; y < t.getHeight(); ++y)
            for (int x = 0; x < t.getWidth(); ++x)
                if (t.getPixelAt(x, y).getAlpha() != 0)
                    return false;
        return true;
    }
};

TEST_F(GalaxyScreenTest, OtherLayerCodesAndAHiddenScreenChangeNothing)
{
    for (int layer : {2, -1}) {
        send(layer, {{0.5f, 0.5f, 0.0f, 1.0f}});
        for (int l : {0, 1}) {
            EXPECT_EQ(screen.rotationCos(l), 1.0f);
            EXPECT_EQ(screen.rotationSin(l), 0.0f);
            EXPECT_EQ(screen.lastPoint(l), juce::Point<float>());
            EXPECT_TRUE(trailEmpty(l));
        }
    }
    screen.setVisible(false);
    send(0, {{0.5f, 0.5f, 0.0f, 1.0f}});
    EXPECT_EQ(screen.rotationCos(0), 1.0f);
    EXPECT_EQ(screen.lastPoint(0), juce::Point<float>());
    EXPECT_TRUE(trailEmpty(0));
    // Shown again, the trail goes on from the last point drawn.
    screen.setVisible(true);
    send(0, {{0.5f, 0.5f, 0.0f, 1.0f}});
    EXPECT_EQ(screen.rotationCos(0), 0.0f);
    EXPECT_EQ(screen.lastPoint(0), juce::Point<float>(0.5f, 0.5f));
}

TEST_F(GalaxyScreenTest, EachLayerHasItsTrailAndOnlyTheDisplayedOneRepaints)
{
    window().takeRepaintOf(screen);
    // The first segment runs from the top-left corner, (2, 2), to the middle.
    send(1, {{0.5f, 0.5f, 0.0f, 1.0f}});
    EXPECT_GT(trailAlpha(1, 36, 36), 100);
    EXPECT_EQ(trailAlpha(1, 100, 36), 0);
    EXPECT_TRUE(trailEmpty(0));
    EXPECT_FALSE(window().takeRepaintOf(screen));
    send(0, {{0.25f, 0.25f, 1.0f, 0.0f}});
    EXPECT_TRUE(window().takeRepaintOf(screen));
    EXPECT_GT(trailAlpha(0, 18, 52), 100); // (2, 2) to (35.75, 103.25)
    // Switching the displayed layer repaints nothing by itself; the next
    // point of the new layer does. (Told directly: the editor's own refresh
    // of the layer repaints other widgets, which may lie over the screen.)
    screen.parameterChanged(GuiParamDisplayedLayer, 0.75f);
    EXPECT_EQ(screen.getDisplayedLayer(), 1);
    EXPECT_FALSE(window().takeRepaintOf(screen));
    send(0, {{0.3f, 0.3f, 1.0f, 0.0f}});
    EXPECT_FALSE(window().takeRepaintOf(screen));
    send(1, {{0.6f, 0.6f, 1.0f, 0.0f}});
    EXPECT_TRUE(window().takeRepaintOf(screen));
}

TEST_F(GalaxyScreenTest, OlderSegmentsFadeByTwoPercentAPointUntilGone)
{
    send(0, {{0.5f, 0.5f, 1.0f, 0.0f}});
    const int a0 = trailAlpha(0, 36, 36);
    ASSERT_GT(a0, 150);
    // Points at the segment's end add dots far from the pixel looked at.
    send(0, {{0.5f, 0.5f, 1.0f, 0.0f}});
    EXPECT_NEAR(trailAlpha(0, 36, 36), a0 * 0.98, 1.0);
    for (int k = 2; k <= 30; ++k)
        send(0, {{0.5f, 0.5f, 1.0f, 0.0f}});
    const double expected = a0 * std::pow(0.98, 30);
    EXPECT_LE(trailAlpha(0, 36, 36), expected + 1.0);
    EXPECT_GE(trailAlpha(0, 36, 36), expected - 30.0);
    // Faded long enough, even the faintest pixel is gone.
    for (int k = 0; k < 300; ++k)
        send(0, {{0.5f, 0.5f, 1.0f, 0.0f}});
    EXPECT_EQ(trailAlpha(0, 36, 36), 0);
}

TEST_F(GalaxyScreenTest, SegmentWidthAndAlphaFollowTheSquaredStep)
{
    // A horizontal step of d2 = 0.5 on the row whose pixel centre is the
    // line's: 1.5 pixels wide at alpha 5/6 (one full pixel and two quarters).
    const float inner = 139.0f - 4.0f;
    const float y = 1.0f - 0.5f / inner; // y flipped: 2 + inner x (0.5 / inner) = 2.5
    send(0, {{0.0f, y, 1.0f, 0.0f}, {std::sqrt(0.5f), y, 1.0f, 0.0f}});
    const int column = 2 + static_cast<int>(inner * 0.35f);
    int sum = 0;
    for (int row = 0; row < 139; ++row)
        sum += trailAlpha(0, column, row);
    EXPECT_NEAR(trailAlpha(0, column, 2), 255.0 * 5.0 / 6.0, 2.0);
    EXPECT_NEAR(sum, 1.5 * 255.0 * 5.0 / 6.0, 6.0);

    // A step of d2 = 4 (from a point outside the unit square) draws nothing;
    // the last point still moves.
    send(1, {{2.0f, 1.0f, 1.0f, 0.0f}});
    EXPECT_TRUE(trailEmpty(1));
    EXPECT_EQ(screen.lastPoint(1), juce::Point<float>(2.0f, 0.0f));
}

TEST_F(GalaxyScreenTest, APayloadIsReadOnlyAsFarAsItsValuesGo)
{
    auto message = galaxyMessage(0, {{0.1f, 0.9f, 1.0f, 0.0f}, {0.2f, 0.8f, 0.5f, 0.5f}});
    message.header[1] = 5; // claims more points than it holds
    screen.guiMessageReceived(0, &message);
    EXPECT_EQ(screen.lastPoint(0), juce::Point<float>(0.2f, 1.0f - 0.8f));
    EXPECT_EQ(screen.rotationCos(0), 0.5f);
    message.valueCount = 4; // and values than it counts
    message.values[0] = 0.7f;
    screen.guiMessageReceived(0, &message);
    EXPECT_EQ(screen.lastPoint(0).x, 0.7f);
}

TEST_F(GalaxyScreenTest, TheRotatedAxesAndTheirLabels)
{
    const auto litIn = [](const juce::Image& image, R area) {
        int lit = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                lit += alphaAt(image, x, y) > 20;
        return lit;
    };
    // The screen's middle is (69.5, 69.5); the lower right quadrant holds
    // neither the fixed axes nor any label.
    const R lowerRight(73, 73, 62, 62);
    send(0, {{0.5f, 0.5f, 1.0f, 0.0f}});
    juce::Image image = render(screen, "cos 1 sin 0");
    // The trail from the corner to the middle lies in the upper left only.
    EXPECT_EQ(litIn(image, lowerRight), 0);
    // "Lfo 1 +" reads along the right end of the horizontal axis, above it;
    // "Lfo 2 +" runs upwards left of the upper vertical axis.
    EXPECT_GT(litIn(image, {100, 58, 36, 10}), 20);
    EXPECT_EQ(litIn(image, {100, 72, 36, 10}), 0);
    EXPECT_GT(litIn(image, {58, 3, 10, 36}), 20);
    EXPECT_EQ(litIn(image, {72, 3, 10, 36}), 0);

    const float r = std::sqrt(0.5f);
    send(0, {{0.5f, 0.5f, r, r}});
    image = render(screen, "45 degrees");
    EXPECT_GT(litIn(image, lowerRight), 40); // an axis runs through it now
}

// ---- Routing panels ---------------------------------------------------------------------

class ModOutputPanelTest : public ModulationRig {};

TEST_F(ModOutputPanelTest, RowsFollowThePanelsSize)
{
    struct Case {
        int width, height, quantise, retrig;
        int rowY[3];
        int boxWidth, knobX;
        R retrigBounds;
        int rowX[3];
    };
    const Case cases[] = {
        {160, 80, -1, -1, {11, 33, 55}, 121, 134, {}, {8, 8, 8}},
        {146, 167, kParamSeqOutSource1, kParamSeqTriggerMode, {24, 59, 94}, 87, 100, {8, 129, 87, 14}, {8, 8, 8}},
        {200, 139, -1, -1, {25, 61, 97}, 161, 174, {}, {8, 8, 8}},
        // Lower than 14 pixels a row: two columns, the first row alone.
        {160, 30, -1, -1, {4, 19, 19}, 88, 101, {}, {8, 8, 129}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(juce::String(c.width) + "x" + juce::String(c.height));
        auto& panel = build<gui::VektariModOutputPanel>({0, 0, c.width, c.height}, "Out", kParamGalaxyXDest1,
                                                        kParamGalaxyXAmount1, c.quantise, c.retrig);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(panel.destinationBox(r).getBounds(), R(c.rowX[r], c.rowY[r], c.boxWidth, 14));
            EXPECT_EQ(panel.amountKnob(r).getBounds(), R(c.rowX[r] + c.knobX - 8, c.rowY[r], 18, 18));
            if (c.quantise >= 0)
                EXPECT_EQ(panel.quantiseButton(r)->getBounds(), R(118, c.rowY[r], 20, 14));
            else
                EXPECT_EQ(panel.quantiseButton(r), nullptr);
        }
        if (c.retrig >= 0)
            EXPECT_EQ(panel.retriggerButton()->getBounds(), c.retrigBounds);
        else
            EXPECT_EQ(panel.retriggerButton(), nullptr);
        panel.setVisible(false);
    }
}

TEST_F(ModOutputPanelTest, DestinationTextsAndQSwitchesDisablingTheirKnob)
{
    set(kParamSeqOutDest1, 0.0f);
    set(kParamSeqOutDest1 + 1, 1.0f);
    set(kParamSeqOutDest1 + 2, 0.5f);
    set(kParamSeqOutSource1 + 1, 1.0f); // row 1's Q on before the panel is built
    auto& panel = build<gui::VektariModOutputPanel>({0, 0, 146, 167}, "Outputs", kParamSeqOutDest1, kParamSeqOutAmount1,
                                                    kParamSeqOutSource1, kParamSeqTriggerMode);
    EXPECT_EQ(panel.destinationBox(0).getText(), "None");
    EXPECT_EQ(panel.destinationBox(1).getText(), "VCA");
    EXPECT_EQ(panel.destinationBox(2).getText(), "VCO2 PW");
    EXPECT_EQ(panel.destinationBox(0).getItemText(5), "HPF Cutoff");
    EXPECT_TRUE(panel.amountKnob(0).isEnabled());
    EXPECT_FALSE(panel.amountKnob(1).isEnabled());
    EXPECT_TRUE(panel.amountKnob(2).isEnabled());
    window().click(*panel.quantiseButton(0), {10, 7});
    deliverPostedMessages();
    EXPECT_EQ(gui.writes, (std::vector<Write>{{ParameterGesture::Set, kParamSeqOutSource1, 1.0f}}));
    EXPECT_FALSE(panel.amountKnob(0).isEnabled());
    set(kParamSeqOutSource1 + 1, 0.0f);
    EXPECT_TRUE(panel.amountKnob(1).isEnabled());
    // ReTrig does nothing to the panel itself.
    set(kParamSeqTriggerMode, 1.0f);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(panel.amountKnob(r).isEnabled(), r != 0);
}

// ---- The keyboard page --------------------------------------------------------------------

class KeyboardPageTest : public ModulationRig {
protected:
    // A curve whose units map onto whole pixels: x = 8 + 128 u, y = 72 - 64 v.
    gui::VektariKeyboardModCurveComponent& curve()
    {
        if (curve_ == nullptr)
            curve_ = &build<gui::VektariKeyboardModCurveComponent>({300, 100, 144, 144}, kParamVelocityCurveY0,
                                                                   kParamVelocityCurveX1, kParamVelocityCurveY1,
                                                                   kParamVelocityCurveY2);
        return *curve_;
    }
    juce::Point<int> at(float u, float v) const
    {
        return {static_cast<int>(8.0f + 128.0f * u), static_cast<int>(72.0f - 64.0f * v)};
    }
    void curveValues(float start, float cx, float cy, float end)
    {
        set(kParamVelocityCurveY0, start);
        set(kParamVelocityCurveX1, cx);
        set(kParamVelocityCurveY1, cy);
        set(kParamVelocityCurveY2, end);
    }

private:
    gui::VektariKeyboardModCurveComponent* curve_ = nullptr;
};

TEST_F(KeyboardPageTest, LayoutAndTheCurvesMapping)
{
    auto& page = build<gui::VektariKeyboardPanel>({0, 0, 806, 185});
    EXPECT_EQ(page.velocityCurve().getBounds(), R(10, 19, 150, 139));
    EXPECT_EQ(page.aftertouchCurve().getBounds(), R(400, 19, 150, 139));
    EXPECT_EQ(page.velocityPanel().getBounds(), R(170, 19, 200, 139));
    EXPECT_EQ(page.aftertouchPanel().getBounds(), R(560, 19, 200, 139));
    EXPECT_EQ(page.velocityPanel().getTitle(), "Velocity");
    EXPECT_EQ(page.aftertouchPanel().getTitle(), "Aftertouch");
    EXPECT_EQ(page.velocityPanel().destinationBox(0).getBounds(), R(8, 25, 161, 14));
    const gui::VektariKeyboardModCurveComponent& c = page.velocityCurve();
    using Pt = juce::Point<float>;
    EXPECT_EQ(c.toScreenPoint(0.0f, 1.0f), Pt(8, 8));
    EXPECT_EQ(c.toScreenPoint(1.0f, 0.0f), Pt(142, 69));
    EXPECT_EQ(c.toScreenPoint(0.5f, -1.0f), Pt(75, 130));

    // Drawn: the handles (discs of 5 pixels) and the frame.
    curveValues(1.0f, 0.5f, 0.0f, -0.5f);
    const juce::Image image = render(page.velocityCurve(), "velocity curve");
    EXPECT_GT(alphaAt(image, 8, 8), 200); // start handle at (0, 1)
    EXPECT_GT(alphaAt(image, 142, 99), 200); // end handle at (1, -0.5)
    EXPECT_GT(alphaAt(image, 75, 69), 200); // control handle
    EXPECT_EQ(alphaAt(image, 120, 30), 0);
}

TEST_F(KeyboardPageTest, APressGrabsTheNearestHandleWithTiesInOrder)
{
    struct Case {
        float start, cx, cy, end;
        juce::Point<int> press;
        int grabbed;
    };
    const Case cases[] = {
        {0.0f, 0.5f, 0.0f, 0.0f, at(0.0f, 0.25f), 0}, // near the start only
        {0.0f, 0.125f, 0.0f, 0.0f, at(0.0625f, 0.0f), 0}, // start and control tie
        {0.0f, 0.875f, 0.0f, 0.0f, at(0.9375f, 0.0f), 1}, // end and control tie
        {0.0f, 0.125f, 0.0f, 0.0f, at(0.078125f, 0.0f), 2}, // nearer the control
        {0.0f, 0.5f, 0.0f, 0.0f, at(0.5f, 0.25f), 2}, // control alone
        {0.0f, 0.5f, 0.0f, 0.0f, at(0.25f, 0.5f), -1}, // far from every handle
        {0.0f, 0.5f, 0.0f, 0.0f, at(0.0f, 0.3125f), 0}, // squared distance 0.098
        {0.0f, 0.5f, 0.0f, 0.0f, at(0.0f, 0.328125f), -1}, // 0.108: too far
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grabbed);
        curveValues(c.start, c.cx, c.cy, c.end);
        window().press(curve(), c.press);
        EXPECT_EQ(curve().getGrabbedHandle(), c.grabbed);
        window().release(curve(), c.press);
        EXPECT_EQ(curve().getGrabbedHandle(), -1);
    }
}

TEST_F(KeyboardPageTest, ValuesAreWrittenOnlyOnReleaseNegativeHeightsIncluded)
{
    curveValues(0.5f, 0.5f, 0.5f, 0.5f);
    gui.clear();
    // The start handle down to the bottom: -0.999, not -1.
    window().press(curve(), at(0.0f, 0.5f));
    window().dragTo(curve(), at(0.0f, -0.5f), 3);
    EXPECT_EQ(curve().getStartY(), -0.5f);
    EXPECT_TRUE(gui.writes.empty());
    window().dragTo(curve(), {8, 400});
    window().release(curve(), {8, 400});
    EXPECT_EQ(gui.writes, (std::vector<Write>{{ParameterGesture::Set, kParamVelocityCurveY0, -0.999f}}));
    deliverPostedMessages();
    EXPECT_NEAR(gui.getParameter(kParamVelocityCurveY0), -0.999f, 1e-3f);

    // The control point beyond the left edge keeps x 0; both its values are
    // written, x first.
    gui.clear();
    window().press(curve(), at(0.5f, 0.5f));
    window().dragTo(curve(), {-200, static_cast<int>(72.0f - 64.0f * -0.25f)}, 2);
    window().release(curve(), {-200, static_cast<int>(72.0f - 64.0f * -0.25f)});
    EXPECT_EQ(gui.writes, (std::vector<Write>{{ParameterGesture::Set, kParamVelocityCurveX1, 0.0f},
                                              {ParameterGesture::Set, kParamVelocityCurveY1, -0.25f}}));

    // A press far from every handle writes nothing.
    gui.clear();
    window().press(curve(), at(0.5f, 1.0f));
    window().release(curve(), at(0.5f, 1.0f));
    EXPECT_TRUE(gui.writes.empty());
}

TEST_F(KeyboardPageTest, AnOutsideChangeDuringADragRedrawsAndTheReleaseWritesTheDrag)
{
    curveValues(0.0f, 0.5f, 0.0f, 0.0f);
    window().press(curve(), at(1.0f, 0.0f));
    window().dragTo(curve(), at(1.0f, 0.5f));
    window().takeRepaintOf(curve());
    set(kParamVelocityCurveY2, -0.75f); // automation
    EXPECT_EQ(curve().getEndY(), -0.75f);
    EXPECT_TRUE(window().takeRepaintOf(curve()));
    gui.clear();
    window().release(curve(), at(1.0f, 0.5f));
    EXPECT_EQ(gui.writes, (std::vector<Write>{{ParameterGesture::Set, kParamVelocityCurveY2, 0.5f}}));
}

} // namespace
} // namespace vk::test
