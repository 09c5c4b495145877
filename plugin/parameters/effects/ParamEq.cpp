// The layers' parameter EQ (program effect type 3). Its page is a class of
// its own (gui/effects/VektariParamEqPanel.h: the curve, the bands' switches
// and the modulation panel).
#include "plugin/parameters/effects/EffectDescriptions.h"

#include "engine/core/Topology.h"
#include "engine/modules/ParamEq.h"
#include "plugin/parameters/ParameterIds.h"

namespace vk::plugin {

using namespace effect_description;

namespace {

// Row numbers interleave: control j puts its word at 49 + 2j and its amount at 50 + 2j, so j = 0
// gives 49 and 50, j = 9 gives 67 and 68, and 69 stays free for the output row after the loop.
std::vector<EffectParam> eqParams()
{
    // The order has to follow the module's constants from kParamEqLowShelfFrequency on, because j
    // both picks the text and is added to that constant.
    static const char* const controls[10] = {
        "EQ LF shelf cutoff",  "EQ LF shelf gain", "EQ Peak 1 frequency", "EQ Peak 1 gain",     "EQ Peak 1 Q",
        "EQ Peak 2 frequency", "EQ Peak 2 gain",   "EQ Peak 2 Q",         "EQ HF shelf cutoff", "EQ HF shelf gain",
    };
    std::vector<EffectParam> p = {word(48, kParamEqMix, "EQ Dry/Wet", true, EffectText::Percent)};
    for (int j = 0; j < 10; ++j) {
        const std::string name(controls[j]);
        p.push_back(word(49 + 2 * j, kParamEqLowShelfFrequency + j, name, false));
        p.push_back(amount(50 + 2 * j, 2 + j, name + " Modulation Amount"));
        // The source row repeats the 2 + j and the row number 50 + 2j of the amount just above, so
        // a change to one line has to be made in the other.
        p.push_back(source(300 + j, 2 + j, 50 + 2 * j, name + " Modulation Source"));
    }
    p.push_back(word(69, kParamEqGain, "EQ Output", false));
    p.push_back(step(334, kParamEqBypass, 2, "EQ bypass"));
    p.push_back(step(335, kParamEqLowShelfOn, 2, "EQ LF Shelf On/Off"));
    p.push_back(step(336, kParamEqPeak1On, 2, "EQ Peak 1 On/Off"));
    p.push_back(step(337, kParamEqPeak2On, 2, "EQ Peak 2 On/Off"));
    p.push_back(step(338, kParamEqHighShelfOn, 2, "EQ HF Shelf On/Off"));
    return p;
}

} // namespace

const EffectDescription& paramEqEffect()
{
    // Built at the first call and shared by the later ones, so the reference stays valid until the
    // program ends.
    static const EffectDescription d{
        EffectFamily::Program, 3, kSlotEq1, kSlotEq2, 0, eqParams(), {true, kEffectEqBypass, kEffectEqSource1, {}, {}},
    };
    return d;
}

} // namespace vk::plugin
