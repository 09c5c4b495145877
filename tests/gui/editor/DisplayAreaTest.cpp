// The tabbed component's layout, drawing and selection at the display
// area's size, and the display area in the real editor: the tab picked by
// the stored page, the page code it reports and stores, the bezel drawn
// over the pages.
#include "tests/gui/support/EditorFixture.h"

#include "gui/images/ArtworkImages.h"
#include "plugin/HostStateChunk.h"
#include "gui/editor/VektariExtraPanel.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "plugin/parameters/ParameterIndex.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vk::test {
namespace {

using gui::VektariLookAndFeel;

constexpr juce::uint32 kDark = 0xff1b1b1b;
constexpr juce::uint32 kGrey = 0xff9b9b9b;

// A page that fills itself with one colour.
struct FlatPage final : juce::Component {
    explicit FlatPage(juce::Colour c)
        : colour(c)
    {}
    void paint(juce::Graphics& g) override { g.fillAll(colour); }
    juce::Colour colour;
};

class TabsTest : public ::testing::Test {
protected:
    TabsTest()
    {
        tabs.addTab("Presets", new FlatPage(juce::Colours::red));
        tabs.addTab("Modulations", new FlatPage(juce::Colours::green));
        tabs.addTab("Effects", new FlatPage(juce::Colours::blue));
        tabs.setBounds(0, 0, 966, 215);
        tabs.setVisible(true);
    }
    ~TabsTest() override { shots.writeIfFailed(); }

    gui::MVTabbedComponent tabs{&VektariLookAndFeel::getInstance()};
    Snapshots shots;
};

TEST_F(TabsTest, LayoutOfButtonsAndPages)
{
    const juce::Rectangle<int> buttons[] = {{4, 4, 110, 20}, {104, 4, 120, 20}, {214, 4, 120, 20}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tabs.getTabButton(i)->getBounds(), buttons[i]);
        EXPECT_EQ(tabs.getTabPage(i)->getBounds(), juce::Rectangle<int>(5, 25, 956, 185));
        EXPECT_TRUE(tabs.getTabButton(i)->isVisible()); // nothing selected yet
        EXPECT_EQ(tabs.getTabPage(i)->isVisible(), i == 0);
    }
    // The later button lies on top where they overlap.
    EXPECT_EQ(tabs.getComponentAt(108, 10), tabs.getTabButton(1));
    EXPECT_EQ(tabs.getComponentAt(218, 10), tabs.getTabButton(2));
    EXPECT_EQ(tabs.currentTabName(), "Presets");
}

TEST_F(TabsTest, DrawingSelectingAndUnknownNames)
{
    tabs.selectTab("Presets");
    EXPECT_FALSE(tabs.getTabButton(0)->isVisible());
    juce::Image image = shots.render(tabs, "presets");
    // Tab 3 ("Effects") carries its name centred in (224, 4, 100, 20).
    const juce::Rectangle<int> name3 = boundsOfColour(image.getClippedImage({240, 6, 70, 16}), juce::Colour(kDark), 60);
    ASSERT_FALSE(name3.isEmpty());
    EXPECT_NEAR(240 + name3.getCentreX(), 274, 3);
    EXPECT_EQ(argbAt(image, 300, 6), kGrey);
    // The page shows, framed by the current tab's outline.
    EXPECT_EQ(argbAt(image, 400, 100), juce::Colours::red.getARGB());
    EXPECT_EQ(argbAt(image, 964, 100), kDark);

    // Clicking tab 3's button shows its page and hides its button.
    tabs.getTabButton(2)->triggerClick();
    deliverPostedMessages();
    EXPECT_EQ(tabs.currentTabName(), "Effects");
    EXPECT_TRUE(tabs.getTabPage(2)->isVisible());
    EXPECT_FALSE(tabs.getTabPage(0)->isVisible());
    EXPECT_FALSE(tabs.getTabButton(2)->isVisible());
    EXPECT_TRUE(tabs.getTabButton(0)->isVisible());
    image = shots.render(tabs, "effects");
    EXPECT_EQ(argbAt(image, 400, 100), juce::Colours::blue.getARGB());
    // Tab 1 is now an unselected grey tab.
    EXPECT_EQ(argbAt(image, 40, 6), kGrey);

    tabs.selectTab("Keyboard");
    EXPECT_EQ(tabs.currentTabName(), "Effects");
    EXPECT_TRUE(tabs.getTabPage(2)->isVisible());

    tabs.setVisible(false);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(tabs.getTabPage(i)->isVisible());
    tabs.setVisible(true);
    EXPECT_TRUE(tabs.getTabPage(2)->isVisible());
    EXPECT_FALSE(tabs.getTabPage(1)->isVisible());
}

class DisplayAreaTest : public EditorFixture {};

