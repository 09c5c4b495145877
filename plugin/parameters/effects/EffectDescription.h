#pragma once
// One effect type described once: what each of its parameters does to the
// kernel's words (the rows its mapper runs, with their names and value
// texts) and what its page of the "Effects" tab shows where. The mappers
// (EffectLineMappers.h, FxMappers.h), the host's names and texts through
// them, and the effect pages (gui/effects/VektariEffectPages.h) all read
// it. Plain data: no JUCE, so that both the parameter table and the editor
// take it as it is.
//
// Ids and folded indices are those of the family's first position (the
// upper layer's pre effect, patch effect 1): the mapper folds every index
// onto them, the page shifts each id to its slot.
#include <string>
#include <vector>

namespace vk::plugin {

// How a control's value becomes module edits.
enum class EffectOp {
    None, // a name only: set does nothing, reads -1
    Word, // Q14 word
    WordPair, // the same Q14 value to two words; reads the first
    Step, // raw step word of n steps
    StepExact, // raw step + offset; reads -1 outside the steps
    StepSetOnly, // raw step word of n steps; reads -1
    Amount, // amount of the modulation connections of an input
    Source, // modulation source of an input (then re-applies an amount)
};

// The mapper's own value text (shown where the row says ownText; the other
// controls show the kernel's report of the module word).
enum class EffectText {
    Plain, // "%.3f"
    Percent, // "%.1f%%" of 100v
    // Delay times, linear in the value up to each module's longest time: the
    // chorus/flanger's delay taper ends at 3,500 (its line's longest tap),
    // the stereo delay's at 176,400 samples, 4,000 ms at 44.1 kHz; the delay
    // is shown in whole milliseconds, the shorter chorus delay to a tenth.
    ChorusDelayMs, // "%.1f ms" of 3500v
    DelayLineMs, // "%.0f ms" of 4000v
    RateHz, // "%.2f Hz" of 5v (the chorus/flanger's rate taper ends at 5 Hz)
    Stages, // "%d Stages" of step(v, 4) + 1
};

// One control of an effect type at its folded index.
struct EffectParam {
    int folded;
    EffectOp op;
    int word; // word, or input for Amount and Source
    int steps = 0; // Step, StepExact, StepSetOnly
    int offset = 0; // StepExact
    int amountSlot = 0; // Source: the folded amount slot to re-apply
    std::string name;
    bool ownText = true;
    EffectText text = EffectText::Plain;
    int second = -1; // WordPair: the second word
};

// Rows of the tables.
namespace effect_rows {
inline EffectParam word(int folded, int word, std::string name, bool ownText = true,
                        EffectText text = EffectText::Plain)
{
    return {folded, EffectOp::Word, word, 0, 0, 0, std::move(name), ownText, text};
}
inline EffectParam wordPair(int folded, int word, int second, std::string name, bool ownText = true)
{
    return {folded, EffectOp::WordPair, word, 0, 0, 0, std::move(name), ownText, EffectText::Plain, second};
}
inline EffectParam step(int folded, int word, int steps, std::string name, bool ownText = false)
{
    return {folded, EffectOp::Step, word, steps, 0, 0, std::move(name), ownText};
}
// Steps written as offset + step; reads -1 outside them.
inline EffectParam stepExact(int folded, int word, int steps, int offset, std::string name, bool ownText = false,
                             EffectText text = EffectText::Plain)
{
    return {folded, EffectOp::StepExact, word, steps, offset, 0, std::move(name), ownText, text};
}
inline EffectParam stepSetOnly(int folded, int word, int steps, std::string name)
{
    return {folded, EffectOp::StepSetOnly, word, steps, 0, 0, std::move(name), false};
}
inline EffectParam amount(int folded, int input, std::string name)
{
    return {folded, EffectOp::Amount, input, 0, 0, 0, std::move(name)};
}
inline EffectParam source(int folded, int input, int amountSlot, std::string name)
{
    return {folded, EffectOp::Source, input, 0, 0, amountSlot, std::move(name)};
}
inline EffectParam nameOnly(int folded, std::string name)
{
    return {folded, EffectOp::None, 0, 0, 0, 0, std::move(name)};
}
} // namespace effect_rows

// ---- The page ---------------------------------------------------------------------------------

// A length on a page: offset plus each term's multiple of its measure: the
// page's width, height, margin (the frame's side column) or one of its units.
enum class Measure { None, Width, Height, Margin, Unit0, Unit1, Unit2, Unit3 };
struct Term {
    Measure measure = Measure::None;
    int times = 0;
};
struct Length {
    int offset = 0;
    Term a{}, b{}, c{};
};
// A page's unit: a length divided (toward zero) by the divisor; a unit may
// use the units before it.
struct PageUnit {
    Length numerator;
    int divisor = 1;
};
inline constexpr int kMaxPageUnits = 4;

// The measures of a page at one size, its units worked out.
struct PageMeasures {
    int width = 0, height = 0, margin = 0;
    int units[kMaxPageUnits] = {};

