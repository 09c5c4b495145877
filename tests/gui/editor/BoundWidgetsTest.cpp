// Every widget of the whole editor that is bound to a parameter (the front
// panel, the toolbar, each tab of the display area with each of its pages,
// shown or not: they all exist from the start) on the real editor and
// processor: each page holds the ids it should, and each id set through the
// bus to either end shows at that end. Each widget is asked its id through
// its attachment.
#include "tests/gui/support/EditorFixture.h"

#include "gui/layout/FrontPanelLayout.h"
#include "gui/editor/VektariControlPanel.h"
#include "gui/editor/VektariExtraPanel.h"
#include "gui/editor/VektariMainLcdPanel.h"
#include "gui/editor/VektariToolbar.h"
#include "gui/effects/EffectSlotIds.h"
#include "gui/effects/VektariMainEffectPanel.h"
#include "gui/modulations/VektariMainSequencerPanel.h"
#include "gui/kit/DiscreteValueEncoding.h"
#include "gui/kit/ParameterAttachment.h"
#include "gui/kit/VKTIndicators.h"
#include "gui/kit/VKTLcdControls.h"
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterIndex.h"
#include "plugin/parameters/effects/EffectDescriptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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

// The ids a page's widgets hold, as runs first..last; a widget without an id
// on purpose is counted apart, with the reason.
struct IdRun {
    int first;
    int last;
};
struct PageIds {
    std::vector<IdRun> ids;
    int unbound = 0;
    const char* whyUnbound = "";
};