TEST_F(DisplayAreaTest, TheStoredPagePicksTheTab)
{
    struct Case {
        float page;
        const char* tab;
        bool currentButtonShown;
        int code;
    };
    const Case cases[] = {
        {0.05f, "Presets", true, 1},      {0.15f, "Presets", false, 1}, {0.25f, "Modulations", false, 2},
        {0.45f, "Modulations", false, 4}, {0.55f, "Effects", false, 5}, {0.75f, "Effects", false, 7},
        {0.95f, "Effects", false, 9},     {1.0f, "Effects", false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        filter().setDisplayPage(c.page);
        gui::VektariAudioFilterEditor& e = productEditor();
        gui::VektariMainLcdPanel& lcd = e.mainLcd();
        EXPECT_EQ(lcd.currentTabName(), c.tab);
        int current = 0;
        while (lcd.getTabButton(current)->getName() != c.tab)
            ++current;
        EXPECT_EQ(lcd.getTabButton(current)->isVisible(), c.currentButtonShown);
        EXPECT_EQ(lcd.getCurrentPageCode(), c.code);
        EXPECT_EQ(lcd.getBounds(), juce::Rectangle<int>(23, 19, 966, 215));
        closeEditor();
    }
}

TEST_F(DisplayAreaTest, PageValuesOutsideTheRangeOpenClosedOnPresets)
{
    juce::MemoryBlock state;
    filter().getStateInformation(state);
    for (const float page : {1.2f, -0.1f}) {
        SCOPED_TRACE(page);
        juce::MemoryBlock changed(state);
        std::memcpy(changed.getData(), &page, 4);
        filter().setStateInformation(changed.getData(), static_cast<int>(changed.getSize()));
        EXPECT_EQ(filter().getDisplayPage(), 0.0f);
        gui::VektariAudioFilterEditor& e = productEditor();
        EXPECT_FALSE(e.isLcdOpen());
        EXPECT_EQ(e.mainLcd().currentTabName(), "Presets");
        closeEditor();
    }
}

// A state the host restores while the editor is open: its page is shown at
// the editor's next idle tick (the area opens on the restored tab and slot,
// or closes), and a host save before that tick keeps the restored page.
TEST_F(DisplayAreaTest, ARestoredPageIsShownAtTheNextIdleTick)
{
    juce::MemoryBlock state;
    filter().getStateInformation(state);
    const auto restore = [&](float page) {
        juce::MemoryBlock changed(state);
        std::memcpy(changed.getData(), &page, 4);
        filter().setStateInformation(changed.getData(), static_cast<int>(changed.getSize()));
    };
    const auto savedPage = [&] {
        juce::MemoryBlock saved;
        filter().getStateInformation(saved);
        float page = 0.0f;
        std::memcpy(&page, saved.getData(), 4);
        return page;
    };
    gui::VektariAudioFilterEditor& e = productEditor();
    ASSERT_FALSE(e.isLcdOpen());
    restore(plugin::displayPageValue(7)); // the Effects tab's post slot
    EXPECT_FALSE(e.isLcdOpen());
    EXPECT_EQ(savedPage(), plugin::displayPageValue(7));
    e.idleTick();
    EXPECT_TRUE(e.isLcdOpen());
    EXPECT_EQ(e.getHeight(), 738);
    EXPECT_EQ(e.mainLcd().getCurrentPageCode(), 7);
    EXPECT_EQ(savedPage(), plugin::displayPageValue(7));

    restore(plugin::displayPageValue(0));
    EXPECT_EQ(savedPage(), plugin::displayPageValue(0));
    e.idleTick();
    EXPECT_FALSE(e.isLcdOpen());
    EXPECT_EQ(savedPage(), plugin::displayPageValue(0));
    closeEditor();
}

TEST_F(DisplayAreaTest, ATabChangeIsStoredAndTheNextEditorOpensOnIt)
{
    filter().setDisplayPage(0.15f);
    gui::VektariAudioFilterEditor& e = productEditor();
    gui::VektariMainLcdPanel& lcd = e.mainLcd();
    lcd.getTabButton(2)->triggerClick();
    deliverPostedMessages();
    EXPECT_EQ(filter().getDisplayPage(), plugin::displayPageValue(5));
    closeEditor();
    filter().setDisplayPage(0.45f); // the Modulations tab's keyboard page, code 4
    productEditor();
    closeEditor();
    const float stored = filter().getDisplayPage();
    uint32_t bits = 0;
    std::memcpy(&bits, &stored, 4);
    EXPECT_EQ(bits, 0x3EE66666u); // 0.45: bytes 66 66 E6 3E
    gui::VektariAudioFilterEditor& next = productEditor();
    EXPECT_EQ(next.getBounds(), juce::Rectangle<int>(0, 0, 1014, 738));
    EXPECT_EQ(next.mainLcd().currentTabName(), "Modulations");
}

TEST_F(DisplayAreaTest, TheBezelIsDrawnOverThePages)
{
    filter().setDisplayPage(0.15f);
    gui::VektariAudioFilterEditor& e = productEditor();
    const juce::Image overlay = vk::artwork::getImage("extraPanelOverlay.png");
    ASSERT_TRUE(overlay.isValid());
    EXPECT_EQ(e.extraPanel().getBounds(), juce::Rectangle<int>(0, 64, 1014, 250));
    juce::Image extra = render(e.extraPanel(), "extra panel");
    // Inside the bezel's window the LCD shows: its tab row and its page.
    const juce::Image lcd = render(e.mainLcd(), "main lcd");
    EXPECT_EQ(argbAt(extra, 23 + 500, 19 + 100), argbAt(lcd, 500, 100));
    EXPECT_EQ(argbAt(extra, 23 + 160, 19 + 6), argbAt(lcd, 160, 6));
    EXPECT_EQ(argbAt(lcd, 160, 6), kGrey); // the unselected "Modulations" tab
    // The bezel is drawn after the children: with the LCD stretched over the
    // whole panel, the bezel's opaque frame still shows on top of it.
    e.mainLcd().setBounds(e.extraPanel().getLocalBounds());
    extra = render(e.extraPanel(), "lcd under the bezel");
    int opaqueChecked = 0;
    for (int y = 0; y < 250; y += 3)
        for (int x = 0; x < 1014; x += 7)
            if (overlay.getPixelAt(x, y).getAlpha() == 255) {
                EXPECT_EQ(argbAt(extra, x, y), argbAt(overlay, x, y)) << x << "," << y;
                ++opaqueChecked;
            }
    EXPECT_GT(opaqueChecked, 100);
    e.extraPanel().resized();
    EXPECT_EQ(e.mainLcd().getBounds(), juce::Rectangle<int>(23, 19, 966, 215));
}

} // namespace
} // namespace vk::test
