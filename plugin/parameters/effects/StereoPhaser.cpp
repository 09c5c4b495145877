// The patch effects' stereo phaser (patch effect type 4): two sweep
// generators, each with its phaser.
#include "plugin/parameters/effects/EffectDescriptions.h"

#include "engine/modules/StereoPhaser.h"
#include "plugin/parameters/ParameterIds.h"

namespace vk::plugin {

using namespace effect_description;

namespace {

// The columns mirror each other: the sweep generators stand outside, 15 from the margins, and
// their phasers inside. Down the page, f spreads the groups of both kinds of column, while k and r
// serve the two switches alone. The fourth room takes three k from the height left, so it depends
// on the third and on its index 2.
PageDescription page()
{
    // b: the room between the columns, f: a quarter of the height left; k
    // and r (half of what k leaves over) place the two switches.
    PageDescription p{false,
                      kPatchEffectPhaserBypass,
                      -1,
                      {{L(-330, W(), M(-2)), 6}, {L(-145, H()), 4}, {L(-138, H()), 3}, {L(-138, H(), U(2, -3)), 2}},
                      {}};
    // With columns 60 wide, generator 1 ends at 75 + m and phaser 1 starts one b later. On the
    // right, phaser 2 ends at 255 + m + 5b and generator 2 again starts one b later.
    const Length sweepX[2] = {L(15, M()), L(255, M(), U(0, 6))};
    const Length phaserX[2] = {L(75, M(), U(0)), L(195, M(), U(0, 5))};
    // Takes the Length by value, so s and ph keep their place for the labels. The shift of 12
    // centres a knob of 35 in a column of 60, to within half a unit.
    auto shifted = [](Length l, int by) {
        l.offset += by;
        return l;
    };
    // Each pass takes three values, rate, depth and feedback: 0 to 2 for n = 0 and 3 to 5 for n =
    // 1, the order of rows 190 to 195. The visible texts count from 1, the label names from 0.
    for (int n = 0; n < 2; ++n) {
        const Length s = sweepX[n];
        const Length ph = phaserX[n];
        const std::string number = std::to_string(n + 1);
        const std::string index = std::to_string(n);
        p.widgets.push_back(
            label("Sweep Gen Label " + index, "Sweep\n Gen " + number, 0, false, s, L(15, U(1)), 60, 40));
        // Adding n needs the second shape's id to follow directly on kPatchEffectPhaserShape1.
        // Both combos bear the same name, unlike the labels, which end in the index.
        p.widgets.push_back(shapeCombo("Lfo Shape Combo", kPatchEffectPhaserShape1 + n, s, L(55, U(1, 2)), 60, 13));
        p.widgets.push_back(label("Shape Label " + index, "Shape", 0, false, s, L(68, U(1, 2)), 60, 15));
        p.widgets.push_back(knob(kPatchEffectValue1 + 3 * n, shifted(s, 12), L(83, U(1, 3)), 35, 35));
        p.widgets.push_back(label("Rate Label " + index, "Rate", 0, false, s, L(118, U(1, 3)), 60, 15));
        p.widgets.push_back(label("Phaser Label " + index, "Phaser " + number, 0, false, ph, L(15, U(1)), 60, 15));
        p.widgets.push_back(knob(kPatchEffectValue1 + 3 * n + 1, shifted(ph, 12), L(30, U(1, 2)), 35, 35));
        p.widgets.push_back(label("Depth Label " + index, "Depth", 0, false, ph, L(65, U(1, 2)), 60, 15));
        p.widgets.push_back(knob(kPatchEffectValue1 + 3 * n + 2, shifted(ph, 12), L(80, U(1, 3)), 35, 35));
        p.widgets.push_back(label("Feedback Label " + index, "Feedback", 0, false, ph, L(115, U(1, 3)), 60, 15));
    }
    // The switches stand midway between the phasers, 2b from either. This one is added first but
    // drawn lower: a height of 198 gives k = 20 and r = 0, so Sync lies at 98 and Dual Mode at
    // 133.
    p.widgets.push_back(button(WidgetKind::Button, kPatchEffectPhaserLink, "Dual Mode", 1, L(135, M(), U(0, 3)),
                               L(93, U(3), U(2, 2)), 60, 15));
    p.widgets.push_back(button(WidgetKind::Button, kPatchEffectPhaserSync, "Sync.", 1, L(135, M(), U(0, 3)),
                               L(78, U(3), U(2)), 60, 15));
    return p;
}

} // namespace

const EffectDescription& stereoPhaserEffect()
{
    // The second generator's rows repeat the first's three numbers later, 193 to 195 after 190 to
    // 192, which is what lets page() compute the value ids.
    static const EffectDescription d{
        EffectFamily::Patch,
        4,
        -1,
        -1,
        0,
        {
            word(189, kStereoPhaserMix, "Phaser Dry/Wet", true, Text::Percent),
            word(190, kStereoPhaserRate1, "Phaser Rate 1", false),
            word(191, kStereoPhaserDepth1, "Phaser Depth 1"),
            word(192, kStereoPhaserFeedback1, "Phaser Feedback 1"),
            word(193, kStereoPhaserRate2, "Phaser Rate 2", false),
            word(194, kStereoPhaserDepth2, "Phaser Depth 2"),
            word(195, kStereoPhaserFeedback2, "Phaser Feedback 2"),
            word(199, kStereoPhaserGain, "Phaser Output", false),
            step(988, kStereoPhaserBypass, 2, "Phaser "),
            step(989, kStereoPhaserShape1, 4, "Phaser "),
            step(990, kStereoPhaserShape2, 4, "Phaser "),
            step(991, kStereoPhaserSpareSwitch22, 2, "Phaser Link"),
            step(992, kStereoPhaserSync, 2, "Phaser Midi Sync"),
        },
        page(),
    };
    return d;
}

} // namespace vk::plugin
