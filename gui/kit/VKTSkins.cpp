#include "gui/kit/VKTSkins.h"

#include "gui/kit/VKTIndicators.h"

#include "gui/images/ArtworkImages.h"
#include "plugin/parameters/ParameterIds.h"

#include <algorithm>

namespace vk::gui {

namespace {

// A skin's image `index`, through the image cache (the PNG compiled in).
juce::Image art(Skin skin, int index)
{
    return artwork::getImage(skinArt(skin).images[index]);
}

// Takes the skin's component size, keeping the position.
void takeSize(juce::Component& c, Skin skin)
{
    const SkinArt& skinImages = skinArt(skin);
    c.setSize(skinImages.width, skinImages.height);
}

} // namespace

// ---- Knobs ----------------------------------------------------------------------------

VKTLeftKnob::VKTLeftKnob(MVGuiInterface* gui, int id)
    : MVBKnob(gui, id, art(Skin::LeftKnob, 0))
{
    takeSize(*this, Skin::LeftKnob);
}

VKTMiddleKnob::VKTMiddleKnob(MVGuiInterface* gui, int id)
    : MVBKnob(gui, id, art(Skin::MiddleKnob, 0))
{
    takeSize(*this, Skin::MiddleKnob);
}

VKTFlatKnob::VKTFlatKnob(MVGuiInterface* gui, int id)
    : MVBKnob(gui, id, art(Skin::FlatKnob, 0))
{
    takeSize(*this, Skin::FlatKnob);
}

VKTWheelKnob::VKTWheelKnob(MVGuiInterface* gui)
    : MVBKnob(gui, plugin::kParamPitchWheel, art(Skin::WheelKnob, 0))
{
    takeSize(*this, Skin::WheelKnob);
    returnsToCentre = true;
}

VKT4PosKnob::VKT4PosKnob(MVGuiInterface* gui, int id, const juce::Image& strip)
    : MVBKnob(gui, id, strip)
{}

int VKT4PosKnob::frameForValue(double value) const
{
    return kFrames[std::clamp(static_cast<int>(4.0 * value), 0, 3)];
}

VKTLeft4PosKnob::VKTLeft4PosKnob(MVGuiInterface* gui)
    : VKT4PosKnob(gui, plugin::kParamLfoWave, art(Skin::Left4PosKnob, 0))
{
    takeSize(*this, Skin::Left4PosKnob);
}

VKTMiddle4PosKnob::VKTMiddle4PosKnob(MVGuiInterface* gui, int id)
    : VKT4PosKnob(gui, id, art(Skin::Middle4PosKnob, 0))
{
    takeSize(*this, Skin::Middle4PosKnob);
}

// ---- Sliders --------------------------------------------------------------------------

VKTLeftSlider::VKTLeftSlider(MVGuiInterface* gui, int id)
    : MVBSlider(gui, id, art(Skin::LeftSlider, 0))
{
    takeSize(*this, Skin::LeftSlider);
}

VKTMiddleSlider::VKTMiddleSlider(MVGuiInterface* gui, int id)
    : MVBSlider(gui, id, art(Skin::MiddleSlider, 0))
{
    takeSize(*this, Skin::MiddleSlider);
}

VKTRightSlider::VKTRightSlider(MVGuiInterface* gui, int id)
    : MVBSlider(gui, id, art(Skin::RightSlider, 0))
{
    takeSize(*this, Skin::RightSlider);
}

// ---- LED buttons ----------------------------------------------------------------------

VKTBlueLedButton::VKTBlueLedButton(MVGuiInterface* gui, int id)
    : MVSwitchButton(gui, id, art(Skin::BlueLed, 0), art(Skin::BlueLed, 1), art(Skin::BlueLed, 2),
                     art(Skin::BlueLed, 3))
{
    takeSize(*this, Skin::BlueLed);
}

VKTGreen2LedButton::VKTGreen2LedButton(MVGuiInterface* gui, int id)
    : MVSwitchButton(gui, id, art(Skin::Green2Led, 0), art(Skin::Green2Led, 1), art(Skin::Green2Led, 2),
                     art(Skin::Green2Led, 3))
{
    takeSize(*this, Skin::Green2Led);
}

VKTOrangeLedButton::VKTOrangeLedButton(MVGuiInterface* gui, int id)
    : MVSwitchButton(gui, id, art(Skin::OrangeLed, 0), art(Skin::OrangeLed, 1), art(Skin::OrangeLed, 2),
                     art(Skin::OrangeLed, 3))
{
    takeSize(*this, Skin::OrangeLed);
}

VKTRedLedButton::VKTRedLedButton(MVGuiInterface* gui)
    : MVSwitchButton(gui, plugin::GuiParamReferenceTone, art(Skin::RedLed, 0), art(Skin::RedLed, 1),
                     art(Skin::RedLed, 2), art(Skin::RedLed, 3))
{
    takeSize(*this, Skin::RedLed);
}

VKTWhiteLedButton::VKTWhiteLedButton(MVGuiInterface* gui, int id)
    : MVSwitchButton(gui, id, art(Skin::WhiteLed, 0), art(Skin::WhiteLed, 1), art(Skin::WhiteLed, 2),
                     art(Skin::WhiteLed, 3))
{
    takeSize(*this, Skin::WhiteLed);
}

VKTYellowLedButton::VKTYellowLedButton(MVGuiInterface* gui, int id)
    : MVSwitchButton(gui, id, art(Skin::YellowLed, 0), art(Skin::YellowLed, 1), art(Skin::YellowLed, 2),
                     art(Skin::YellowLed, 3))
{
    takeSize(*this, Skin::YellowLed);
}

VKTLfoButton::VKTLfoButton(MVGuiInterface* gui)
    : MVPushButton(gui, plugin::kParamLfoTriggerButton, art(Skin::LfoButton, 0), art(Skin::LfoButton, 1))
{
    takeSize(*this, Skin::LfoButton);
}

// ---- Levers ---------------------------------------------------------------------------

VKTLeftSwitch2Pos::VKTLeftSwitch2Pos(MVGuiInterface* gui, int id)
    : MVBSwitch(gui, id, 2, art(Skin::LeftSwitch2Pos, 0), true)
{
    takeSize(*this, Skin::LeftSwitch2Pos);
}

VKTRightSwitch2Pos::VKTRightSwitch2Pos(MVGuiInterface* gui, int id)
    : MVBSwitch(gui, id, 2, art(Skin::RightSwitch2Pos, 0), true)
{
    takeSize(*this, Skin::RightSwitch2Pos);
}

VKTSwitch3Pos::VKTSwitch3Pos(MVGuiInterface* gui, int id)
    : MVBSwitch(gui, id, 3, art(Skin::Switch3Pos, 0), false)
{
    takeSize(*this, Skin::Switch3Pos);
}

// ---- By the table's name --------------------------------------------------------------

std::unique_ptr<juce::Component> createSkin(Skin skin, MVGuiInterface* gui, int id)
{
    switch (skin) {
    case Skin::LeftKnob:
        return std::make_unique<VKTLeftKnob>(gui, id);
    case Skin::MiddleKnob:
        return std::make_unique<VKTMiddleKnob>(gui, id);
    case Skin::FlatKnob:
        return std::make_unique<VKTFlatKnob>(gui, id);
    case Skin::WheelKnob:
        return std::make_unique<VKTWheelKnob>(gui);
    case Skin::Left4PosKnob:
        return std::make_unique<VKTLeft4PosKnob>(gui);
    case Skin::Middle4PosKnob:
        return std::make_unique<VKTMiddle4PosKnob>(gui, id);
    case Skin::LeftSlider:
        return std::make_unique<VKTLeftSlider>(gui, id);
    case Skin::MiddleSlider:
        return std::make_unique<VKTMiddleSlider>(gui, id);
    case Skin::RightSlider:
        return std::make_unique<VKTRightSlider>(gui, id);
    case Skin::LeftSwitch2Pos:
        return std::make_unique<VKTLeftSwitch2Pos>(gui, id);
    case Skin::RightSwitch2Pos:
        return std::make_unique<VKTRightSwitch2Pos>(gui, id);
    case Skin::Switch3Pos:
        return std::make_unique<VKTSwitch3Pos>(gui, id);
    case Skin::BlueLed:
        return std::make_unique<VKTBlueLedButton>(gui, id);
    case Skin::Green2Led:
        return std::make_unique<VKTGreen2LedButton>(gui, id);
    case Skin::OrangeLed:
        return std::make_unique<VKTOrangeLedButton>(gui, id);
    case Skin::RedLed:
        return std::make_unique<VKTRedLedButton>(gui);
    case Skin::WhiteLed:
        return std::make_unique<VKTWhiteLedButton>(gui, id);
    case Skin::YellowLed:
        return std::make_unique<VKTYellowLedButton>(gui, id);
    case Skin::LfoButton:
        return std::make_unique<VKTLfoButton>(gui);
    case Skin::LfoLed:
        return std::make_unique<VKTLfoLed>(gui, id);
    }
    return nullptr;
}

} // namespace vk::gui
