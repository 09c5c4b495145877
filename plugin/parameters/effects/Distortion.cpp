// The layers' distortion (program effect type 2).
#include "plugin/parameters/effects/EffectDescriptions.h"

#include "engine/core/Topology.h"
#include "engine/modules/Distortion.h"
#include "plugin/parameters/ParameterIds.h"

namespace vk::plugin {

using namespace effect_description;

// Drive is the page's one modulatable control, so it takes the first source, 280, whose row
// re-applies amount slot 50. Feedback has its own pair, source 281 and slot 52, but no widget
// here.
const EffectDescription& distortionEffect()
{
    // Both quality buttons carry the same id and so form one group for the two-step quality row.
    // Unit 2 centres the 150-high curve: at height 250 it is (250 - 150) / 2 = 50. Unit 1 is then
    // (250 - 89) / 8 = 20, rounded toward zero, so the buttons sit at y 130 and 163.
    static const EffectDescription d{
        EffectFamily::Program,
        2,
        kSlotDistortion1,
        kSlotDistortion2,
        0,
        {
            word(48, kDistortionMix, "Distortion Dry/Wet", true, Text::Percent),
            word(49, kDistortionDrive, "Distortion Drive"),
            amount(50, 2, "Distortion Drive Modulation Amount"),
            word(51, kDistortionFeedback, "Distortion Feedback"),
            amount(52, 3, "Distortion Feedback Modulation Amount"),
            word(53, kDistortionSymmetry, "Distortion Symetry"),
            step(67, kDistortionQuality, 2, "Distortion Quality", true),
            word(69, kDistortionGain, "Distortion Output", false),
            source(280, 2, 50, "Distortion Drive Modulation Source"),
            source(281, 3, 52, "Distortion Feedback Modulation Source"),
            step(332, kDistortionBypass, 2, "Distortion Bypass"),
        },
        {
            false,
            kEffectDistortionBypass,
            kEffectDistortionSource1,
            {{L(-300, W(), M(-2)), 3}, {L(-89, H()), 8}, {L(-150, H()), 2}},
            {
                control("Drive", L(0, M(), U(0)), L(0, U(1, 2)), true, 150, 50),
                graph(WidgetKind::DriveCurve, kEffectValue1, L(150, M(), U(0, 2)), L(0, U(2)), 150, 150),
                button(WidgetKind::GroupButton, kEffectDistortionQuality, "Low Quality", 0, L(0, M(), U(0)),
                       L(50, U(1, 4)), 80, 13),
                button(WidgetKind::GroupButton, kEffectDistortionQuality, "High Quality", 0, L(0, M(), U(0)),
                       L(63, U(1, 5)), 80, 13),
            },
        },
    };
    // Later calls return this same object.
    return d;
}

} // namespace vk::plugin