std::vector<int> idsOf(const std::vector<IdRun>& runs, int slot = 0)
{
    std::vector<int> ids;
    for (const IdRun& r : runs)
        for (int id = r.first; id <= r.last; ++id)
            ids.push_back(gui::effectSlotId(id, slot));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The Modulations tab's pages: Galaxy, sequencer, keyboard.
const PageIds kModulationPages[] = {
    {{{29, 38}, {439, 449}}},
    {{{39, 47}, {482, 581}, {583, 589}}},
    {{{590, 595}, {600, 605}}},
};
// The ids of a page made from its type's description, in its first slot:
// the frame's dry/wet, output and bypass, each modulatable control's value,
// amount and source, every other bound widget's id (the delay's second row
// on its own line's, "Link" being off); the group's switches have none.
PageIds describedPageIds(const plugin::EffectDescription& d)
{
    using plugin::WidgetKind;
    const bool program = d.family == plugin::EffectFamily::Program;
    const int dryWet = program ? plugin::kEffectDryWet : plugin::kPatchEffectDryWet;
    const int output = program ? plugin::kEffectOutput : plugin::kPatchEffectOutput;
    PageIds p{{{dryWet, dryWet}, {output, output}, {d.page.bypassId, d.page.bypassId}},
              0,
              "the switches of a button group: their group holds the id"};
    int control = 0;
    for (const plugin::PageWidget& w : d.page.widgets) {
        switch (w.kind) {
        case WidgetKind::Control:
            p.ids.push_back({plugin::kEffectValue1 + 2 * control, plugin::kEffectModAmount1 + 2 * control});
            p.ids.push_back({d.page.firstSourceId + control, d.page.firstSourceId + control});
            ++control;
            break;
        case WidgetKind::Knob:
        case WidgetKind::NumberSwitch:
        case WidgetKind::Button:
        case WidgetKind::Link:
        case WidgetKind::ShapeCombo:
            p.ids.push_back({w.id, w.id});
            break;
        case WidgetKind::GroupButton:
            ++p.unbound;
            break;
        case WidgetKind::Label:
        case WidgetKind::DriveCurve:
        case WidgetKind::ReverbRoom:
            break;
        }
    }
    return p;
}

// The ids of a page of its own class: the parameter EQ's.
const PageIds kParamEqPage{{{48, 69}, {300, 309}, {334, 338}}};

PageIds effectPageIds(plugin::EffectFamily family, int type)
{
    const plugin::EffectDescription* d = plugin::findEffectDescription(family, type);
    if (d == nullptr)
        return {};
    return d->page.ownClass ? kParamEqPage : describedPageIds(*d);
}

struct Page {
    std::string name;
    juce::Component* root;
    std::vector<int> ids; // sorted
    int unbound;
    const char* whyUnbound;
};

// The whole editor's pages, the innermost first: a widget belongs to the
// first that holds it.
std::vector<Page> editorPages(gui::VektariAudioFilterEditor& e)
{
    std::vector<Page> pages;
    auto& modulations = dynamic_cast<gui::VektariMainSequencerPanel&>(*e.mainLcd().getTabPage(1));
    const char* modulationNames[] = {"Galaxy", "sequencer", "keyboard"};
    for (int i = 0; i < 3; ++i) {
        const PageIds& p = kModulationPages[i];
        pages.push_back({modulationNames[i], &modulations.page(i), idsOf(p.ids), p.unbound, p.whyUnbound});
    }
    gui::VektariMainEffectPanel& effects = e.mainLcd().effectsTab();
    for (int s = 0; s < gui::VektariMainEffectPanel::kSlots; ++s) {
        const bool program = s < 2;
        const int types = program ? 5 : 4;
        for (int t = 1; t <= types; ++t) {
            const PageIds p = effectPageIds(program ? plugin::EffectFamily::Program : plugin::EffectFamily::Patch, t);
            pages.push_back({"effect slot " + std::to_string(s) + " type " + std::to_string(t),
                             effects.slotPanel(s).page(t), idsOf(p.ids, s % 2), p.unbound, p.whyUnbound});
        }
    }
    // The front panel: one widget per single-id control of its table; the
    // memory and project LEDs and the LEDs of each radio row (the row's group
    // holds the id) have none.
    std::vector<int> frontIds;
    for (const gui::ControlPlacement& c : gui::controlPlacements())
        frontIds.push_back(c.id);
    std::sort(frontIds.begin(), frontIds.end());
    int leds = static_cast<int>(gui::panelButtonPlacements().size());
    for (const gui::LedGroupPlacement& g : gui::ledGroupPlacements())
        leds += g.ledCount;
    pages.push_back({"front panel", &e.controlPanel(), frontIds, leds, "the unbound LEDs and the LEDs of the rows"});
    std::vector<int> toolbarIds{plugin::kParamNotePriority, plugin::kParamUnisonVoices, plugin::kParamPolyphony};
    std::sort(toolbarIds.begin(), toolbarIds.end());
    pages.push_back({"toolbar", &e.toolbar(), toolbarIds, 0, ""});
    // The rest of the editor: the learn window's range faders; the value
    // bubble, which takes the id of the control it is shown for.
    pages.push_back({"the rest of the editor",
                     &e,
                     {plugin::GuiParamLearnMinimum, plugin::GuiParamLearnMaximum},
                     1,
                     "the value bubble"});
    return pages;
}

// Every bound widget below `root`, with or without an id.
void collectBound(juce::Component& root, std::vector<juce::Component*>& found)
{
    for (juce::Component* child : root.getChildren()) {
        if (dynamic_cast<const gui::BoundWidget*>(child) != nullptr)
            found.push_back(child);
        collectBound(*child, found);
    }
}

int boundId(juce::Component& widget)
{
    return dynamic_cast<const gui::BoundWidget&>(widget).parameterAttachment().id();
}

// A page's widgets hold exactly the page's ids, each id once, and the
// widgets without an id are the page's own that have none on purpose: a
// widget that lost its id fails on its page.
TEST_F(BoundWidgetsTest, EachPageHoldsItsIds)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    std::vector<Page> pages = editorPages(e);
    std::vector<std::vector<int>> found(pages.size());
    std::vector<int> unbound(pages.size(), 0);
    std::vector<juce::Component*> widgets;
    collectBound(e, widgets);
    for (juce::Component* w : widgets) {
        const auto page = std::find_if(pages.begin(), pages.end(),
                                       [&](const Page& p) { return p.root == w || p.root->isParentOf(w); });
        ASSERT_NE(page, pages.end()) << w->getName();
        const auto index = static_cast<size_t>(page - pages.begin());
        if (boundId(*w) >= 0)
            found[index].push_back(boundId(*w));
        else
            ++unbound[index];
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(pages[i].name);
        std::sort(found[i].begin(), found[i].end());
        EXPECT_EQ(found[i], pages[i].ids);
        EXPECT_EQ(unbound[i], pages[i].unbound) << "without an id on purpose: " << pages[i].whyUnbound;
    }
}

TEST_F(BoundWidgetsTest, EveryBoundWidgetShowsItsParameterAtBothEnds)
{
    gui::VektariAudioFilterEditor& e = productEditor();
    std::vector<AttachedWidget> widgets;
    collectAttached(e, widgets);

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
