// The layers' ring modulator (program effect type 5). Its mapper also
// feeds the note gate into the module's input 0 while it is chosen
// (EffectRingModMapper).
#include "plugin/parameters/effects/EffectDescriptions.h"

#include "engine/core/Topology.h"
#include "engine/modules/RingModulator.h"
#include "plugin/parameters/ParameterIds.h"

namespace vk::plugin {

using namespace effect_description;

// Frequency and amount are modulated: their source rows 320 and 321 repeat the keys 3 and 4 and
// the amount rows 50 and 52. The attack and decay words at 53 and 55 have no amount or source row
// and no control on the page, so 54 and 56 stay unused here.
const EffectDescription& ringModEffect()
{
    // One row of controls 50 high is centred by halving the height left: 90 gives 20 above and 20
    // below. Across, the two columns of 150 have equal room before, between and after them.
    static const EffectDescription d{
        EffectFamily::Program,
        5,
        kSlotRingMod1,
        kSlotRingMod2,
        1,
        {
            word(48, kRingModMix, "RingMod Dry/Wet", true, Text::Percent),
            word(49, kRingModFrequency, "Ring Mod freq", false),
            amount(50, 3, "Ring Mod Mod freq Modulation Amount"),
            word(51, kRingModAmount, "Ring Mod amount"),
            amount(52, 4, "Ring Mod Mod amount Modulation Amount"),
            word(53, kRingModSpare10, "Ring Mod Attack"),
            word(55, kRingModSpare12, "Ring Mod Decay"),
            word(69, kRingModGain, "Ring Mod Output", false),
            source(320, 3, 50, "Ring Mod Mod freq Modulation Source"),
            source(321, 4, 52, "Ring Mod Mod amount Modulation Source"),
            step(343, kRingModBypass, 2, ""),
        },
        {
            false,
            kEffectRingModBypass,
            kEffectRingModSource1,
            {{L(-300, W(), M(-2)), 3}, {L(-50, H()), 2}},
            {
                control("Mod. Freq.", L(0, M(), U(0)), L(0, U(1)), true, 150, 50),
                control("Mod. Amount", L(150, M(), U(0, 2)), L(0, U(1)), false, 150, 50),
            },
        },
    };
    return d;
}

} // namespace vk::plugin
