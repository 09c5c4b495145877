// The layers' phaser (program effect type 4).
#include "plugin/parameters/effects/EffectDescriptions.h"

#include "engine/core/Topology.h"
#include "engine/modules/Phaser.h"
#include "plugin/parameters/ParameterIds.h"

namespace vk::plugin {

using namespace effect_description;

// A modulated control is spread over three rows that have to agree. Sweep Start is word 49, amount
// 50 with the key 3, and source 310, which names both that 3 and that 50. The keys do not follow
// the row order: the rate has 2, the start 3, the feedback 4 and the sweep amount 5. The stage
// count's 5 and 2 belong with the page's switch from 2 to 6, as 2 + 5 - 1 = 6.
const EffectDescription& phaserEffect()
{
    // The rooms share out what the widgets leave over. Across, two columns of 150 leave W - 300 -
    // 2m, cut in three: before, between and after them. Down, the heights 50 + 50 + 13 + 13 make
    // the 126, and the rest is cut in nine. A height of 216 gives parts of 10 and rows at 20, 90,
    // 160 and 183, with 20 left below. A widget of another height needs a new 126 and new offsets
    // in the rows under it.
    static const EffectDescription d{
        EffectFamily::Program,
        4,
        kSlotPhaser1,
        kSlotPhaser2,
        0,
        {
            word(48, kPhaserMix, "Phaser Dry/Wet", true, Text::Percent),
            word(49, kPhaserSweepStart, "Phaser Sweep Start", false),
            amount(50, 3, "Phaser Sweep Start Modulation Amount"),
            word(51, kPhaserFeedback, "Phaser Feedback"),
            amount(52, 4, "Phaser Feedback Modulation Amount"),
            word(53, kPhaserSweepAmount, "Phaser Sweep Amount"),
            amount(54, 5, "Phaser Sweep Amount Modulation Amount"),
            word(55, kPhaserRate, "Phaser Sweep Rate", false),
            amount(56, 2, "Phaser Sweep Rate Modulation Amount"),
            word(69, kPhaserGain, "Phaser Output", false),
            source(310, 3, 50, "Phaser Sweep Start Modulation Source"),
            source(311, 4, 52, "Phaser Feedback Modulation Source"),
            source(312, 5, 54, "Phaser Sweep Amount Modulation Source"),
            source(313, 2, 56, "Phaser Sweep Rate Modulation Source"),
            step(339, kPhaserBypass, 2, "Phaser Bypass"),
            step(340, kPhaserShape, 4, "Phaser LFO Shape"),
            stepExact(341, kPhaserStageCount, 5, 2, "Phaser Stages Number"),
            step(342, kPhaserSync, 2, "Phaser Sync"),
        },
        {
            false,
            kEffectPhaserBypass,
            kEffectPhaserSource1,
            {{L(-300, W(), M(-2)), 3}, {L(-126, H()), 9}},
            {
                control("Sweep Start", L(0, M(), U(0)), L(50, U(1, 4)), true, 150, 50),
                control("Feedback", L(150, M(), U(0, 2)), L(0, U(1, 2)), false, 150, 50),
                control("Sweep Amount", L(150, M(), U(0, 2)), L(50, U(1, 4)), false, 150, 50),
                control("Sweep Rate", L(0, M(), U(0)), L(0, U(1, 2)), true, 150, 50),
                label("Lfo Shape Label", "Lfo Shape", 12, true, L(30, M(), U(0)), L(100, U(1, 6)), 60, 13),
                shapeCombo("Lfo Shape Combo", kEffectPhaserShape, L(90, M(), U(0)), L(100, U(1, 6)), 60, 13),
                label("Stages Label", "Stages", 12, true, L(30, M(), U(0)), L(113, U(1, 7)), 60, 13),
                numberSwitch(kEffectPhaserStages, 2, 6, L(90, M(), U(0)), L(113, U(1, 7)), 40, 13),
                button(WidgetKind::Button, kEffectPhaserSync, "Sync.", 1, L(150, M(), U(0, 2)), L(100, U(1, 6)), 60,
                       13),
            },
        },
    };
    return d;
}

} // namespace vk::plugin
