// Every widget of the whole editor that is bound to a parameter (the front
// panel, the toolbar, each tab of the display area with each of its pages,
// shown or not: they all exist from the start) on the real editor and
// processor: its parameter set through the bus to either end shows at that
// end. Each widget is asked its id through its attachment.
#include "tests/gui/support/EditorFixture.h"

#include "gui/layout/FrontPanelLayout.h"
#include "gui/editor/VektariControlPanel.h"
#include "gui/editor/VektariExtraPanel.h"
#include "gui/editor/VektariMainLcdPanel.h"
#include "gui/kit/DiscreteValueEncoding.h"
#include "gui/kit/ParameterAttachment.h"
#include "gui/kit/VKTIndicators.h"
#include "gui/kit/VKTLcdControls.h"
#include "plugin/parameters/ParameterIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace vk::test {
namespace {

struct AttachedWidget {
    juce::Component* widget;
    int id;
};

// The components below `root` (depth first) that hold an id in their
// attachment: each must be attached to it.
void collectAttached(juce::Component& root, std::vector<AttachedWidget>& found)
{
    for (juce::Component* child : root.getChildren()) {
        const auto* bound = dynamic_cast<const gui::BoundWidget*>(child);
        if (bound != nullptr && bound->parameterAttachment().id() >= 0)
            found.push_back({child, bound->parameterAttachment().id()});
        collectAttached(*child, found);
    }
}

// What a widget shows of its value: a slider's place in its range (0 at its
// minimum, 1 at its maximum), a button's toggle state, a combo box's
// selected id, the largest alpha of an LED's shown image; -1 for a kind the
// test does not know.
double shownValue(juce::Component& widget)
{
    if (auto* led = dynamic_cast<gui::VKTLfoLed*>(&widget)) {
        const juce::Image& image = led->getShownImage();
        int alpha = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                alpha = std::max(alpha, static_cast<int>(image.getPixelAt(x, y).getAlpha()));
        return alpha;
    }
    if (auto* slider = dynamic_cast<juce::Slider*>(&widget))
        return (slider->getValue() - slider->getMinimum()) / (slider->getMaximum() - slider->getMinimum());
    if (auto* box = dynamic_cast<juce::ComboBox*>(&widget))
        return static_cast<int>(box->getSelectedIdAsValue().getValue());
    if (auto* button = dynamic_cast<juce::Button*>(&widget))
        return button->getToggleState() ? 1.0 : 0.0;
    return -1.0;
}

// Whether what the widget showed at the values 0 and 1 is what its kind
// shows at those ends: a slider at two places, one of them an end of its
// range (a lever's positions need not reach the other end, and the
// two-position levers run upside down), a button off and then on, a combo
// box on its first and then its last position, an LED dark and then lit.
::testing::AssertionResult showsBothEnds(juce::Component& widget, double atZero, double atOne)
{
    bool ok = false;
    if (dynamic_cast<gui::VKTLfoLed*>(&widget) != nullptr)
        ok = atZero == 0.0 && atOne > 0.0;
    else if (dynamic_cast<juce::Slider*>(&widget) != nullptr)
        ok = atZero != atOne && (std::min(atZero, atOne) == 0.0 || std::max(atZero, atOne) == 1.0);
    else if (auto* box = dynamic_cast<gui::VKTLcdComboBox*>(&widget))
        ok = atZero == 1.0 && atOne == box->getItemCount();
    else if (dynamic_cast<juce::Button*>(&widget) != nullptr)
        ok = atZero == 0.0 && atOne == 1.0;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shows " << atZero << " at 0 and " << atOne << " at 1";
}

class BoundWidgetsTest : public EditorFixture {
protected:
    BoundWidgetsTest() { deliverPostedMessages(); }

    // A table slot set as a widget sets it, and its echo with what that
    // posts in turn; an editor's own id (the reference tone, the LFO LEDs'
    // levels, the learn window's range ...) told to the bus as the processor
    // tells it.
    void set(int id, float value)
    {
        if (id < plugin::ParameterSlotCount)
            productEditor().setParameter(ParameterGesture::Set, id, value);
        else
            productEditor().notifyParameterChanged(id, value);
        deliverPostedMessages();
        deliverPostedMessages();
    }
};

TEST_F(BoundWidgetsTest, EveryBoundWidgetShowsItsParameterAtBothEnds)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    std::vector<AttachedWidget> widgets;
    collectAttached(e, widgets);

    // The walk reaches the front panel and the Modulations and Effects tabs
    // (tabs 1 and 2) with each of their pages.
    std::map<juce::String, int> perPart;
    gui::VektariMainLcdPanel& lcd = e.mainLcd();
    for (const AttachedWidget& b : widgets) {
        for (int t = 0; t < lcd.getNumTabs(); ++t)
            if (lcd.getTabPage(t)->isParentOf(b.widget))
                ++perPart["tab " + juce::String(t)];
        if (e.controlPanel().isParentOf(b.widget))
            ++perPart["front panel"];
    }
    // Every single-id control of the front panel's table, attached.
    EXPECT_EQ(perPart["front panel"], static_cast<int>(gui::controlPlacements().size()));
    EXPECT_GT(perPart["tab 1"], 0);
    EXPECT_GT(perPart["tab 2"], 0);

    for (const AttachedWidget& b : widgets) {
        SCOPED_TRACE(testing::Message() << b.widget->getName() << " bound to " << b.id);
        EXPECT_TRUE(dynamic_cast<const gui::BoundWidget&>(*b.widget).parameterAttachment().isAttached());
        const float before = e.getParameter(b.id);
        set(b.id, 0.0f);
        const double atZero = shownValue(*b.widget);
        set(b.id, 1.0f);
        const double atOne = shownValue(*b.widget);
        set(b.id, before);
        EXPECT_TRUE(showsBothEnds(*b.widget, atZero, atOne));
    }
}

} // namespace
} // namespace vk::test
