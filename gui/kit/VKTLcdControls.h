#pragma once
// The self-drawn controls of the LCD display area, the toolbar and the
// dialogs, in the look-and-feel's four colours and the LCD font: the text
// button and the small button (unbound building blocks), the LCD button and
// the small check box (two-state, bound to one bus id), the combo box bound
// to one id by the shared discrete encoding, and the LCD text editor. The
// LCD knob and the numerical switch, which are kit knobs, are in
// VKTLcdKnobs.h. Message thread only.
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/ParameterAttachment.h"

#include <memory>

namespace vk::gui {

// The colours of an LCD key (the text buttons' and the tool keys'): dark
// fill and grey outline; grey fill and dark outline while pressed or on; a
// disabled key keeps the dark fill, its outline grey at the given alpha.
struct LcdKeyColours {
    juce::Colour fill;
    juce::Colour outline;
};
LcdKeyColours lcdKeyColours(const juce::Button& button, bool down, float disabledOutlineAlpha);

// A push button drawn as an LCD key: the LCD font for style 0, a
// one-pixel-smaller font for any other style.
class VKTLcdTextButton : public juce::Button {
public:
    VKTLcdTextButton(const juce::String& name, int style);

    int getStyle() const { return style; }

protected:
    void paintButton(juce::Graphics& g, bool over, bool down) override;

    int style;
};

// A dialog's "Cancel" and "OK" keys (style 0), both heard by the listener and
// shown in the parent in that order; the parent places them.
void makeCancelOkButtons(juce::Component& parent, juce::Button::Listener* listener,
                         std::unique_ptr<VKTLcdTextButton>& cancel, std::unique_ptr<VKTLcdTextButton>& ok);

// A toggling LCD key bound to one id: a click sends 1.0 (on) or 0.0 (off)
// without a gesture. It starts on from 0.5 and later follows values above
// 0.6 (what it writes itself reads the same either way); a negative value
// from the bus ("read it back") makes it read its id again. A negative id
// leaves it unbound: it sends and follows nothing.
class VKTLcdButton : public VKTLcdTextButton, public juce::Button::Listener, public ParameterView, public BoundWidget {
public:
    VKTLcdButton(MVGuiInterface* gui, int id, const juce::String& name, int style);
    ~VKTLcdButton() override;

    // Reads the bound id's value again, without notification.
    virtual void refreshFromParameter();

    void buttonClicked(juce::Button* button) override;
    // On above 0.6, without notification.
    void showParameterValue(float value) override;

protected:
    MVGuiInterface* guiInterface;
};

// A round two-state check bound like VKTLcdButton, except that a negative
// value turns it off (it does not read back).
class VKTSmallLcdCheckBox : public juce::Button,
                            public juce::Button::Listener,
                            public ParameterView,
                            public BoundWidget {
public:
    VKTSmallLcdCheckBox(MVGuiInterface* gui, int id, const juce::String& name);
    ~VKTSmallLcdCheckBox() override;

    void buttonClicked(juce::Button* button) override;
    void showParameterValue(float value) override;
    bool readsBack() const override { return false; }

protected:
    void paintButton(juce::Graphics& g, bool over, bool down) override;

    MVGuiInterface* guiInterface;
};

// An unbound toggle drawn as red text only.
class VKTSmallLcdButton : public juce::Button {
public:
    explicit VKTSmallLcdButton(const juce::String& name);

protected:
    void paintButton(juce::Graphics& g, bool over, bool down) override;
};

// A combo box whose items carry the ids 1, 2, 3, ... in list order, bound
// to one id once its items are in (bindToParameter): item i is written as
// (i + 0.5) / count and a value v selects item int(count v) (clamped).
// Until it is bound it neither sends nor follows anything; a box with no
// counted item stays unbound. A negative value from the bus ("read it
// back") makes it read its id again.
class VKTLcdComboBox : public juce::ComboBox,
                       public ParameterView,
                       public juce::ComboBox::Listener,
                       public BoundWidget {
public:
    VKTLcdComboBox(const juce::String& name, MVGuiInterface* gui, int id);
    ~VKTLcdComboBox() override;

    // itemCount -1 counts the items itself: those that are neither a section
    // heading nor a separator and have a text.
    void bindToParameter(int itemCount);
    // Selects from the bound id's value, without notification.
    virtual void refreshFromParameter();

    bool isBoundToParameter() const { return binding.isAttached(); }
    int getItemCount() const { return itemCount; }

    void showParameterValue(float value) override { selectFromValue(value); }
    void comboBoxChanged(juce::ComboBox* box) override;

protected:
    void selectFromValue(float value);

    MVGuiInterface* guiInterface;
    int itemCount = 0;
};

// A text editor in the LCD font with the look-and-feel's text-editor colours
// and grey rounded outline. On one line its text stands whole inside its
// border, descenders included: the framework's indent above the line, and
// its centring of a line in a field about the font's height, would put the
// line's foot below the field's border.
class VKTLcdTextEditor : public juce::TextEditor {
public:
    VKTLcdTextEditor();

    void resized() override;
};

// Sets a name field's text with its caret at the start, so that a name
// longer than the field shows its beginning (the framework leaves the caret
// at the end, which scrolls the field to the name's tail).
void setTextShowingStart(juce::TextEditor& field, const juce::String& text, bool notify);
// Sets a suggested name with the field's caret at its end, so that a name
// longer than the field shows its tail, where the suffix that made it unique
// stands; the field scrolls there again whenever it is laid out.
void setTextShowingEnd(juce::TextEditor& field, const juce::String& text, bool notify);
// The width at which a one-line field shows `text` whole in its font: the
// text, the field's indent and border, and the room the field keeps right
// of its caret, so that a caret put at the text's end scrolls nothing.
int fieldWidthShowing(const juce::TextEditor& field, const juce::String& text);

} // namespace vk::gui
