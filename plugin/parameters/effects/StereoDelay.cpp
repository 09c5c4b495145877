// The patch effects' stereo delay (patch effect type 2): two lines in two
// rows; with "Link" on, the second row's knobs drive the first line.
#include "plugin/parameters/effects/EffectDescriptions.h"

#include "engine/modules/StereoDelay.h"
#include "plugin/parameters/ParameterIds.h"

namespace vk::plugin {

using namespace effect_description;

namespace {

// Values are numbered along the rows: 0 to 2 for the first line, 3 to 5 for the second, then 6 for
// the damping, in the order of the parameter rows 190 to 196.
PageDescription page()
{
    // The line break makes the third text two lines, hence its label height of 34 against 17.
    // Label names repeat between columns and rows, so a name alone does not single out a label.
    static const char* const texts[3][2]
        = {{"Time", "Time1 Label"}, {"Feedback", "Feedback Label"}, {"Cross\nFeedback", "Feedback Label"}};
    // b: the room between the four columns, d: a quarter of the height left;
    // the damping knob centred in the height.
    PageDescription p{false,
                      kPatchEffectDelayBypass,
                      -1,
                      {{L(-355, W(), M(-2)), 4}, {L(-178, H()), 4}, {L(-77, H()), 2}},
                      {}};
    // Column c starts at m + 15 + c (b + 65); its knob 17 further.
    auto column = [](int c, int extra) { return L(15 + 65 * c + extra, M(), U(0, c)); };
    // Row r starts at 29 + 74r + (1 + 2r)d. A height of 218 gives d = 10 and knob tops at 39 and
    // 133; the labels follow 40 lower, or 30 lower under the smaller third knob.
    for (int r = 0; r < 2; ++r) {
        const Length y = L(29 + 74 * r, U(1, 1 + 2 * r));
        const Length below40 = L(69 + 74 * r, U(1, 1 + 2 * r));
        const Length below30 = L(59 + 74 * r, U(1, 1 + 2 * r));
        for (int c = 0; c < 3; ++c) {
            const int id = kPatchEffectValue1 + 3 * r + c;
            // The second row's knobs also carry the id of the knob above them: r = 1, c = 2 is
            // value 5 linked to value 2. The first row passes -1.
            const int linked = r == 1 ? kPatchEffectValue1 + c : -1;
            const int size = c < 2 ? 40 : 30;
            p.widgets.push_back(label(texts[c][1], texts[c][0], 0, false, column(c, 0), c < 2 ? below40 : below30, 65,
                                      c < 2 ? 17 : 34));
            p.widgets.push_back(knob(id, column(c, 17), y, size, size, linked));
        }
    }
    // Knob and label are 47 high together and the 77 adds 15 above and below, which centres the
    // pair: a height of 177 puts the knob at 65 and the label's end at 112, with 65 left.
    p.widgets.push_back(label("Damping Label", "Damping", 0, false, column(3, 0), L(45, U(2)), 65, 17));
    p.widgets.push_back(knob(kPatchEffectValue1 + 6, column(3, 17), L(15, U(2)), 30, 30));
    // Both buttons are placed from the bottom edge. Sync is raised by a further d, so the gap down
    // to Link is 4 + d and grows with the panel.
    p.widgets.push_back(button(WidgetKind::Button, kPatchEffectDelaySync, "Sync.", 1, L(287, M(), U(0, 4)),
                               L(-49, H(), U(1, -1)), 40, 13));
    p.widgets.push_back(
        button(WidgetKind::Link, kPatchEffectDelayLink, "Link", 1, L(287, M(), U(0, 4)), L(-32, H()), 40, 13));
    return p;
}

} // namespace

const EffectDescription& stereoDelayEffect()
{
    // Row 197 has a name but no module word, and no widget on the page stands for it.
    static const EffectDescription d{
        EffectFamily::Patch,
        2,
        -1,
        -1,
        0,
        {
            word(189, kStereoDelayMix, "Delay Dry/Wet", true, Text::Percent),
            word(190, kStereoDelayTime1, "Delay Time 1", false, Text::DelayLineMs),
            word(191, kStereoDelayFeedback1, "Delay Feedback 1"),
            word(192, kStereoDelayCross1, "Delay Cross Feedback 1"),
            word(193, kStereoDelayTime2, "Delay Time 2", false, Text::DelayLineMs),
            word(194, kStereoDelayFeedback2, "Delay Feedback 2"),
            word(195, kStereoDelayCross2, "Delay Cross Feedback 2"),
            word(196, kStereoDelayCutoff, "Delay Damping", false),
            nameOnly(197, "Delay ?? "),
            word(199, kStereoDelayGain, "Delay Output", false),
            step(980, kStereoDelayBypass, 2, "Delay Bypass"),
            step(983, kStereoDelaySync, 2, "Delay Sync"),
            stepSetOnly(984, kStereoDelayLink, 2, ""),
        },
        page(),
    };
    return d;
}

} // namespace vk::plugin
