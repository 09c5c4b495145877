#pragma once
// Values of the editor carried through the parameter calls but never stored
// in the parameter table (whose slots end at 1009). The processor forwards a
// set of one of them to the open editor only, and produces 1012-1015 itself
// from the kernel's display reports.
namespace vk::plugin {

inline constexpr int GuiParamReferenceTone = 1011;  // reference tone on above 0.5
inline constexpr int GuiParamLfoLedUpper = 1012;    // upper LFO level, Q14 word x 2^-14
inline constexpr int GuiParamLfoLedLower = 1013;
inline constexpr int GuiParamSeqStepUpper = 1014;   // min(step, 31) / 32 + 1/64
inline constexpr int GuiParamSeqStepLower = 1015;
inline constexpr int GuiParamDisplayedLayer = 1016; // int(2v) clamped to 0..1
inline constexpr int GuiParamAboutVisible = 1017;   // about panel shown above 0.5
inline constexpr int GuiParamEditorPage = 1018;     // display page, kept in the host state
inline constexpr int GuiParamLearnMinimum = 1019;   // MIDI-learn assignment being edited
inline constexpr int GuiParamLearnMaximum = 1020;

} // namespace vk::plugin
