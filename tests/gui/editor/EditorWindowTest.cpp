// The product editor's window on the real processor, offscreen: its size
// and the places of its panels by the stored page, the display area opened
// and closed, the about panel, the page it stores, the bend wheel's value
// from the MIDI input, the value bubble's kernel values, and many openings
// and closings while another thread sets parameters.
#include "tests/gui/support/EditorFixture.h"
#include "tests/support/ThreadTest.h"

#include "gui/images/ArtworkImages.h"
#include "plugin/HostStateChunk.h"
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterIndex.h"
#include "plugin/parameters/ParameterMapper.h"
#include "plugin/parameters/ParameterMapping.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace vk::test {
namespace {

using namespace vk::plugin;

constexpr juce::uint32 kDark = 0xff1b1b1b;

uint32_t bitsOf(float v)
{
    uint32_t b = 0;
    std::memcpy(&b, &v, 4);
    return b;
}

// How many sampled pixels of `image` inside `area` (image coordinates) differ
// from the pixel of `art` at the same place relative to the area (by more
// than `tolerance` in a channel: the edges of paths drawn at another origin
// may round one step apart).
int pixelsDifferingFrom(const juce::Image& image, const juce::Image& art, juce::Rectangle<int> area, int tolerance = 0)
{
    int differing = 0;
    for (int y = 0; y < area.getHeight(); y += 7)
        for (int x = 0; x < area.getWidth(); x += 5)
            if (!isNear(juce::Colour(argbAt(image, area.getX() + x, area.getY() + y)), juce::Colour(argbAt(art, x, y)),
                        tolerance))
                ++differing;
    return differing;
}

struct Heard final : MVParameterListener {
    void parameterChanged(int id, float value) override { values.push_back({id, value}); }
    std::vector<std::pair<int, float>> values;
};

class EditorWindowTest : public EditorFixture {};

TEST_F(EditorWindowTest, TheStoredPageSetsTheWindowAndThePanels)
{
    struct Case {
        float page;
        int height;
        int panelTop;
        bool extraShown;
        uint32_t storedAtClose;
    };
    const Case cases[] = {{0.05f, 488, 64, false, 0x3D4CCCCD}, {0.45f, 738, 314, true, 0x3EE66666}};
    const juce::Image frontPanel = vk::artwork::getImage("frontPanel.png");
    const juce::Image strip = vk::artwork::getImage("backgroundStrip.png");
    for (const Case& c : cases) {
        filter().setDisplayPage(c.page);
        gui::VektariAudioFilterEditor& e = productEditor();
        EXPECT_EQ(e.getBounds(), juce::Rectangle<int>(0, 0, 1014, c.height));
        EXPECT_EQ(e.toolbar().getBounds(), juce::Rectangle<int>(0, 0, 1016, 24));
        EXPECT_EQ(e.background().getBounds(), juce::Rectangle<int>(0, 24, 1014, 40));
        EXPECT_EQ(e.extraPanel().getBounds(), juce::Rectangle<int>(0, 64, 1014, 250));
        EXPECT_EQ(e.extraPanel().isVisible(), c.extraShown);
        EXPECT_EQ(e.controlPanel().getBounds(), juce::Rectangle<int>(0, c.panelTop, 1014, 418));
        EXPECT_EQ(e.isLcdOpen(), c.extraShown);
        EXPECT_FALSE(e.aboutPanel().isVisible());

        const juce::Image image = render(juce::String("page ") + juce::String(c.page));
        ASSERT_EQ(image.getHeight(), c.height);
        // The 6 rows below the front panel show the window's dark fill.
        const juce::Rectangle<int> below(0, c.panelTop + 418, 1014, 6);
        EXPECT_EQ(countNear(image, juce::Colour(kDark), 0, below), 1014 * 6);
        // The front panel: its own picture, its art showing above the controls.
        const juce::Image panel = render(e.controlPanel(), "front panel");
        EXPECT_EQ(pixelsDifferingFrom(image, panel, {0, c.panelTop, 1014, 418}), 0);
        EXPECT_EQ(pixelsDifferingFrom(image, frontPanel, {0, c.panelTop, 1014, 50}), 0);
        EXPECT_EQ(pixelsDifferingFrom(image, strip, {0, 24, 1014, 40}), 0);
        if (c.extraShown) {
            const juce::Image extra = render(e.extraPanel(), "extra panel");
            EXPECT_EQ(pixelsDifferingFrom(image, extra, {0, 64, 1014, 250}, 2), 0);
        }
        closeEditor();
        EXPECT_EQ(bitsOf(filter().getDisplayPage()), c.storedAtClose);
        juce::MemoryBlock state;
        filter().getStateInformation(state);
        uint32_t saved = 0;
        std::memcpy(&saved, state.getData(), 4);
        EXPECT_EQ(saved, c.storedAtClose);
    }
}

// The front panel slides on the editor's clock (a tick every 20 ms, run
// here by hand).
TEST_F(EditorWindowTest, OpeningAndClosingTheDisplayArea)
{
    filter().setDisplayPage(0.0f);
    gui::VektariAudioFilterEditor& e = productEditor();
    platform::FakeMillisecondClock clock;
    clock.now = 1000;
    e.environment().useClock(clock);
    const auto tickFor = [&](int ms) {
        for (int t = 0; t < ms && e.animator().isTimerRunning(); t += 20) {
            clock.now += 20;
            e.animator().timerCallback();
        }
    };
    e.setLcdOpen(true);
    EXPECT_EQ(e.getHeight(), 738); // at once
    EXPECT_EQ(window().getHeight(), 738); // the host window follows
    EXPECT_TRUE(e.extraPanel().isVisible());
    EXPECT_EQ(e.controlPanel().getY(), 64);
    // The page is stored at once: the tab shown.
    EXPECT_EQ(filter().getDisplayPage(), displayPageValue(1));
    tickFor(240);
    EXPECT_EQ(e.controlPanel().getY(), 93);
    tickFor(2000);
    EXPECT_EQ(e.controlPanel().getY(), 314);
    e.setLcdOpen(true);
    EXPECT_FALSE(e.animator().isTimerRunning());

    e.setLcdOpen(false);
    EXPECT_EQ(filter().getDisplayPage(), displayPageValue(0));
    tickFor(500);
    EXPECT_EQ(e.controlPanel().getY(), 189);
    EXPECT_EQ(e.getHeight(), 738); // kept while the panel moves
    EXPECT_TRUE(e.extraPanel().isVisible());
    // Pressed again mid-way: the panel turns from where it is.
    e.setLcdOpen(true);
    EXPECT_EQ(e.controlPanel().getY(), 189);
    tickFor(240);
    EXPECT_EQ(e.controlPanel().getY(), 203); // 189 + 125 x 0.1152, slow at its new start
    tickFor(2000);
    EXPECT_EQ(e.controlPanel().getY(), 314);
    EXPECT_EQ(e.getHeight(), 738);

    e.setLcdOpen(false);
    tickFor(960);
    EXPECT_EQ(e.getHeight(), 738);
    EXPECT_TRUE(e.extraPanel().isVisible());
    tickFor(2000);
    EXPECT_EQ(e.controlPanel().getY(), 64);
    EXPECT_EQ(e.getHeight(), 488);
    EXPECT_EQ(window().getHeight(), 488);
    EXPECT_FALSE(e.extraPanel().isVisible());
    e.environment().useClock(platform::systemMillisecondClock());
}

TEST_F(EditorWindowTest, TheAboutPanelSitsInTheMiddleAndTheLedFollows)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    Heard heard;
    e.addParameterListener(GuiParamAboutVisible, &heard);
    e.setParameter(ParameterGesture::Set, GuiParamAboutVisible, 1.0f);
    EXPECT_TRUE(e.aboutPanel().isVisible());
    EXPECT_EQ(e.aboutPanel().getBounds(), juce::Rectangle<int>(138, 153, 739, 183));
    EXPECT_EQ(e.getParameter(GuiParamAboutVisible), 0.75f);
    e.setLcdOpen(true);
    e.setParameter(ParameterGesture::Set, GuiParamAboutVisible, 0.9f);
    EXPECT_EQ(e.aboutPanel().getPosition(), juce::Point<int>(138, 278));
    e.setParameter(ParameterGesture::Set, GuiParamAboutVisible, 0.0f);
    EXPECT_FALSE(e.aboutPanel().isVisible());
    EXPECT_EQ(e.getParameter(GuiParamAboutVisible), 0.25f);
    deliverPostedMessages();
    EXPECT_EQ(heard.values, (std::vector<std::pair<int, float>>{{GuiParamAboutVisible, 0.75f},
                                                                {GuiParamAboutVisible, 0.75f},
                                                                {GuiParamAboutVisible, 0.25f}}));
    e.removeParameterListener(GuiParamAboutVisible, &heard);
}

