/*
 * Draws LCD-styled buttons, a check box, a combo box and a text field, and ties some of them to a
 * parameter. The two-state controls share bindToggle, sendToggle and unbindToggle: a click reaches
 * the control through its own listener and is written, while a value from the bus is shown without
 * notification, so it is not written back. The combo box is bound in a separate step,
 * bindToParameter, because the number of items decides how values map to positions. The functions
 * at the end set and measure field text and build a Cancel and OK pair.
 */
#include "gui/kit/VKTLcdControls.h"

#include "gui/kit/DiscreteValueEncoding.h"
#include "gui/kit/VektariLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace vk::gui {

namespace {

VektariLookAndFeel& lcd()
{
    return VektariLookAndFeel::getInstance();
}

juce::Font lcdFont()
{
    return juce::Font(static_cast<float>(lcd().getLcdFontHeight()));
}

// The binding of the two-state LCD controls: on from 0.5 at first, then
// above 0.6; a click writes 1.0 or 0.0.
template <typename Control> void bindToggle(Control& button, ParameterAttachment& binding)
{
    // Set before the early return, so a control without a bus or an id still switches when
    // clicked.
    button.setClickingTogglesState(true);
    MVGuiInterface* gui = binding.bus();
    if (binding.id() < 0 || gui == nullptr)
        return;
    // The cast truncates: 0.5 doubles to 1 and is on, 0.49 doubles to 0.98, becomes 0 and is off.
    button.setToggleState(static_cast<int>(2.0f * gui->getParameter(binding.id())) >= 1, juce::dontSendNotification);
    // The control listens to itself. JUCE flips the toggle state before it calls buttonClicked, so
    // sendToggle reads the new state.
    button.addListener(&button);
    binding.attach();
}

template <typename Control> void unbindToggle(Control& button, ParameterAttachment& binding)
{
    // Being attached means that bindToggle ran to its end, so both of its registrations are undone
    // or neither. The destructors call this while the control is still whole and
    // showParameterValue can still be called.
    if (!binding.isAttached())
        return;
    binding.detach();
    button.removeListener(&button);
}

void sendToggle(const juce::Button& button, const ParameterAttachment& binding)
{
    binding.setValue(button.getToggleState() ? 1.0f : 0.0f);
}

} // namespace

LcdKeyColours lcdKeyColours(const juce::Button& button, bool down, float disabledOutlineAlpha)
{
    VektariLookAndFeel& lf = lcd();
    // The order decides: a disabled key looks disabled even when it is on or pressed. Pressed and
    // on look the same.
    if (!button.isEnabled())
        return {lf.darkColour, lf.greyColour.withMultipliedAlpha(disabledOutlineAlpha)};
    if (down || button.getToggleState())
        return {lf.greyColour, lf.darkColour};
    return {lf.darkColour, lf.greyColour};
}

// ---- Text button ----------------------------------------------------------------------

VKTLcdTextButton::VKTLcdTextButton(const juce::String& name, int style_)
    : juce::Button(name),
      style(style_)
{}

