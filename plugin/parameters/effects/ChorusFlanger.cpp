// The layers' chorus/flanger (program effect type 1).
#include "plugin/parameters/effects/EffectDescriptions.h"

#include "engine/core/Topology.h"
#include "engine/modules/Chorus.h"
#include "plugin/parameters/ParameterIds.h"

namespace vk::plugin {

using namespace effect_description;

// Each source row repeats the input of its amount row and names that row's folded slot, so the two
// must change together: source 261 sets input 5 and re-applies slot 52, the amount for input 5.
// The type row has offset 0, so raw steps 0 to 3 read as "1 Stages" to "4 Stages", in line with
// the page's switch from 1 to 4.
const EffectDescription& chorusFlangerEffect()
{
    // The order of the four controls matters, since each is bound by its position: Delay,
    // Feedback, Rate and Amount follow sources 260 to 263. Value rows lie two apart, so + 8 leads
    // from Delay at 49 to Spread at 57. At width 600 and margin 30, unit 0 is (600 - 300 - 60) / 3
    // = 80, which puts Delay at x 110 and Feedback at x 340.
    static const EffectDescription d{
        EffectFamily::Program,
        1,
        kSlotChorus1,
        kSlotChorus2,
        0,
        {
            word(48, kChorusMix, "Chorus Flanger Dry/Wet", true, Text::Percent),
            word(49, kChorusDelay, "Chorus Flanger Delay", false, Text::ChorusDelayMs),
            amount(50, 2, "Chorus Flanger Delay Modulation Amount"),
            word(51, kChorusFeedback, "Chorus Flanger Feedback", true, Text::Percent),
            amount(52, 5, "Chorus Flanger Feedback Modulation Amount"),
            word(53, kChorusRate, "Chorus Flanger Rate", false, Text::RateHz),
            amount(54, 3, "Chorus Flanger Rate Modulation Amount"),
            word(55, kChorusDepth, "Chorus Flanger Amount"),
            amount(56, 4, "Chorus Flanger Amount Modulation Amount"),
            word(57, kChorusSpread, "Chorus Flanger Spread"),
            word(69, kChorusGain, "Chorus Flanger Output", false),
            source(260, 2, 50, "Chorus Flanger Delay Modulation Source"),
            source(261, 5, 52, "Chorus Flanger Feedback  Modulation Source"),
            source(262, 3, 54, "Chorus Flanger Rate  Modulation Source"),
            source(263, 4, 56, "Chorus Flanger Amount  Modulation Source"),
            step(329, kChorusBypass, 2, "Chorus Flanger Bypass"),
            step(330, kChorusSync, 2, "Chorus Flanger Sync"),
            stepExact(331, kChorusType, 4, 0, "Chorus Flanger Type", true, Text::Stages),
        },
        {
            false,
            kEffectChorusBypass,
            kEffectChorusSource1,
            // b: the room beside two controls, c: an eighth of the height left
            {{L(-300, W(), M(-2)), 3}, {L(-108, H()), 8}, {L(-50, W()), 2}, {L(-30, W()), 2}},
            {
                control("Delay", L(0, M(), U(0)), L(50, U(1, 4)), true, 127, 45),
                control("Feedback", L(150, M(), U(0, 2)), L(0, U(1, 2)), false, 150, 50),
                control("Rate", L(0, M(), U(0)), L(0, U(1, 2)), true, 150, 50),
                control("Amount", L(172, M(), U(0, 2)), L(50, U(1, 4)), false, 127, 45),
                label("Type Label", "Type", 12, true, L(50, M(), U(0)), L(95, U(1, 6)), 50, 13),
                numberSwitch(kEffectChorusType, 1, 4, L(100, M(), U(0)), L(95, U(1, 6)), 50, 13),
                label("Spread Label", "Spread", 10, false, L(0, U(2)), L(80, U(1, 4)), 50, 13),
                // The value of a fifth control, without source or amount.
                knob(kEffectValue1 + 8, L(0, U(3)), L(50, U(1, 4)), 30, 30),
                button(WidgetKind::Button, kEffectChorusSync, "Sync.", 0, L(150, M(), U(0, 2)), L(95, U(1, 6)), 50, 13),
            },
        },
    };
    // The static is built on the first call and keeps its address, which the shared list stores.
    return d;
}

} // namespace vk::plugin
