// The patch effects' reverb (patch effect type 3).
#include "plugin/parameters/effects/EffectDescriptions.h"

#include "engine/modules/Reverb.h"
#include "plugin/parameters/ParameterIds.h"

namespace vk::plugin {

using namespace effect_description;

namespace {

// Two knob columns of 60 and the sketch of 150 make the 270; the width left is cut in three,
// before, between and after the knob columns.
PageDescription page()
{
    struct Knob {
        const char* text;
        const char* name;
        int value;
        int column; // 0 left, 1 right
        int row;
    };
    // The table is in screen terms, so the value column restores the parameter order: 0 to 3 are
    // size, high damping, pre-delay and low damping, as in rows 190 to 193. Moving a knob on the
    // page means changing its column and row, not its value.
    static const Knob table[4] = {{"Pre-Delay", "PreDelay Label", 2, 0, 0},
                                  {"Size", "Feedback Label", 0, 1, 0},
                                  {"High Damping", "Time Label", 1, 1, 1},
                                  {"Low Damping", "Time Label", 3, 0, 1}};
    // c: the room between the columns, e: a third of the height left; the
    // room sketch centred in the height.
    PageDescription p{false,
                      kPatchEffectReverbBypass,
                      -1,
                      {{L(-270, W(), M(-2)), 3}, {L(-108, H()), 3}, {L(-150, H()), 2}},
                      {}};
    for (const Knob& k : table) {
        const Length x = k.column == 0 ? L(0, M(), U(0)) : L(60, M(), U(0, 2));
        // A height of 198 gives e = 30: the knobs start at 30 and 100, their labels at 70 and 140.
        const Length y = L(40 * k.row, U(1, 1 + k.row));
        const Length below = L(40 * k.row + 40, U(1, 1 + k.row));
        Length knobX = x;
        // Centres the knob of 40 over its label of 60.
        knobX.offset += 10;
        p.widgets.push_back(label(k.name, k.text, 0, false, x, below, 60, 14));
        p.widgets.push_back(knob(kPatchEffectValue1 + k.value, knobX, y, 40, 40));
    }
    // Placed from the right edge, one margin in. It takes -1 where the knobs pass a value id.
    p.widgets.push_back(graph(WidgetKind::ReverbRoom, -1, L(-150, W(), M(-1)), L(0, U(2)), 150, 150));
    return p;
}

} // namespace

const EffectDescription& stereoReverbEffect()
{
    // Size and high damping name two module words each, the word and its copy, while the other
    // rows name one.
    static const EffectDescription d{
        EffectFamily::Patch,
        3,
        -1,
        -1,
        0,
        {
            word(189, kReverbMix, "Reverb Dry/Wet", true, Text::Percent),
            wordPair(190, kReverbSize, kReverbSizeCopy, "Reverb Size"),
            wordPair(191, kReverbHighDamping, kReverbHighDampingCopy, "Reverb High Damping", false),
            word(192, kReverbPreDelay, "Reverb Pre-Delay", false),
            word(193, kReverbLowDamping, "Reverb Low Damping", false),
            word(199, kReverbGain, "Reverb Output", false),
            step(993, kReverbBypass, 2, "Reverb Bypass"),
        },
        page(),
    };
    return d;
}

} // namespace vk::plugin