void VKTLcdTextButton::paintButton(juce::Graphics& g, bool over, bool down)
{
    VektariLookAndFeel& lf = lcd();
    const LcdKeyColours key = lcdKeyColours(*this, down, 0.5f);
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    g.setColour(key.fill);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 4.0f);
    g.setColour(key.outline);
    g.drawRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, 4.0f, over ? 3.0f : 1.0f);
    g.setColour(lf.lightColour);
    g.setFont(style == 0 ? lcdFont() : juce::Font(static_cast<float>(lf.getLcdFontHeight() - 1)));
    g.drawText(getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

// ---- LCD button -----------------------------------------------------------------------

VKTLcdButton::VKTLcdButton(MVGuiInterface* gui, int id, const juce::String& name, int style_)
    : VKTLcdTextButton(name, style_),
      BoundWidget(gui, *this, id),
      guiInterface(gui)
{
    // Bound in the body because the binding lives in BoundWidget and the button registers itself
    // as a listener, so both bases must exist first.
    bindToggle(*this, binding);
}

VKTLcdButton::~VKTLcdButton()
{
    unbindToggle(*this, binding);
}

void VKTLcdButton::refreshFromParameter()
{
    // Skips the held test that parameterChanged makes, so the value is shown even while the mouse
    // holds the button.
    binding.showCurrentValue();
}

void VKTLcdButton::buttonClicked(juce::Button*)
{
    sendToggle(*this, binding);
}

void VKTLcdButton::showParameterValue(float value)
{
    // A notification here would call buttonClicked and write the value back to the bus. The limit
    // itself is off: 0.6 shows off, 0.61 shows on.
    setToggleState(value > 0.6f, juce::dontSendNotification);
}

// ---- Small check box ------------------------------------------------------------------

VKTSmallLcdCheckBox::VKTSmallLcdCheckBox(MVGuiInterface* gui, int id, const juce::String& name)
    : juce::Button(name),
      BoundWidget(gui, *this, id),
      guiInterface(gui)
{
    bindToggle(*this, binding);
}

VKTSmallLcdCheckBox::~VKTSmallLcdCheckBox()
{
    unbindToggle(*this, binding);
}

void VKTSmallLcdCheckBox::buttonClicked(juce::Button*)
{
    sendToggle(*this, binding);
}

void VKTSmallLcdCheckBox::showParameterValue(float value)
{
    setToggleState(value > 0.6f, juce::dontSendNotification);
}

void VKTSmallLcdCheckBox::paintButton(juce::Graphics& g, bool over, bool down)
{
    VektariLookAndFeel& lf = lcd();
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    // Disabled comes first, then on or pressed, then off. The filled disc has no outline, so the
    // thicker hover ring appears only while the box is off.
    if (!isEnabled()) {
        g.setColour(lf.darkColour);
        g.fillEllipse(0.0f, 0.0f, w, h);
        g.setColour(lf.greyColour.withMultipliedAlpha(0.5f));
        g.drawEllipse(1.0f, 1.0f, w - 2.0f, h - 2.0f, 1.0f);
    } else if (getToggleState() || down) {
        g.setColour(lf.greyColour);
        g.fillEllipse(0.0f, 0.0f, w, h);
    } else {
        g.setColour(lf.darkColour);
        g.fillEllipse(0.0f, 0.0f, w, h);
        g.setColour(lf.greyColour);
        g.drawEllipse(1.0f, 1.0f, w - 2.0f, h - 2.0f, over ? 3.0f : 1.0f);
    }
}

// ---- Small button ---------------------------------------------------------------------

VKTSmallLcdButton::VKTSmallLcdButton(const juce::String& name)
    : juce::Button(name)
{
    setClickingTogglesState(true);
}

void VKTSmallLcdButton::paintButton(juce::Graphics& g, bool over, bool)
{
    // On wins over hover: a lit button stays at 0.8 under the mouse, while an unlit one goes from
    // 0.5 to 1.0.
    const float alpha = getToggleState() ? 0.8f : over ? 1.0f : 0.5f;
    g.setColour(juce::Colour(0xffff0000).withAlpha(alpha));
    g.drawText(getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

// ---- Combo box ------------------------------------------------------------------------

VKTLcdComboBox::VKTLcdComboBox(const juce::String& name, MVGuiInterface* gui, int id)
    : juce::ComboBox(name),
      BoundWidget(gui, *this, id),
      guiInterface(gui)
{
    const juce::Colour white = juce::Colours::white;
    const int whiteIds[]
        = {juce::Label::backgroundColourId, juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId};
    for (int colourId : whiteIds)
        setColour(colourId, white);
    // findColour takes the colour from the look-and-feel in force now, and setColour then fixes it
    // on the box, so a later change of look-and-feel leaves it alone. That is also why the
    // highlight colour below is set to what was just found.
    const juce::Colour text = findColour(juce::ComboBox::textColourId);
    setColour(juce::Label::textColourId, text);
    setColour(juce::TextEditor::textColourId, text);
    setColour(juce::TextEditor::highlightColourId, findColour(juce::TextEditor::highlightColourId));
}

VKTLcdComboBox::~VKTLcdComboBox()
{
    // bindToParameter attaches and adds the listener together, so one test covers undoing both.
    if (binding.isAttached()) {
        binding.detach();
        removeListener(this);
    }
}

void VKTLcdComboBox::bindToParameter(int count)
{
    // A second call changes nothing, so the count of the first successful binding stays.
    if (binding.isAttached() || guiInterface == nullptr || getParameterId() < 0)
        return;
    // With -1 the items must already be in the box. The iterator stays on the top level, so a
    // submenu's contents are not counted: a heading, "Saw", "Sine", a separator and "Noise" give
    // 3.
    if (count == -1) {
        count = 0;
        for (juce::PopupMenu::MenuItemIterator it(*getRootMenu()); it.next();) {
            const juce::PopupMenu::Item& item = it.getItem();
            if (!item.isSectionHeader && !item.isSeparator && item.text.isNotEmpty())
                ++count;
        }
    }
    // Without a position there is nothing to select or send (a count of 0
    // would divide by zero in both).
    if (count <= 0)
        return;
    // Must be set before selectFromValue, which decodes the value with it.
    itemCount = count;
    selectFromValue(guiInterface->getParameter(getParameterId()));
    binding.attach();
    addListener(this);
}

void VKTLcdComboBox::refreshFromParameter()
{
    if (isBoundToParameter())
        binding.showCurrentValue();
}

void VKTLcdComboBox::selectFromValue(float value)
{
    // Positions start at 0 and ids at 1, so the items need the ids 1 to itemCount in order:
    // position 2 selects id 3.
    setSelectedId(DiscreteValueEncoding{itemCount, false}.read(value) + 1, juce::dontSendNotification);
}

void VKTLcdComboBox::comboBoxChanged(juce::ComboBox*)
{
    // JUCE answers 0 when no item is selected, which has no position to write.
    const int selected = getSelectedId();
    if (!isBoundToParameter() || selected < 1)
        return;
    // An id past the count is written as the last position: with 4 items, id 2 gives 1 and id 6
    // gives min(3, 5) = 3.
    const int item = std::min(itemCount - 1, selected - 1);
    binding.setValue(DiscreteValueEncoding{itemCount, false}.write(item));
}

// ---- Text editor ----------------------------------------------------------------------

VKTLcdTextEditor::VKTLcdTextEditor()
    : juce::TextEditor(juce::String(), 0)
{
    VektariLookAndFeel& lf = lcd();
    const int ids[] = {juce::TextEditor::backgroundColourId, juce::TextEditor::textColourId,
                       juce::TextEditor::highlightColourId,  juce::TextEditor::highlightedTextColourId,
                       juce::TextEditor::outlineColourId,    juce::CaretComponent::caretColourId};
    // Copied onto the field itself, so it keeps the LCD colours inside a parent that uses another
    // look-and-feel.
    for (int colourId : ids)
        setColour(colourId, lf.findColour(colourId));
    // JUCE's setFont applies to text added later; applyFontToAllText covers what the field already
    // holds.
    setFont(lcdFont());
    applyFontToAllText(lcdFont());
}

void VKTLcdTextEditor::resized()
{
    juce::TextEditor::resized();
    if (isMultiLine())
        return;
    // The line's box (the font's height) centred in what the border leaves:
    // the indent above it is all the room left over, halved (the field then
    // does not scroll).
    const int room = getHeight() - getBorder().getTopAndBottom();
    const int line = static_cast<int>(std::ceil(getFont().getHeight()));
    setIndents(getLeftIndent(), std::max(0, (room - line) / 2));
}

void setTextShowingStart(juce::TextEditor& field, const juce::String& text, bool notify)
{
    field.setText(text, notify);
    // Has to follow setText, which places the caret itself. The field scrolls to keep its caret in
    // view, so position 0 brings the beginning back.
    field.setCaretPosition(0);
}

void setTextShowingEnd(juce::TextEditor& field, const juce::String& text, bool notify)
{
    field.setText(text, notify);
    // Puts the caret after the last character, so a text too long for the field shows its end.
    field.setCaretPosition(field.getTotalNumChars());
}

int fieldWidthShowing(const juce::TextEditor& field, const juce::String& text)
{
    // The framework scrolls a one-line field when its caret comes within 10
    // pixels of the right edge.
    constexpr int kCaretRoom = 10;
    // Rounded up so that no part of a pixel is lost: a text of 80.2 counts as 81, and with an
    // indent of 4 and borders of 2 the result is 81 + 4 + 10 + 2 = 97.
    const int textWidth = static_cast<int>(std::ceil(field.getFont().getStringWidthFloat(text)));
    return textWidth + field.getLeftIndent() + kCaretRoom + field.getBorder().getLeftAndRight();
}

void makeCancelOkButtons(juce::Component& parent, juce::Button::Listener* listener,
                         std::unique_ptr<VKTLcdTextButton>& cancel, std::unique_ptr<VKTLcdTextButton>& ok)
{
    // The caller's pointers own the buttons and the parent only shows them. A button that either
    // pointer held before is deleted by the assignment.
    cancel = std::make_unique<VKTLcdTextButton>("Cancel", 0);
    cancel->addListener(listener);
    parent.addAndMakeVisible(*cancel);
    ok = std::make_unique<VKTLcdTextButton>("OK", 0);
    ok->addListener(listener);
    parent.addAndMakeVisible(*ok);
}

} // namespace vk::gui
