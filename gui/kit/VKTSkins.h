#pragma once
// The product's front-panel skins: kit controls with their own artwork and
// size (the images and sizes come from the front panel's table,
// gui/layout/FrontPanelLayout.h). A skin adds no behaviour of its own except
// the four-position knob's picture, which snaps to one of four frames while
// its value stays continuous, and the bend wheel's spring-back to the
// centre. Each sets its size and keeps its position; the front panel gives
// the id where the skin does not fix one (-1 leaves an LED button unbound,
// for a radio group to speak for it).
#include "gui/kit/MVButtons.h"
#include "gui/kit/MVKnob.h"
#include "gui/kit/MVSlider.h"
#include "gui/kit/MVSwitch.h"

#include "gui/layout/FrontPanelLayout.h"

#include <memory>

namespace vk::gui {

// Knobs: a 64-frame strip, frame int(63 v).
class VKTLeftKnob : public MVBKnob {
public:
    VKTLeftKnob(MVGuiInterface* gui, int id);
};

class VKTMiddleKnob : public MVBKnob {
public:
    VKTMiddleKnob(MVGuiInterface* gui, int id);
};

class VKTFlatKnob : public MVBKnob {
public:
    VKTFlatKnob(MVGuiInterface* gui, int id);
};

// The bend wheel (kParamPitchWheel): springs back to 0.5 after a release.
class VKTWheelKnob : public MVBKnob {
public:
    explicit VKTWheelKnob(MVGuiInterface* gui);
};

// Shows frame 24, 30, 37 or 43 of its strip for the positions
// int(4 v) = 0..3 (clamped).
class VKT4PosKnob : public MVBKnob {
public:
    static constexpr int kFrames[4] = {24, 30, 37, 43};
    int frameForValue(double value) const override;

protected:
    // The subclass gives the strip (64 frames) and takes its size.
    VKT4PosKnob(MVGuiInterface* gui, int id, const juce::Image& strip);
};

// The LFO wave shape (kParamLfoWave).
class VKTLeft4PosKnob : public VKT4PosKnob {
public:
    explicit VKTLeft4PosKnob(MVGuiInterface* gui);
};

class VKTMiddle4PosKnob : public VKT4PosKnob {
public:
    VKTMiddle4PosKnob(MVGuiInterface* gui, int id);
};

// Sliders: one thumb image moved along a 25 x 50 component, drawn at its own
// width from x 0 (wider thumbs are cut to the component).
class VKTLeftSlider : public MVBSlider {
public:
    VKTLeftSlider(MVGuiInterface* gui, int id);
};

class VKTMiddleSlider : public MVBSlider {
public:
    VKTMiddleSlider(MVGuiInterface* gui, int id);
};

class VKTRightSlider : public MVBSlider {
public:
    VKTRightSlider(MVGuiInterface* gui, int id);
};

// LED buttons: off, off pressed, on, on pressed.
class VKTBlueLedButton : public MVSwitchButton {
public:
    VKTBlueLedButton(MVGuiInterface* gui, int id);
};

class VKTGreen2LedButton : public MVSwitchButton {
public:
    VKTGreen2LedButton(MVGuiInterface* gui, int id);
};

class VKTOrangeLedButton : public MVSwitchButton {
public:
    VKTOrangeLedButton(MVGuiInterface* gui, int id);
};

// The reference tone (GuiParamReferenceTone).
class VKTRedLedButton : public MVSwitchButton {
public:
    explicit VKTRedLedButton(MVGuiInterface* gui);
};

class VKTWhiteLedButton : public MVSwitchButton {
public:
    VKTWhiteLedButton(MVGuiInterface* gui, int id);
};

class VKTYellowLedButton : public MVSwitchButton {
public:
    VKTYellowLedButton(MVGuiInterface* gui, int id);
};

// The LFO trigger (kParamLfoTriggerButton): a push button, off and on.
class VKTLfoButton : public MVPushButton {
public:
    explicit VKTLfoButton(MVGuiInterface* gui);
};

// Levers: the top frame the highest position. The two-position ones are
// inverted: up writes 0.25, down 0.75.
class VKTLeftSwitch2Pos : public MVBSwitch {
public:
    VKTLeftSwitch2Pos(MVGuiInterface* gui, int id);
};

class VKTRightSwitch2Pos : public MVBSwitch {
public:
    VKTRightSwitch2Pos(MVGuiInterface* gui, int id);
};

class VKTSwitch3Pos : public MVBSwitch {
public:
    VKTSwitch3Pos(MVGuiInterface* gui, int id);
};

// The skin `skin` bound to `id` (a skin with a fixed id takes its own and
// ignores `id`), at (0, 0) in its own size; the LFO LED is the indicator
// of the same name (VKTIndicators.h).
std::unique_ptr<juce::Component> createSkin(Skin skin, MVGuiInterface* gui, int id);

} // namespace vk::gui
