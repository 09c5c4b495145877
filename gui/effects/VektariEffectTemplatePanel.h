#pragma once
// The frames of the effect pages of the "Effects" tab. Every page shows
// its slot's dry/wet knob, "Bypass" switch and output knob in two 80-pixel
// columns at its sides and lays its own widgets out between them (the
// margin, set by resized). A page listens to its slot's effect-type id and
// re-reads every widget (refreshControls) when the type becomes its own;
// the slot panel also refreshes a page whenever it shows it.
//
// VektariEffectTemplatePanel frames the program-effect pages (pre and post
// effect of the displayed layer): it also builds their modulatable
// controls (addControl: label, value knob 49 + 2k, modulation-source combo
// modBase + k, amount knob 50 + 2k) and places them (placeControl).
// VektariMultiEffectTemplatePanel frames the patch-effect pages.
//
// A page is built from slot-0 ids and binds each shifted to its slot
// (effectSlotId); ids it hears are folded back (foldEffectSlotId). Message
// thread only.
#include "gui/effects/EffectGraphMath.h"
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/MVPanel.h"
#include "gui/kit/ParameterAttachment.h"
#include "gui/kit/VKTLcdControls.h"
#include "gui/kit/VKTLcdKnobs.h"

#include <array>
#include <memory>

namespace vk::gui {

// A label in the pages' style: the given font height and justification,
// no border, deaf to the mouse.
std::unique_ptr<juce::Label> makeEffectLabel(const juce::String& componentName, const juce::String& text,
                                             int fontHeight, juce::Justification justification);

// What both frames share: the slot, the frame's widgets (dry/wet knob,
// "Bypass", output knob) and their layout, the margin, the type listener
// and the refresh the slot panel calls.
class VektariEffectPage : public MVPanel, public MVParameterListener {
public:
    static constexpr int kSideMargin = 80;

    // Re-reads every widget of the page from the bus, without notification.
    virtual void refreshControls() = 0;

    // The index of the slot's type for which the page is shown.
    int getMargin() const { return margin; }

    // Refreshes the page when the slot's type value (folded) selects the
    // page's own type; a negative value is read back first.
    void parameterChanged(int id, float value) override;
    // Places the frame's widgets in the side columns and sets the margin.
    void resized() override;

    VKTLcdKnob& dryWetKnob() { return *dryWet; }
    VKTLcdKnob& outputKnob() { return *output; }
    VKTLcdButton& bypassButton() { return *bypass; }

    // Sets a knob to its id's current value without notification.
    void refreshKnob(MVSliderControl& knob);
    // Rebinds a knob to `id` and shows that id's value at once.
    void rebindKnob(MVSliderControl& knob, int id);

protected:
    // typeId: the slot-0 type id (249 or 979), typeCount its number of
    // types; the frame's three ids already shifted to the slot.
    VektariEffectPage(MVGuiInterface* gui, int slot, int typeId, int typeCount, int ownType, int dryWetId, int bypassId,
                      int outputId);

    // Re-reads the frame's knobs and switch.
    void refreshFrame();

    MVGuiInterface* guiInterface;
    int slot;
    int typeId;
    int typeCount;
    int ownType;
    int margin = 0;

private:
    std::unique_ptr<juce::Label> dryWetLabel;
    std::unique_ptr<VKTLcdKnob> dryWet;
    std::unique_ptr<VKTLcdButton> bypass;
    std::unique_ptr<juce::Label> outputLabel;
    std::unique_ptr<VKTLcdKnob> output;
    ParameterAttachment typeBinding; // the type id shifted to the slot
};

class VektariEffectTemplatePanel : public VektariEffectPage {
public:
    static constexpr int kMaxControls = 10;

    struct Control {
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<VKTLcdKnob> value;
        std::unique_ptr<VKTLcdComboBox> combo;
        std::unique_ptr<VKTLcdKnob> amount;
    };

    // bypassId and modBase are slot-0 ids; ownType is the page's type index.
    VektariEffectTemplatePanel(MVGuiInterface* gui, int slot, int bypassId, int modBase, int ownType);
    ~VektariEffectTemplatePanel() override;

    // Adds the next control k and returns k; all ten records in use: -1.
    int addControl(MVGuiInterface* gui, const juce::String& name);
    // Lays control k out (placeEffectControl).
    void placeControl(int k, int x, int y, bool comboFirst, int width, int labelOffset);

    // The controls added, then the frame's knobs and switch.
    void refreshControls() override;

    int getControlCount() const { return controlCount; }
    const Control& control(int k) const { return controls[static_cast<size_t>(k)]; }

private:
    std::array<Control, kMaxControls> controls;
    int controlCount = 0;
    int modBase;
};

class VektariMultiEffectTemplatePanel : public VektariEffectPage {
public:
    // The three ids already shifted to the slot.
    VektariMultiEffectTemplatePanel(MVGuiInterface* gui, int slot, int dryWetId, int bypassId, int outputId,
                                    int ownType);
    ~VektariMultiEffectTemplatePanel() override;

    // The frame's knobs and switch.
    void refreshControls() override;
};

// Bounds from the drawing arithmetic.
inline juce::Rectangle<int> toRectangle(const PixelBox& b)
{
    return {b.x, b.y, b.width, b.height};
}

} // namespace vk::gui
