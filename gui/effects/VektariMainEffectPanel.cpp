/*
 * Keeps the effects tab's captions, type lists and pages in step with the slots' type values. An
 * incoming type value reaches both the tab, which turns it into a button caption, and the slot
 * panel, which selects the list row and swaps the page. A row chosen by the user travels the other
 * way, through effectTypeChosen to a parameter write, after which the slot panel updates itself
 * directly. The updating flag keeps the two directions apart. A slot is built in the order pages,
 * list, first read, listening.
 */
#include "gui/effects/VektariMainEffectPanel.h"

#include "gui/effects/EffectSlotIds.h"
#include "gui/kit/VektariLookAndFeel.h"
#include "gui/kit/ParameterAttachment.h"
#include "plugin/parameters/EffectNames.h"
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterIndex.h"

#include <algorithm>

namespace vk::gui {

namespace {

using namespace vk::plugin;

VektariLookAndFeel& lcd()
{
    return VektariLookAndFeel::getInstance();
}

// The four slots' type ids: pre, post, multi 1, multi 2.
constexpr int kSlotTypeIds[]
    = {kEffectType, effectSlotId(kEffectType, 1), kPatchEffectType, effectSlotId(kPatchEffectType, 1)};

// The array is taken by reference so that its length N is deduced; row numbers then equal type
// indices, which the slot panels rely on.
template <size_t N> juce::StringArray namesOf(const char* const (&table)[N])
{
    juce::StringArray names;
    for (const char* name : table)
        names.add(name);
    return names;
}

// A bracket with round corners (radius 5) around the button column, open on
// its left edge between `openTop` and `openBottom`, where its text stands.
void strokeBracket(juce::Graphics& g, float left, float right, float top, float bottom, float openTop, float openBottom)
{
    constexpr float r = 5.0f;
    constexpr float pi = juce::MathConstants<float>::pi;
    juce::Path path;
    // JUCE measures arc angles clockwise from twelve o'clock, so 1.5 pi to 2 pi is the upper left
    // corner. The outline runs clockwise from the upper end of the opening to its lower end as one
    // sub-path, which leaves the gap undrawn.
    path.startNewSubPath(left, openTop);
    path.lineTo(left, top + r);
    path.addCentredArc(left + r, top + r, r, r, 0.0f, 1.5f * pi, 2.0f * pi);
    path.lineTo(right - r, top);
    path.addCentredArc(right - r, top + r, r, r, 0.0f, 0.0f, 0.5f * pi);
    path.lineTo(right, bottom - r);
    path.addCentredArc(right - r, bottom - r, r, r, 0.0f, 0.5f * pi, pi);
    path.lineTo(left + r, bottom);
    path.addCentredArc(left + r, bottom - r, r, r, 0.0f, pi, 1.5f * pi);
    path.lineTo(left, openBottom);
    g.strokePath(path, juce::PathStrokeType(0.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

} // namespace

// ---- Type list ---------------------------------------------------------------------------

VektariEffectList::VektariEffectList(const juce::String& name, VektariEffectsPanelInterface* owner_)
    : juce::ListBox(name, nullptr),
      owner(owner_)
{
    setModel(this);
    setMultipleSelectionEnabled(false);
    setColour(juce::ListBox::backgroundColourId, lcd().darkColour);
}

VektariEffectList::~VektariEffectList()
{
    // ListBoxModel is the later base and is destroyed before ListBox, so the list must drop its
    // pointer to itself as model while both still exist.
    setModel(nullptr);
}

void VektariEffectList::setRows(const juce::StringArray& names)
{
    rows = names;
    updateContent();
}

juce::String VektariEffectList::rowText(int row) const
{
    return row >= 0 && row < rows.size() ? rows[row] : juce::String();
}

void VektariEffectList::selectRowWithText(const juce::String& text)
{
    const int row = rows.indexOf(text);
    if (row >= 0 && text.isNotEmpty())
        selectRow(row);
}

int VektariEffectList::getNumRows()
{
    return rows.size();
}

void VektariEffectList::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    drawLcdListRow(lcd(), rowText(row), g, width, height, selected, true);
}

void VektariEffectList::selectedRowsChanged(int lastRowSelected)
{
    // With nothing selected the row is -1, rowText gives an empty string, and effectTypeChosen
    // drops it.
    if (owner != nullptr)
        owner->effectTypeChosen(rowText(lastRowSelected));
}

void VektariEffectList::resized()
{
    juce::ListBox::resized();
    setRowHeight(std::max(1, static_cast<int>(1.3 * lcd().getLcdFontHeight())));
}

// ---- Slot panels -----------------------------------------------------------------------------

VektariEffectSlotPanel::VektariEffectSlotPanel(MVGuiInterface* gui, const juce::StringArray& names, int slot_,
                                               int typeId_)
    : guiInterface(gui),
      typeNames(names),
      slot(slot_),
      typeBinding(gui, *this, effectSlotId(typeId_, slot_))
{}

// Called at the end of the subclass constructors, since the pages depend on the effect family. The
// list must exist before the first parameterChanged, which selects a row in it, and that first
// read puts the panel on the current type without waiting for a change. With no interface the list
// stands alone and no page is shown.
void VektariEffectSlotPanel::finishConstruction(std::vector<std::unique_ptr<VektariEffectPage>> builtPages)
{
    pages = std::move(builtPages);
    for (auto& p : pages)
        addChildComponent(*p);
    typeList = std::make_unique<VektariEffectList>("Effects List", this);
    typeList->setRows(typeNames);
    addAndMakeVisible(*typeList);
    if (guiInterface == nullptr)
        return;
    parameterChanged(getTypeId(), guiInterface->getParameter(getTypeId()));
    typeBinding.attach();
}

// Type 0 has no page, so type t sits at index t - 1: with five pages, type 5 gives the last and
// type 6 gives null.
VektariEffectPage* VektariEffectSlotPanel::page(int type) const
{
    return type >= 1 && type <= static_cast<int>(pages.size()) ? pages[static_cast<size_t>(type - 1)].get() : nullptr;
}

float VektariEffectSlotPanel::typeValue(int index) const
{
    // Program types: i/6 + 1/12; patch types: i/5 + 0.1.
    const int count = typeNames.size();
    // This is the middle of the index's share of 0..1, which keeps rounding away from the borders
    // between types. Index 2 of 6 gives 0.333 + 0.083 = 0.417, halfway between 0.333 and 0.5. The
    // cast to double avoids an integer division.
    return static_cast<float>(index / static_cast<double>(count) + 0.5 / count);
}

void VektariEffectSlotPanel::setListBounds(int y, int height)
{
    listY = y;
    listHeight = height;
}

void VektariEffectSlotPanel::resized()
{
    typeList->setBounds(0, listY, 120, listHeight);
    for (auto& p : pages)
        p->setBounds(160, 4, getWidth() - 168, getHeight() - 8);
}

void VektariEffectSlotPanel::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.setColour(lcd().greyColour);
    // The title is the text of the selected row, so parameterChanged has to select the row before
    // it repaints.
    drawLcdGroupFrame(g, typeList->rowText(typeList->getSelectedRow()), 160, 4, w - 168, h - 8, 0.5f, 11);
    g.setColour(getFaintGreyColour(lcd()));
    g.drawLine(120.0f, static_cast<float>(listY), 160.0f, 4.0f, 0.5f);
    g.drawLine(120.0f, static_cast<float>(listY + listHeight), 160.0f, static_cast<float>(h - 4), 0.5f);
}

void VektariEffectSlotPanel::parameterChanged(int id, float value)
{
    if (id != getTypeId())
        return;
    if (value < 0.0f && guiInterface != nullptr)
        value = guiInterface->getParameter(id);
    const int type = effectTypeIndex(value, typeNames.size());
    // Selecting a row calls back through selectedRowsChanged into effectTypeChosen. The flag makes
    // that call return at once; otherwise showing a value would be treated as a user's choice.
    updating = true;
    typeList->selectRowWithText(typeList->rowText(type));
    updating = false;
    // Hiding first also works when the old and new page are the same. For type 0 no page follows.
    if (shown != nullptr)
        shown->setVisible(false);
    shown = page(type);
    if (shown != nullptr) {
        shown->setVisible(true);
        shown->refreshControls();
    }
    repaint();
}

void VektariEffectSlotPanel::effectTypeChosen(const juce::String& name)
{
    if (updating || guiInterface == nullptr)
        return;
    const int index = typeNames.indexOf(name);
    if (index < 0 || name.isEmpty())
        return;
    // The current type is read from the parameter because the list's own selection has already
    // moved to the clicked row.
    const int current = effectTypeIndex(guiInterface->getParameter(getTypeId()), typeNames.size());
    if (index != current) {
        // The slot's own write does not come back to it: it shows it now.
        typeBinding.setValue(typeValue(index));
        // This sets updating while it selects the row, so the nested callback ends there and no
        // second write follows.
        parameterChanged(getTypeId(), typeValue(index));
        return;
    }
    updating = true;
    typeList->selectRowWithText(typeList->rowText(current));
    updating = false;
}

VektariEffectsPanel::VektariEffectsPanel(MVGuiInterface* gui, const juce::StringArray& names, int slot_)
    : VektariEffectSlotPanel(gui, names, slot_, kEffectType)
{
    std::vector<std::unique_ptr<VektariEffectPage>> built;
    for (int t = 1; t < ProgramEffectTypeCount; ++t)
        built.push_back(makeEffectPage(plugin::EffectFamily::Program, t, gui, slot_));
    finishConstruction(std::move(built));
}

VektariMultiEffectsPanel::VektariMultiEffectsPanel(MVGuiInterface* gui, const juce::StringArray& names, int slot_)
    : VektariEffectSlotPanel(gui, names, slot_, kPatchEffectType)
{
    std::vector<std::unique_ptr<VektariEffectPage>> built;
    for (int t = 1; t < PatchEffectTypeCount; ++t)
        built.push_back(makeEffectPage(plugin::EffectFamily::Patch, t, gui, slot_));
    finishConstruction(std::move(built));
}

// ---- The tab page ------------------------------------------------------------------------------

VektariMainEffectPanel::VektariMainEffectPanel(MVGuiInterface* gui)
    : guiInterface(gui),
      typeBindings(gui, *this)
{
    setName("Effects");
    const juce::StringArray programNames = namesOf(ProgramEffectTypeNames);
    const juce::StringArray patchNames = namesOf(PatchEffectTypeNames);
    slots[0] = std::make_unique<VektariEffectsPanel>(gui, programNames, 0);
    slots[1] = std::make_unique<VektariEffectsPanel>(gui, programNames, 1);
    slots[2] = std::make_unique<VektariMultiEffectsPanel>(gui, patchNames, 0);
    slots[3] = std::make_unique<VektariMultiEffectsPanel>(gui, patchNames, 1);
    for (auto& s : slots)
        addChildComponent(*s);
    static const char* const buttonNames[kSlots] = {"Pre Effect", "Post Effect", "Multi Effect1", "Multi Effect2"};
    for (size_t i = 0; i < kSlots; ++i) {
        buttons[i] = std::make_unique<VKTLcdTextButton>(buttonNames[i], 0);
        buttons[i]->addListener(this);
        buttons[i]->setClickingTogglesState(true);
        // JUCE applies a radio group among the children of one parent, so group 1 here does not
        // interact with group 1 inside the equalizer page.
        buttons[i]->setRadioGroupId(1, juce::dontSendNotification);
        addAndMakeVisible(*buttons[i]);
    }
    if (guiInterface == nullptr)
        return;
    for (int id : kSlotTypeIds)
        parameterChanged(id, guiInterface->getParameter(id));
    for (int id : kSlotTypeIds)
        typeBindings.attach(id);

    // Codes 6 to 9 stand for slots 0 to 3, so 8 opens slot 2, multi 1. The clamp to 9 keeps the
    // slot index inside the button array.
    const int page = std::clamp(displayPageCode(guiInterface->getParameter(GuiParamEditorPage)), 0, 9);
    // Page 5 is the tab with no slot chosen: it opens that way again.
    const int shownSlot = page >= 6 ? page - 6 : -1;
    // The notification makes the button call buttonClicked, which shows the panel; a silent toggle
    // would light the button alone.
    if (shownSlot >= 0)
        buttons[static_cast<size_t>(shownSlot)]->setToggleState(true, juce::sendNotification);
}

VektariMainEffectPanel::~VektariMainEffectPanel()
{
    for (auto& b : buttons)
        b->removeListener(this);
}

int VektariMainEffectPanel::getCurrentPageCode() const
{
    for (size_t i = 0; i < kSlots; ++i)
        if (visible != nullptr && visible == slots[i].get())
            return 6 + static_cast<int>(i);
    return 5;
}

void VektariMainEffectPanel::buttonClicked(juce::Button* button)
{
    for (size_t i = 0; i < kSlots; ++i) {
        if (button != buttons[i].get())
            continue;
        // Hiding comes first so that a click on the slot already shown leaves it visible.
        if (visible != nullptr)
            visible->setVisible(false);
        visible = slots[i].get();
        visible->setVisible(true);
        repaint();
    }
}

void VektariMainEffectPanel::parameterChanged(int id, float value)
{
    // Folding maps both slots of a family to one id, so a single test drops foreign ids; the
    // unfolded id then tells the slots apart. For example, 344 folds to 249 but differs from it,
    // so button 1 gets the caption.
    const int folded = foldEffectSlotId(id);
    if (folded != kEffectType && folded != kPatchEffectType)
        return;
    if (value < 0.0f && guiInterface != nullptr)
        value = guiInterface->getParameter(id);
    if (folded == kEffectType)
        buttons[id == kEffectType ? 0 : 1]->setButtonText(
            ProgramEffectTypeNames[effectTypeIndex(value, ProgramEffectTypeCount)]);
    else
        buttons[id == kPatchEffectType ? 2 : 3]->setButtonText(
            PatchEffectTypeNames[effectTypeIndex(value, PatchEffectTypeCount)]);
}

void VektariMainEffectPanel::resized()
{
    const int h = getHeight();
    const int w = getWidth();
    rowHeight = 14;
    // The height is shared by seven rows of 14 pixels (98) and nine equal gaps of a pixels. At h =
    // 260, a is 162 / 9 = 18 and the first button sits at 2 * 18 + 14 = 50. The y values in paint
    // use the same grid, so the two must change together.
    a = (h - 98) / 9;
    columnLeft = 2 * a + 28;
    buttonWidth = 80;
    const int x = columnLeft;
    buttons[0]->setBounds(x, 2 * a + 14, buttonWidth, rowHeight);
    buttons[1]->setBounds(x, 4 * a + 42, buttonWidth, rowHeight);
    buttons[2]->setBounds(x + a, 7 * a + 70, buttonWidth, rowHeight);
    buttons[3]->setBounds(x + a, 8 * a + 84, buttonWidth, rowHeight);
    for (auto& s : slots) {
        // The list bounds go first because the slot's resized uses them. The connector in paint
        // aims at the same edges, 35 and 35 + 120 = 155.
        s->setListBounds(35, 120);
        s->setBounds(200, 0, w - 200, h);
    }
}

void VektariMainEffectPanel::paint(juce::Graphics& g)
{
    VektariLookAndFeel& lf = lcd();
    g.fillAll(lf.darkColour);
    const int x = columnLeft;
    const auto cx = static_cast<float>(x + 40);
    const auto fa = static_cast<float>(a);
    const float head = static_cast<float>(a / 2);
    const auto f = [](int v) { return static_cast<float>(v); };
    const juce::Font font(static_cast<float>(lf.getLcdFontHeight()));
    g.setColour(lf.greyColour);
    g.setFont(font);

    const auto arrow = [&](float x0, int y0, float x1, int y1) {
        g.drawArrow(juce::Line<float>(x0, f(y0), x1, f(y1)), 1.0f, fa, head);
    };
    g.drawText("VCO", x, a, 80, 14, juce::Justification::centred, false);
    arrow(cx, a + 14, cx, 2 * a + 14);
    arrow(cx, 2 * a + 28, cx, 3 * a + 28);
    g.drawText("Filter", x, 3 * a + 28, 80, 14, juce::Justification::centred, false);
    arrow(cx, 3 * a + 42, cx, 4 * a + 42);
    arrow(cx, 4 * a + 56, cx, 5 * a + 56);
    g.drawText("VCA", x, 5 * a + 56, 80, 14, juce::Justification::centred, false);
    // The path leaves the VCA row, steps one gap to the right and drops onto the first multi
    // button.
    g.drawLine(cx, f(5 * a + 70), cx, f(6 * a + 70), 1.0f);
    g.drawLine(cx, f(6 * a + 70), cx + fa, f(6 * a + 70), 1.0f);
    arrow(cx + fa, 6 * a + 70, cx + fa, 7 * a + 70);
    arrow(cx + fa, 7 * a + 84, cx + fa, 8 * a + 84);

    // "Voice" around the program effects, "Patch" around the multi effects.
    const int xl = 2 * a + 14;
    const int xr = 6 * a + 94;
    const int voiceWidth = juce::roundToInt(font.getStringWidthFloat("Voice"));
    fillUpwardText(g, "Voice", font, f(xl), f(4 * a + 42));
    const int voiceTop = static_cast<int>(a - 5.0);
    // The left edge stays open where the word stands, with 2 pixels spare above and 1 below. With
    // a = 18 and a word 30 wide, the text runs from 114 up to 84 and the opening from 82 to 115.
    strokeBracket(g, f(xl), f(xr), f(voiceTop), f(voiceTop + 5 * a + 70), f(4 * a + 40 - voiceWidth), f(4 * a + 43));
    const int patchOrigin = static_cast<int>(7.5 * a + 98);
    const int patchWidth = juce::roundToInt(font.getStringWidthFloat("Patch"));
    fillUpwardText(g, "Patch", font, f(xl), f(patchOrigin));
    const int patchTop = 7 * a + 65;
    strokeBracket(g, f(xl), f(xr), f(patchTop), f(patchTop + 2 * a + 28), f(patchOrigin - patchWidth - 2),
                  f(patchOrigin + 1));

    // The connector from the chosen button to the shown slot's list.
    for (auto& b : buttons) {
        // The radio group leaves at most one button on; with none on, no connector is drawn.
        if (!b->getToggleState())
            continue;
        g.setColour(getFaintGreyColour(lf));
        g.drawLine(f(b->getX() + 80), f(b->getY()), 200.0f, 35.0f, 0.5f);
        g.drawLine(f(b->getX() + 80), f(b->getY() + 14), 200.0f, 155.0f, 0.5f);
        break;
    }
}

} // namespace vk::gui
