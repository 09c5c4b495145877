#pragma once
// Display names of the effect parameters, one definition for the whole
// program. The list index is the value the effect mappers work with: a
// program-effect type (a type value v selects int(6v), read back as
// (t + 0.5) / 6), a patch-effect type (read back as t / 5 + 0.1) and the
// modulation source of a program-effect control (read back as k / 10 + 0.05).

namespace vk::plugin {

inline constexpr int ProgramEffectTypeCount = 6;
inline constexpr const char* ProgramEffectTypeNames[ProgramEffectTypeCount] = {
    "No Effect", "Chorus/Flanger", "Distortion", "Param EQ", "Phaser", "Ring Mod",
};

inline constexpr int PatchEffectTypeCount = 5;
inline constexpr const char* PatchEffectTypeNames[PatchEffectTypeCount] = {
    "No Effect", "St. Chorus/Flanger", "St. Delay", "St. Fx Reverb", "St. Phaser",
};

inline constexpr int EffectModSourceCount = 10;
inline constexpr const char* EffectModSourceNames[EffectModSourceCount] = {
    "None", "Key Follow", "Envelope 1", "Envelope 2", "Galaxy X Rotated", "Galaxy Y Rotated",
    "LFO",  "Sequencer",  "Velocity",   "Aftertouch",
};

} // namespace vk::plugin