    int of(Measure m) const
    {
        switch (m) {
        case Measure::None:
            return 0;
        case Measure::Width:
            return width;
        case Measure::Height:
            return height;
        case Measure::Margin:
            return margin;
        default:
            return units[static_cast<int>(m) - static_cast<int>(Measure::Unit0)];
        }
    }
    int length(const Length& l) const
    {
        return l.offset + l.a.times * of(l.a.measure) + l.b.times * of(l.b.measure) + l.c.times * of(l.c.measure);
    }
};

// What a page's widget is.
enum class WidgetKind {
    Label, // text, componentName, fontHeight (0: the LCD font), leftJustified
    Knob, // id; linkedId: the id it takes while the page's Link is on
    NumberSwitch, // id, a number from low to high
    Button, // id, text, style (low)
    Link, // a Button that binds each Knob to its linkedId while on
    ShapeCombo, // id: an LFO shape (four positions, by item id)
    // A modulatable control of a program effect: its label (text), value
    // knob, source combo and amount knob, the k-th of the page (k in the
    // order of the page's controls), placed from (x, y) by comboFirst,
    // width (the label's) and labelOffset.
    Control,
    GroupButton, // an unbound switch (text) of the button group bound to id
    DriveCurve, // the distortion's curve of the value at id
    ReverbRoom, // the reverb's room sketch of the slot
};

struct PageWidget {
    WidgetKind kind;
    int id = -1;
    std::string text;
    std::string componentName;
    Length x{}, y{};
    int width = 0, height = 0;
    int fontHeight = 0;
    bool leftJustified = false;
    int low = 0, high = 0;
    int linkedId = -1;
    bool comboFirst = false;
    int labelOffset = 0;
};

struct PageDescription {
    // No widgets: the page is drawn by a class of its own (the parameter
    // EQ's, gui/effects/VektariParamEqPanel.h).
    bool ownClass = false;
    int bypassId = -1;
    int firstSourceId = -1; // a program page's first modulation-source id
    std::vector<PageUnit> units;
    std::vector<PageWidget> widgets;

    PageMeasures measure(int width, int height, int margin) const
    {
        PageMeasures m{width, height, margin};
        for (size_t i = 0; i < units.size() && i < static_cast<size_t>(kMaxPageUnits); ++i)
            m.units[i] = units[i].divisor != 0 ? m.length(units[i].numerator) / units[i].divisor : 0;
        return m;
    }
};

// ---- The whole type -----------------------------------------------------------------------------

enum class EffectFamily {
    Program, // the layers' pre and post effects (ProgramEffectTypeNames)
    Patch, // the two stereo patch effects (PatchEffectTypeNames)
};

struct EffectDescription {
    EffectFamily family;
    int type; // in the family's list of names
    // A program effect's module in the pre and post position, and the input
    // its chain feeds.
    int preModule = -1, postModule = -1, chainInput = 0;
    std::vector<EffectParam> params;
    PageDescription page;
};

// Lengths in the descriptions' own short hand.
namespace page_terms {
inline constexpr Term W(int n = 1)
{
    return {Measure::Width, n};
}
inline constexpr Term H(int n = 1)
{
    return {Measure::Height, n};
}
inline constexpr Term M(int n = 1)
{
    return {Measure::Margin, n};
}
inline constexpr Term U(int unit, int n = 1)
{
    return {static_cast<Measure>(static_cast<int>(Measure::Unit0) + unit), n};
}
inline constexpr Length L(int offset, Term a = {}, Term b = {}, Term c = {})
{
    return {offset, a, b, c};
}
} // namespace page_terms

// Widgets in the descriptions' own short hand (a rectangle: x, y, width,
// height).
namespace page_widgets {
inline PageWidget label(std::string componentName, std::string text, int fontHeight, bool left, Length x, Length y,
                        int width, int height)
{
    PageWidget w{WidgetKind::Label, -1, std::move(text), std::move(componentName), x, y, width, height};
    w.fontHeight = fontHeight;
    w.leftJustified = left;
    return w;
}
inline PageWidget knob(int id, Length x, Length y, int width, int height, int linkedId = -1)
{
    PageWidget w{WidgetKind::Knob, id, {}, {}, x, y, width, height};
    w.linkedId = linkedId;
    return w;
}
inline PageWidget numberSwitch(int id, int low, int high, Length x, Length y, int width, int height)
{
    PageWidget w{WidgetKind::NumberSwitch, id, {}, {}, x, y, width, height};
    w.low = low;
    w.high = high;
    return w;
}
inline PageWidget button(WidgetKind kind, int id, std::string text, int style, Length x, Length y, int width,
                         int height)
{
    PageWidget w{kind, id, std::move(text), {}, x, y, width, height};
    w.low = style;
    return w;
}
inline PageWidget shapeCombo(std::string componentName, int id, Length x, Length y, int width, int height)
{
    return {WidgetKind::ShapeCombo, id, {}, std::move(componentName), x, y, width, height};
}
inline PageWidget control(std::string text, Length x, Length y, bool comboFirst, int width, int labelOffset)
{
    PageWidget w{WidgetKind::Control, -1, std::move(text), {}, x, y, width};
    w.comboFirst = comboFirst;
    w.labelOffset = labelOffset;
    return w;
}
inline PageWidget graph(WidgetKind kind, int id, Length x, Length y, int width, int height)
{
    return {kind, id, {}, {}, x, y, width, height};
}
} // namespace page_widgets

// What a description's file writes with.
namespace effect_description {
using namespace effect_rows;
using namespace page_terms;
using namespace page_widgets;
using Text = EffectText;
} // namespace effect_description

} // namespace vk::plugin
