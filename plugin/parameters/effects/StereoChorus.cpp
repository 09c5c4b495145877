// The patch effects' stereo chorus/flanger (patch effect type 1). The
// rows name the chorus's own words, which the effect wrapper keeps after
// its own (FxMappers.h).
#include "plugin/parameters/effects/EffectDescriptions.h"

#include "engine/modules/Chorus.h"
#include "plugin/parameters/ParameterIds.h"

namespace vk::plugin {

using namespace effect_description;

namespace {

// Five columns 70 wide start at 15 + m. A label fills its column and the knob of 50 sits 10
// further in, so both share a centre: 15 + 35 = 25 + 25 = 50 in the first.
PageDescription page()
{
    static const char* const texts[5][2] = {{"Width", "Width Label"},
                                            {"Rate", "Rate Label"},
                                            {"Tune/Delay", "TuneDelay Label"},
                                            {"Feedback", "Feedback Label"},
                                            {"Spread", "Spread Label"}};
    // c: the room between the five columns.
    PageDescription p{false, kPatchEffectChorusBypass, -1, {{L(-370, W(), M(-2)), 4}}, {}};
    // The index j picks the text, the column and the value id at once, so the texts have to stay
    // in the order of the rows 190 to 194 below.
    for (int j = 0; j < 5; ++j) {
        p.widgets.push_back(label(texts[j][1], texts[j][0], 0, false, L(15 + 70 * j, M(), U(0, j)), L(105), 70, 20));
        p.widgets.push_back(knob(kPatchEffectValue1 + j, L(25 + 70 * j, M(), U(0, j)), L(50), 50, 50));
    }
    // Sits under the Rate column: 85 with one room is the label position for j = 1.
    p.widgets.push_back(
        button(WidgetKind::Button, kPatchEffectChorusSync, "Sync.", 1, L(85, M(), U(0)), L(135), 70, 14));
    return p;
}

} // namespace

const EffectDescription& stereoChorusEffect()
{
    // Patch effects pass -1 where the layers' effects name their two slots. The call to page()
    // runs once, while d is built at the first call.
    static const EffectDescription d{
        EffectFamily::Patch,
        1,
        -1,
        -1,
        0,
        {
            word(189, kChorusMix, "Chorus Dry/Wet", true, Text::Percent),
            word(190, kChorusDepth, "Chorus Depth"),
            word(191, kChorusRate, "Chorus Rate", false),
            word(192, kChorusDelay, "Chorus Delay Time", false),
            word(193, kChorusFeedback, "Chorus Feedback"),
            word(194, kChorusSpread, "Chorus Spread"),
            word(199, kChorusGain, "Chorus Output", false),
            step(986, kChorusBypass, 2, "Chorus Bypass"),
            step(987, kChorusSync, 2, "Chorus Midi Sync"),
        },
        page(),
    };
    return d;
}

} // namespace vk::plugin