// The pitch wheel's MIDI input reaches the bend wheel's id through the MIDI
// manager's display events.
TEST_F(EditorWindowTest, ThePitchWheelMovesTheBendWheelsValue)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    Heard heard;
    e.addParameterListener(kParamPitchWheel, &heard);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::pitchWheel(1, 12288), 0);
    processor().process(midi);
    filter().getMidiManager().deliverDisplayEvents();
    deliverPostedMessages();
    EXPECT_EQ(heard.values, (std::vector<std::pair<int, float>>{{kParamPitchWheel, 0.75f}}));
    e.removeParameterListener(kParamPitchWheel, &heard);
}

// The kernel's value reports reach the value bubble only for the slot it
// follows (by the slot's module and word) and only when that slot has no
// value text of its own.
TEST_F(EditorWindowTest, KernelValuesReachTheValueBubbleOfTheirSlot)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    ParameterMapping& table = *filter().getParameterTable();
    int slot = -1;
    const ParameterMapperNormal* mapper = nullptr;
    for (int i = 0; i <= kVoiceBlockLast && slot < 0; ++i) {
        mapper = dynamic_cast<const ParameterMapperNormal*>(table.mapperAt(i));
        if (mapper != nullptr && !table.hasOwnValueText(i))
            slot = i;
    }
    ASSERT_GE(slot, 0);
    const int module = mapper->moduleSlot();
    const int word = mapper->parameterWord();

    e.showValueBubble(slot, &e.controlPanel());
    EXPECT_EQ(e.valueBubble().getParameterId(), slot);
    EXPECT_FALSE(e.valueBubble().hasOwnValueText());
    filter().moduleValueReported(1, module, word + 1, 4, 0.25f); // another word
    filter().moduleValueReported(2, module, word, 1, 440.0f); // either part
    const juce::String shown = e.getParameterName(slot) + " \n440.00 Hz";
    EXPECT_EQ(e.valueBubble().getText(), shown);
    e.hideValueBubble();
    EXPECT_EQ(e.valueBubble().getParameterId(), -1);
    EXPECT_FALSE(e.valueBubble().isVisible());
    filter().moduleValueReported(1, module, word, 5, 12.0f);
    EXPECT_EQ(e.valueBubble().getText(), shown);
    // A slot whose mapper writes its own text: the reports are not its.
    for (int i = 0; i < ParameterSlotCount; ++i)
        if (table.mapperAt(i) != nullptr && table.hasOwnValueText(i)) {
            e.showValueBubble(i, &e.controlPanel());
            const juce::String own = e.valueBubble().getText();
            filter().moduleValueReported(1, module, word, 6, 7.0f);
            EXPECT_EQ(e.valueBubble().getText(), own) << i;
            break;
        }
    e.hideValueBubble();
}

