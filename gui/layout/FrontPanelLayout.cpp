/*
 * Holds the front panel's placement data as compile-time tables and expands them into two lists:
 * the keys of the keyboard and the children of the panel. A child takes its position from its
 * table row or fixed bounds, and a skinned child takes its size from its skin, looked up by enum
 * value. List order is stacking order, since later entries lie on top. The table accessors return
 * views of static data, while the two expanded lists are built at the first request and kept. Some
 * rows are picked by index or row number, so the order of the tables matters.
 */
#include "gui/layout/FrontPanelLayout.h"

#include "plugin/parameters/ParameterIds.h"

#include <array>
#include <vector>

namespace vk::gui {

namespace {

using namespace vk::plugin;

constexpr auto kAbove = CaptionSide::Above;
constexpr auto kBelow = CaptionSide::Below;

// clang-format off
constexpr std::array kSkinArts{
    SkinArt{Skin::LeftKnob, "VKTLeftKnob", SkinKind::Knob, 48, 37, 1, {"knobLeft.png"}, 64},
    SkinArt{Skin::MiddleKnob, "VKTMiddleKnob", SkinKind::Knob, 48, 37, 1, {"knobMiddle.png"}, 64},
    SkinArt{Skin::FlatKnob, "VKTFlatKnob", SkinKind::Knob, 59, 51, 1, {"knobFlat.png"}, 64},
    SkinArt{Skin::WheelKnob, "VKTWheelKnob", SkinKind::Knob, 72, 33, 1, {"knobWheel.png"}, 64},
    SkinArt{Skin::Left4PosKnob, "VKTLeft4PosKnob", SkinKind::FourPosKnob, 48, 37, 1, {"knobLeft.png"}, 64},
    SkinArt{Skin::Middle4PosKnob, "VKTMiddle4PosKnob", SkinKind::FourPosKnob, 48, 37, 1, {"knobMiddle.png"}, 64},
    SkinArt{Skin::LeftSlider, "VKTLeftSlider", SkinKind::Slider, 25, 50, 1, {"thumbLeft.png"}, 1},
    SkinArt{Skin::MiddleSlider, "VKTMiddleSlider", SkinKind::Slider, 25, 50, 1, {"thumbMiddle.png"}, 1},
    SkinArt{Skin::RightSlider, "VKTRightSlider", SkinKind::Slider, 25, 50, 1, {"thumbRight.png"}, 1},
    SkinArt{Skin::LeftSwitch2Pos, "VKTLeftSwitch2Pos", SkinKind::Lever, 18, 31, 1, {"leverLeft2.png"}, 2},
    SkinArt{Skin::RightSwitch2Pos, "VKTRightSwitch2Pos", SkinKind::Lever, 21, 32, 1, {"leverRight2.png"}, 2},
    SkinArt{Skin::Switch3Pos, "VKTSwitch3Pos", SkinKind::Lever, 18, 31, 1, {"lever3.png"}, 3},
    SkinArt{Skin::BlueLed, "VKTBlueLedButton", SkinKind::LedButton, 16, 26, 4,
            {"ledBlueOff.png", "ledBlueOffPressed.png", "ledBlueOn.png", "ledBlueOnPressed.png"}, 1},
    SkinArt{Skin::Green2Led, "VKTGreen2LedButton", SkinKind::LedButton, 16, 26, 4,
            {"ledGreenOff.png", "ledGreenOffPressed.png", "ledGreenOn.png", "ledGreenOnPressed.png"}, 1},
    SkinArt{Skin::OrangeLed, "VKTOrangeLedButton", SkinKind::LedButton, 16, 26, 4,
            {"ledOrangeOff.png", "ledOrangeOffPressed.png", "ledOrangeOn.png", "ledOrangeOnPressed.png"}, 1},
    SkinArt{Skin::RedLed, "VKTRedLedButton", SkinKind::LedButton, 16, 26, 4,
            {"ledRedOff.png", "ledRedOffPressed.png", "ledRedOn.png", "ledRedOnPressed.png"}, 1},
    SkinArt{Skin::WhiteLed, "VKTWhiteLedButton", SkinKind::LedButton, 16, 26, 4,
            {"ledWhiteOff.png", "ledWhiteOffPressed.png", "ledWhiteOn.png", "ledWhiteOnPressed.png"}, 1},
    SkinArt{Skin::YellowLed, "VKTYellowLedButton", SkinKind::LedButton, 16, 26, 4,
            {"ledYellowOff.png", "ledYellowOffPressed.png", "ledYellowOn.png", "ledYellowOnPressed.png"}, 1},
    SkinArt{Skin::LfoButton, "VKTLfoButton", SkinKind::PushButton, 36, 18, 2, {"lfoButtonOff.png", "lfoButtonOn.png"},
            1},
    SkinArt{Skin::LfoLed, "VKTLfoLed", SkinKind::LfoLed, 12, 13, 2, {"lfoLedFrame.png", "lfoLedLit.png"}, 1},
};
// clang-format on

// One row per control and per group.
// clang-format off
constexpr std::array kControls{
    ControlPlacement{1, Skin::LeftKnob, kParamVolume, 4, 108, "Volume", {"VOLUME", kAbove}},
    ControlPlacement{2, Skin::LeftKnob, kParamBalance, 42, 108, "Balance", {"BALANCE", kAbove}},
    ControlPlacement{3, Skin::LeftKnob, kParamMasterTune, 4, 193, "Master Tune", {"TUNE", kAbove}},
    ControlPlacement{4, Skin::LeftKnob, kParamDetune, 42, 193, "Detune", {"DETUNE", kAbove}},
    ControlPlacement{5, Skin::LeftSlider, kParamLfoRate, 130, 103, "LFO Rate", {"RATE", kAbove}},
    ControlPlacement{6, Skin::LeftSlider, kParamLfoDelay, 146, 103, "LFO Delay", {"DELAY", kAbove}},
    ControlPlacement{7, Skin::Left4PosKnob, kParamLfoWave, 163, 108, "LFO Wave Shape", {"WAVE", kAbove}},
    ControlPlacement{8, Skin::OrangeLed, kParamLfoSync, 80, 198, "LFO Sync", {"SYNC", kBelow}},
    ControlPlacement{9, Skin::LfoLed, GuiParamLfoLedLower, 127, 55, "", {"L", kBelow}},
    ControlPlacement{10, Skin::LfoLed, GuiParamLfoLedUpper, 135, 55, "", {"U", kBelow}},
    ControlPlacement{11, Skin::LeftSlider, kParamOscLfoMod, 206, 103, "VCO LFO Mod", {"LFO", kAbove}},
    ControlPlacement{12, Skin::LeftSlider, kParamOscEnvMod, 222, 103, "VCO Env1 Mod", {"ENV 1", kAbove}},
    ControlPlacement{13, Skin::Switch3Pos, kParamOscModSelect, 246, 114, "VCO Mod Select", {"DEST", kAbove}},
    ControlPlacement{14, Skin::LeftSlider, kParamOscPwmAmount, 265, 103, "PW", {"PW", kAbove}},
    ControlPlacement{15, Skin::Switch3Pos, kParamOscPwmMode, 289, 114, "VCO PW Mode", {"PW MOD", kAbove}},
    ControlPlacement{16, Skin::LeftSlider, kParamOscCrossMod, 308, 103, "Oscillator cross-modulation",
                     {"X-MOD", kAbove}},
    ControlPlacement{17, Skin::Middle4PosKnob, kParamOsc1Range, 327, 108, "Osc 1 Coarse", {"RANGE", kAbove}},
    ControlPlacement{18, Skin::Middle4PosKnob, kParamOsc1Wave, 365, 108, "Oscillator 1 Wave Shape", {"WAVE", kAbove}},
    ControlPlacement{19, Skin::LeftSwitch2Pos, kParamOsc2Sync, 408, 115, "Oscillator 2 sync", {"SYNC", kAbove}},
    ControlPlacement{20, Skin::LeftSwitch2Pos, kParamOsc2LowFreq, 428, 115, "Oscillator 2 Low Freq", {"LOW", kAbove}},
    ControlPlacement{21, Skin::MiddleKnob, kParamOsc2Range, 442, 108, "Oscillator 2 coarse", {"COARSE", kAbove}},
    ControlPlacement{22, Skin::MiddleKnob, kParamOsc2FineTune, 480, 108, "Oscillator 2 fine tune", {"FINE", kAbove}},
    ControlPlacement{23, Skin::Middle4PosKnob, kParamOsc2Wave, 519, 108, "Oscillator 2 Wave Shape", {"WAVE", kAbove}},
    ControlPlacement{24, Skin::MiddleKnob, kParamOscMix, 558, 108, "Oscillator Mixer", {"MIX", kAbove}},
    ControlPlacement{25, Skin::MiddleSlider, kParamHpfCutoff, 600, 103, "HPF cutoff", {"CUTOFF", kAbove}},
    ControlPlacement{26, Skin::MiddleSlider, kParamLpfCutoff, 629, 103, "Cutoff", {"CUTOFF", kAbove}},
    ControlPlacement{27, Skin::MiddleSlider, kParamLpfResonance, 645, 103, "Resonance", {"RES", kAbove}},
    ControlPlacement{28, Skin::RightSwitch2Pos, kParamLpfSlope, 666, 110, "Filter slope", {"SLOPE", kAbove}},
    ControlPlacement{29, Skin::MiddleSlider, kParamLpfEnvAmount, 683, 103, "Filter envelope modulation amount",
                     {"ENV", kAbove}},
    ControlPlacement{30, Skin::RightSwitch2Pos, kParamLpfEnvSource, 705, 110, "Filter envelope modulation source",
                     {"SRC", kAbove}},
    ControlPlacement{31, Skin::MiddleSlider, kParamLpfLfoAmount, 722, 103, "Filter LFO modulation amount",
                     {"LFO", kAbove}},
    ControlPlacement{32, Skin::MiddleSlider, kParamLpfKeyFollow, 737, 103, "Filter Keyboard Follow Amount",
                     {"KBD", kAbove}},
    ControlPlacement{33, Skin::MiddleSlider, kParamVcaEnvAmount, 763, 103, "VCA envelope 2 modulation amount",
                     {"ENV 2", kAbove}},
    ControlPlacement{34, Skin::MiddleSlider, kParamVcaLfoAmount, 779, 103, "VCA LFO modulation amount",
                     {"LFO", kAbove}},
    ControlPlacement{35, Skin::RightSlider, kParamEnv1Attack, 810, 103, "Env 1 Attack", {"A", kAbove}},
    ControlPlacement{36, Skin::RightSlider, kParamEnv1Decay, 826, 103, "Env 1 Decay", {"D", kAbove}},
    ControlPlacement{37, Skin::RightSlider, kParamEnv1Sustain, 842, 103, "Env 1 Sustain", {"S", kAbove}},
    ControlPlacement{38, Skin::RightSlider, kParamEnv1Release, 857, 103, "Env 1 Release", {"R", kAbove}},
    ControlPlacement{39, Skin::RightSwitch2Pos, kParamEnv1KeyFollow, 879, 110, "Envelope 1 keyboard follow",
                     {"KBD", kAbove}},
    ControlPlacement{40, Skin::RightSwitch2Pos, kParamEnv1Polarity, 897, 110, "Envelope 1 polarity", {"INV", kAbove}},
    ControlPlacement{41, Skin::RightSlider, kParamEnv2Attack, 915, 103, "Env 2 Attack", {"A", kAbove}},
    ControlPlacement{42, Skin::RightSlider, kParamEnv2Decay, 931, 103, "Env 2 Decay", {"D", kAbove}},
    ControlPlacement{43, Skin::RightSlider, kParamEnv2Sustain, 947, 103, "Env 2 Sustain", {"S", kAbove}},
    ControlPlacement{44, Skin::RightSlider, kParamEnv2Release, 963, 103, "Env 2 Release", {"R", kAbove}},
    ControlPlacement{45, Skin::RightSwitch2Pos, kParamEnv2KeyFollow, 984, 110, "Envelope 2 keyboard follow",
                     {"KBD", kAbove}},
    ControlPlacement{46, Skin::LeftSlider, kParamArpRate, 83, 103, "ArpRate", {"RATE", kAbove}},
    ControlPlacement{47, Skin::LeftSwitch2Pos, kParamArpSync, 108, 115, "ArpSync", {"SYNC", kAbove}},
    ControlPlacement{48, Skin::Green2Led, kParamLowerHold, 326, 198, "Hold", {"L", kBelow}},
    ControlPlacement{49, Skin::Green2Led, kParamUpperHold, 344, 198, "Hold", {"U", kBelow}},
    ControlPlacement{50, Skin::RedLed, GuiParamReferenceTone, 953, 198, "", {"A 440", kBelow}},
    ControlPlacement{51, Skin::Green2Led, GuiParamAboutVisible, 980, 198, "", {"ABOUT", kBelow}},
    ControlPlacement{52, Skin::FlatKnob, kParamLfoRiseTime, 83, 282, "LFO Rise Time", {"RISE", kAbove}},
    ControlPlacement{53, Skin::FlatKnob, kParamPortamento, 123, 282, "Portamento", {"TIME", kAbove}},
    ControlPlacement{54, Skin::LeftSwitch2Pos, kParamVco1BendSwitch, 14, 292, "VCO1BendSw", {"VCO1", kAbove}},
    ControlPlacement{55, Skin::LeftSwitch2Pos, kParamVco2BendSwitch, 28, 292, "VCO2BendSw", {"VCO2", kAbove}},
    ControlPlacement{56, Skin::LeftSwitch2Pos, kParamVcfBendSwitch, 42, 292, "VCFBendSw", {"VCF", kAbove}},
    ControlPlacement{57, Skin::LeftSwitch2Pos, kParamVcoLfoSwitch, 61, 292, "VCOLFOSw", {"VCO", kAbove}},
    ControlPlacement{58, Skin::LeftSwitch2Pos, kParamVcfLfoSwitch, 80, 292, "VCFLFOSw", {"VCF", kAbove}},
    ControlPlacement{59, Skin::LeftSlider, kParamVcoBendAmount, 19, 333, "VCOBendAmt", {"VCO", kBelow}},
    ControlPlacement{60, Skin::LeftSlider, kParamVcfBendAmount, 38, 333, "VCFBendAmt", {"VCF", kBelow}},
    ControlPlacement{61, Skin::LeftSlider, kParamVcoLfoAmount, 58, 333, "VCOLFOAmt", {"VCO", kBelow}},
    ControlPlacement{62, Skin::LeftSlider, kParamVcfLfoAmount, 77, 333, "VCFLFOAmt", {"VCF", kBelow}},
    ControlPlacement{63, Skin::Switch3Pos, kParamPortamentoSwitch, 146, 324, "Portamento Switch", {"MODE", kBelow}},
    ControlPlacement{64, Skin::LfoButton, kParamLfoTriggerButton, 96, 329, "LFOTrBtn", {"TRIG", kBelow}},
    ControlPlacement{65, Skin::WheelKnob, kParamPitchWheel, 100, 368, "Pitch Wheel", {"BEND", kBelow}},
};

// xs and labels run in position order, which need not be left to right: in the play mode group
// WHOLE comes first at x 402, then DUAL at 368 and SPLIT at 384. Where emptyFirst is true, xs[0]
// belongs to position 1, so the four arpeggiator mode LEDs stand for positions 1 to 4.
// makeChildren() picks groups by index: one inserted in the middle shifts the others, and one
// added at the end needs its own call there.
constexpr std::array kLedGroups{
    LedGroupPlacement{kParamArpRange, Skin::OrangeLed, false, 4, {104, 121, 139, 157}, {"1", "2", "3", "4"},
                      {"RANGE", kAbove}},
    LedGroupPlacement{kParamArpMode, Skin::YellowLed, true, 4, {178, 195, 212, 229}, {"UP", "DN", "U/D", "RND"},
                      {"MODE", kAbove}},
    LedGroupPlacement{kParamKeyAssign, Skin::WhiteLed, true, 4, {253, 270, 288, 305}, {"SOLO", "UNI", "POLY", "POLY 2"},
                      {"ASSIGN", kAbove}},
    LedGroupPlacement{kParamPlayMode, Skin::BlueLed, false, 3, {402, 368, 384}, {"WHOLE", "DUAL", "SPLIT"},
                      {"MODE", kAbove}},
    LedGroupPlacement{GuiParamDisplayedLayer, Skin::BlueLed, false, 2, {443, 426}, {"UP", "LOW"}, {"LAYER", kAbove}},
};
// clang-format on

constexpr std::array kPanelButtons{
    PanelButtonPlacement{PanelButtonRole::Memory, 0, Skin::WhiteLed, 593, "1"},
    PanelButtonPlacement{PanelButtonRole::Memory, 1, Skin::WhiteLed, 610, "2"},
    PanelButtonPlacement{PanelButtonRole::Memory, 2, Skin::WhiteLed, 627, "3"},
    PanelButtonPlacement{PanelButtonRole::Memory, 3, Skin::WhiteLed, 644, "4"},
    PanelButtonPlacement{PanelButtonRole::Memory, 4, Skin::WhiteLed, 661, "5"},
    PanelButtonPlacement{PanelButtonRole::Memory, 5, Skin::WhiteLed, 678, "6"},
    PanelButtonPlacement{PanelButtonRole::Memory, 6, Skin::WhiteLed, 695, "7"},
    PanelButtonPlacement{PanelButtonRole::Memory, 7, Skin::WhiteLed, 712, "8"},
    PanelButtonPlacement{PanelButtonRole::Memory, 8, Skin::YellowLed, 739, "9"},
    PanelButtonPlacement{PanelButtonRole::Memory, 9, Skin::YellowLed, 756, "10"},
    PanelButtonPlacement{PanelButtonRole::Memory, 10, Skin::YellowLed, 773, "11"},
    PanelButtonPlacement{PanelButtonRole::Memory, 11, Skin::YellowLed, 790, "12"},
    PanelButtonPlacement{PanelButtonRole::Memory, 12, Skin::OrangeLed, 807, "13"},
    PanelButtonPlacement{PanelButtonRole::Memory, 13, Skin::OrangeLed, 824, "14"},
    PanelButtonPlacement{PanelButtonRole::Memory, 14, Skin::OrangeLed, 841, "15"},
    PanelButtonPlacement{PanelButtonRole::Memory, 15, Skin::OrangeLed, 858, "16"},
    PanelButtonPlacement{PanelButtonRole::Import, -1, Skin::BlueLed, 889, "IMPORT"},
    PanelButtonPlacement{PanelButtonRole::Export, -1, Skin::BlueLed, 916, "EXPORT"},
};

// The two x values repeat those of the hold switches in rows 48 and 49 of kControls and must move
// with them. With 16-pixel LEDs the pair covers 326 up to 360, so the caption is centred at 343.
constexpr std::array kLedRowCaptions{
    LedRowCaption{326, 344, {"HOLD", kAbove}},
};

// In semitone order, C at 0 to B at 11, then the top C at 12; makeKeyPlacements() refers to the
// images by these indices. The white widths of an octave add up to 154 (22 + 22 + 23 + 22 + 22 +
// 22 + 21), so a changed width also changes the offsets there and the width of the keyboard.
constexpr std::array kKeyImages{
    KeyImage{"keyC.png", 22, 3, false},     KeyImage{"keyCSharp.png", 14, 2, true},
    KeyImage{"keyD.png", 22, 8, false},     KeyImage{"keyDSharp.png", 14, 2, true},
    KeyImage{"keyE.png", 23, 8, false},     KeyImage{"keyF.png", 22, 3, false},
    KeyImage{"keyFSharp.png", 12, 2, true}, KeyImage{"keyG.png", 22, 8, false},
    KeyImage{"keyGSharp.png", 13, 2, true}, KeyImage{"keyA.png", 22, 8, false},
    KeyImage{"keyASharp.png", 13, 2, true}, KeyImage{"keyB.png", 21, 8, false},
    KeyImage{"keyTopC.png", 23, 3, false},
};

// Repeats one octave's pattern five times and closes it with the top C. A key's index is 12 times
// the octave plus its semitone, and its x is 154 times the octave plus its offset: G in octave 2
// gets index 31, image 7 and x 397.
std::vector<KeyPlacement> makeKeyPlacements()
{
    // White keys of an octave: semitone, image, offset; then black keys.
    constexpr int whites[7][3]
        = {{0, 0, 0}, {2, 2, 22}, {4, 4, 44}, {5, 5, 67}, {7, 7, 89}, {9, 9, 111}, {11, 11, 133}};
    // Each offset makes the black key straddle the edge between two white ones: C sharp covers 13
    // up to 27 across the edge at 22, and F sharp covers 80 up to 92 across the edge at 89.
    constexpr int blacks[5][3] = {{1, 1, 13}, {3, 3, 39}, {6, 6, 80}, {8, 8, 104}, {10, 10, 129}};
    std::vector<KeyPlacement> keys;
    for (int octave = 0; octave < 5; ++octave)
        for (const auto& w : whites)
            keys.push_back({12 * octave + w[0], w[1], 154 * octave + w[2]});
    // The closing C has its own image and so stands outside the pattern: index 60 is 12 x 5 and x
    // 770 is 154 x 5. Its 23 pixels end at 793, exactly the width of kKeyboardBounds.
    keys.push_back({60, 12, 770});
    // A second pass over the octaves keeps the 36 white keys at list positions 0 to 35 and the 25
    // black ones after them, so a black key lies over both of its white neighbours.
    for (int octave = 0; octave < 5; ++octave)
        for (const auto& b : blacks)
            keys.push_back({12 * octave + b[0], b[1], 154 * octave + b[2]});
    return keys;
}

// Flattens the tables into the 103 children in adding order. This is not plain table order: LED
// groups and buttons go in between the controls. A changed order changes which child covers the
// other where bounds overlap, as close sliders do: the one at x 130 is 25 wide and the next starts
// at 146.
std::vector<PanelChild> makeChildren()
{
    std::vector<PanelChild> children;
    // Row 5, a slider at 130, 103, becomes a 25 x 50 child there. A new skin size therefore
    // resizes each control that uses the skin, while its top-left corner stays put.
    const auto control = [&](const ControlPlacement& c) {
        const SkinArt& art = skinArt(c.skin);
        children.push_back({PanelChildKind::Control, c.skin, c.id, {c.x, c.y, art.width, art.height}});
    };
    // Adds one child per LED with id -1: the group's id is not passed on, so the bound parameter
    // has to be looked up in ledGroupPlacements(). Only the first ledCount entries of xs are read,
    // as the unused ones are zero; ledCount must not exceed the array's 5.
    const auto group = [&](const LedGroupPlacement& g) {
        const SkinArt& art = skinArt(g.skin);
        for (int i = 0; i < g.ledCount; ++i)
            children.push_back({PanelChildKind::GroupLed, g.skin, -1, {g.xs[i], kLedRowY, art.width, art.height}});
    };
    // Tests the row number, not the index. Rows 48 and 49 fail both this test and the later one
    // for 50 and up, because they are added by hand between the LED groups and must not appear
    // twice.
    for (const auto& c : kControls)
        if (c.row <= 47)
            control(c);
    group(kLedGroups[0]);
    group(kLedGroups[1]);
    group(kLedGroups[2]);
    // Rows count from 1, so index 47 is row 48, the lower hold switch, and index 48 the upper one.
    // A row inserted before them shifts these indices, which must then change together with the
    // two row tests.
    control(kControls[47]);
    control(kControls[48]);
    group(kLedGroups[3]);
    group(kLedGroups[4]);
    // The role and memory number are not copied into the child. The button children keep the order
    // of kPanelButtons, memories 0 to 15 and then import and export, so the nth of them belongs to
    // the nth table row.
    for (const auto& b : kPanelButtons) {
        const SkinArt& art = skinArt(b.skin);
        children.push_back({PanelChildKind::Button, b.skin, -1, {b.x, kLedRowY, art.width, art.height}});
    }
    for (const auto& c : kControls)
        if (c.row >= 50)
            control(c);
    // Skin has no value for "none", so LeftKnob merely fills the field for the three large
    // children; code must check the kind before it uses the skin.
    children.push_back({PanelChildKind::Keyboard, Skin::LeftKnob, -1, kKeyboardBounds});
    // Has to come after the keyboard: the strip covers y 259 up to 289 and the keys begin at 272,
    // so in the other order its lower 17 pixels would lie beneath them. It also reaches 6 pixels
    // past the keyboard on either side, half the marker's size.
    children.push_back({PanelChildKind::SplitMarker, Skin::LeftKnob, -1, kSplitMarkerBounds});
    children.push_back({PanelChildKind::SmallLcd, Skin::LeftKnob, -1, kSmallLcdBounds});
    return children;
}

} // namespace

// The array has static storage, so a caller may keep the span; its length follows the number of
// rows in the table.
std::span<const SkinArt> skinArts()
{
    return kSkinArts;
}

const SkinArt& skinArt(Skin skin)
{
    // Direct indexing without a search or a range check: entry n of kSkinArts must describe the
    // enumerator with value n. A skin added to the enum needs its entry at the same place,
    // otherwise the skins after it get a neighbour's images and size.
    return kSkinArts[static_cast<std::size_t>(skin)];
}

// Row r is at index r - 1 here. For the order in which the controls are added, use
// frontPanelChildren().
std::span<const ControlPlacement> controlPlacements()
{
    return kControls;
}

std::span<const LedGroupPlacement> ledGroupPlacements()
{
    return kLedGroups;
}

std::span<const PanelButtonPlacement> panelButtonPlacements()
{
    return kPanelButtons;
}

std::span<const LedRowCaption> ledRowCaptions()
{
    return kLedRowCaptions;
}

std::span<const KeyImage> keyImages()
{
    return kKeyImages;
}

std::span<const KeyPlacement> keyPlacements()
{
    // Built at the first call, and the language makes that initialisation thread-safe. The vector
    // is const and never reallocates, so returned spans stay valid until static objects are
    // destroyed.
    static const std::vector<KeyPlacement> keys = makeKeyPlacements();
    return keys;
}

std::span<const PanelChild> frontPanelChildren()
{
    // Kept in the same way as the keys. makeChildren() reads only compile-time constants, so the
    // first call may come as early as another object's static initialisation.
    static const std::vector<PanelChild> children = makeChildren();
    return children;
}

} // namespace vk::gui
