// The GUI fixture on the real processor: the editor createEditor gives,
// rendered offscreen; synthetic input through the framework's own mouse
// path; what the VST wrapper hears from the processor; the wrapper's order
// when the editor goes.
#include "tests/gui/support/EditorFixture.h"
#include "tests/gui/support/RecordingProcessorListener.h"

#include <gtest/gtest.h>

namespace vk::test {
namespace {

// The editor window's own fill, shown in the 6 rows below the front panel.
constexpr juce::uint32 kEditorFill = 0xff1b1b1b;

class EditorFixtureTest : public EditorFixture {};

TEST_F(EditorFixtureTest, RendersTheEditorThatCreateEditorGives)
{
    juce::AudioProcessorEditor& editor = openEditor();
    EXPECT_EQ(filter().getActiveEditor(), &editor);
    const juce::Image image = render("editor");
    EXPECT_EQ(image.getWidth(), 1014);
    EXPECT_EQ(image.getHeight(), 488);
    EXPECT_EQ(argbAt(image, 507, 485), kEditorFill);
    EXPECT_EQ(countNear(image, juce::Colour(kEditorFill), 0, {0, 482, 1014, 6}), 1014 * 6);
}

TEST_F(EditorFixtureTest, ASyntheticClickClicksAButtonOnce)
{
    juce::AudioProcessorEditor& editor = openEditor();
    juce::TextButton button("Press");
    button.setBounds(100, 60, 80, 24);
    int clicks = 0;
    bool shift = false;
    button.onClick = [&] {
        ++clicks;
        shift = juce::ModifierKeys::currentModifiers.isShiftDown();
    };
    const juce::Image before = render("without the button");
    editor.addAndMakeVisible(button);
    const juce::Image image = render("button");
    EXPECT_NE(argbAt(image, 140, 72), argbAt(before, 140, 72)); // the button is drawn where it was put
    EXPECT_EQ(argbAt(image, 140, 90), argbAt(before, 140, 90));

    window().click(button, {40, 12});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(shift);
    // Editor coordinates reach the same button; modifiers come with the click.
    window().click(editor, {110, 70}, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(shift);
    // Beside it, or pressed on it and released off it: no click.
    window().click(editor, {300, 300});
    window().press(button, {40, 12});
    window().dragTo(editor, {300, 300}, 4);
    window().release(editor, {300, 300});
    EXPECT_EQ(clicks, 2);
    editor.removeChildComponent(&button);
}

TEST_F(EditorFixtureTest, DragsAndTheWheelMoveASlider)
{
    juce::AudioProcessorEditor& editor = openEditor();
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange(0.0, 1.0);
    slider.setBounds(200, 200, 220, 20);
    editor.addAndMakeVisible(slider);
    // A press on the track jumps to it, a drag follows the mouse.
    window().press(slider, {110, 10});
    EXPECT_NEAR(slider.getValue(), 0.5, 0.05);
    window().dragTo(slider, {200, 10}, 5);
    window().release(slider, {200, 10});
    EXPECT_GT(slider.getValue(), 0.85);
    const double before = slider.getValue();
    window().wheel(slider, {100, 10}, 0.0f, -0.5f);
    EXPECT_LT(slider.getValue(), before);
    editor.removeChildComponent(&slider);
}

TEST_F(EditorFixtureTest, TheListenerSeesBeginChangeAndEndInOrder)
{
    RecordingProcessorListener listener(filter());
    filter().beginParameterChangeGesture(12);
    filter().setParameterNotifyingHost(12, 0.25f);
    filter().endParameterChangeGesture(12);
    using Call = RecordingProcessorListener::Call;
    EXPECT_EQ(listener.calls(),
              (std::vector<Call>{{Call::Begin, 12, 0.0f}, {Call::Change, 12, 0.25f}, {Call::End, 12, 0.0f}}));
}

TEST_F(EditorFixtureTest, TheProcessorLetsGoOfTheEditorBeforeItIsDeleted)
{
    struct Watch final : juce::ComponentListener {
        juce::AudioProcessor& processor;
        bool deleted = false;
        juce::AudioProcessorEditor* activeWhileDeleted = nullptr;
        vk::plugin::EditorServices* servicesWhileDeleted = nullptr;
        explicit Watch(juce::AudioProcessor& p)
            : processor(p)
        {}
        void componentBeingDeleted(juce::Component&) override
        {
            deleted = true;
            activeWhileDeleted = processor.getActiveEditor();
            servicesWhileDeleted = dynamic_cast<vk::plugin::MorvaneAudioFilter&>(processor).activeEditorServices();
        }
    } watch(filter());
    juce::AudioProcessorEditor& editor = openEditor();
    // The processor's own record of the editor (read without the framework's
    // editor lock) names the editor while it is open.
    EXPECT_EQ(dynamic_cast<juce::AudioProcessorEditor*>(filter().activeEditorServices()), &editor);
    editor.addComponentListener(&watch);
    closeEditor();
    EXPECT_TRUE(watch.deleted);
    EXPECT_EQ(watch.activeWhileDeleted, nullptr);
    EXPECT_EQ(watch.servicesWhileDeleted, nullptr);
    EXPECT_EQ(filter().activeEditorServices(), nullptr);
    // A second editor opens as the first did.
    EXPECT_EQ(argbAt(render(openEditor(), "reopened"), 507, 485), kEditorFill);
}

} // namespace
} // namespace vk::test