// Open and close the editor many times while a host thread sets parameters
// and the idle tick runs in between: the sanitizer build sees no call into a
// deleted editor, the processor forgets each editor as it goes, and no
// registration outlives its editor's bus.
VK_THREAD_TEST_F(EditorWindowTest, ManyOpeningsWhileAnotherThreadSetsParameters)
{
    const int leftBefore = gui::MVParameterMessenger::registrationsLeftAtDestruction();
    std::atomic<bool> stop{false};
    std::thread host([&] {
        for (int i = 0; !stop.load(); ++i) {
            filter().setParameter(i % kHostParameterCount, static_cast<float>(i % 100) * 0.01f);
            filter().notifyEditor(GuiParamLfoLedUpper, 0.5f);
        }
    });
    for (int round = 0; round < 200; ++round) {
        gui::VektariAudioFilterEditor& e = productEditor();
        Heard heard;
        e.addParameterListener(round % 92, &heard);
        e.setParameter(ParameterGesture::Set, round % 92, 0.5f);
        e.setParameter(ParameterGesture::Set, GuiParamDisplayedLayer, round % 2 == 0 ? 0.0f : 1.0f);
        filter().idleWork(); // the values the host thread left reach this editor
        if (round % 3 == 0)
            deliverPostedMessages();
        e.removeParameterListener(round % 92, &heard);
        closeEditor();
        EXPECT_EQ(filter().getEditor(), nullptr); // cleared as the editor went
        filter().idleWork(); // and nothing reaches the closed one
    }
    stop.store(true);
    host.join();
    deliverPostedMessages();
    EXPECT_EQ(gui::MVParameterMessenger::registrationsLeftAtDestruction(), leftBefore);
}

} // namespace
} // namespace vk::test
