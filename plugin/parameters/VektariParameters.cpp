#include "VektariParameters.h"

#include "ConnectionMappers.h"
#include "EffectLineMappers.h"
#include "FxMappers.h"
#include "ModuleMappers.h"
#include "OscillatorMappers.h"
#include "PatchMappers.h"
#include "RoutingMappers.h"
#include "SelectorResync.h"
#include "SequencerMappers.h"

#include "program/KernelProgram.h"

#include <cstdio>
#include <mutex>

namespace vk::plugin {

namespace {

juce::String format(const char* pattern, char layer, int n)
{
    char text[32];
    std::snprintf(text, sizeof text, pattern, layer, n);
    return text;
}

struct RouteDestination {
    int slot, input, extra;
};

// The nine destinations of the Galaxy routers and of the keyboard routers,
// in the order of their selectors' steps (the first is "none").
constexpr RouteDestination kGalaxyDestinations[9] = {{-1, -1, 0}, {2, 0, 114}, {3, 0, 114}, {2, 2, 1},  {3, 2, 1},
                                                     {4, 1, 147}, {5, 1, 147}, {5, 2, 0},   {8, 2, 1}};
constexpr RouteDestination kKeyboardDestinations[9] = {{-1, -1, 0}, {2, 0, 127}, {3, 0, 127}, {2, 2, 15}, {3, 2, 15},
                                                       {4, 1, 159}, {5, 1, 159}, {5, 2, 0},   {8, 2, 15}};

} // namespace

VektariParameters::VektariParameters(VektariKernelProgram& program, MapperManagerListener* listener)
    : ParameterMapping(program, listener), vektari_(program)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    buildParameterTable();
    for (int i = 0; i < ParameterSlotCount; ++i)
        notifyValueChanged(i, 0.0f);
    resyncSelectors(*this);
}

void VektariParameters::buildTable() { buildParameterTable(); }

void VektariParameters::buildParameterTable()
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    buildLayer(0);
    buildLayer(1);
    buildPatchSlots();
}

void VektariParameters::buildLayer(int layer)
{
    SoftwareKernelProgram& p = vektari_;
    const int part = layer + 1;
    const char L = layer == 0 ? 'U' : 'L';
    auto at = [layer](int u) { return layerParameterIndex(static_cast<unsigned>(u), layer); };
    auto name = [L](const char* rest) { return juce::String::charToString(static_cast<juce::juce_wchar>(L)) + rest; };
    auto put = [this, &at](int u, ParameterMapper* m) { setMapper(at(u), m); };
    auto normal = [&](int u, const char* shortName, const char* longName, int slot, int word) {
        put(u, new ParameterMapperNormal(name(shortName), longName, p, slot, word, part));
    };
    auto discrete = [&](int u, const juce::String& shortName, const juce::String& longName, int slot, int word, int n) {
        put(u, new ParameterMapperDiscrete(shortName, longName, p, part, slot, word, n));
    };
    auto connection = [&](int u, const char* shortName, const char* longName, int sourceSlot, int destSlot,
                          int destInput, int extra) {
        put(u, new ParameterMapperConnectionAmount(name(shortName), longName, p,
                                                   {part, sourceSlot, 0, 0, destSlot, destInput}, extra));
    };

    put(213, new Vco1WaveMapper(name("Osc1Wav"), "Oscillator 1 Wave Shape", p, part, *this));
    put(2, new Vco1Range(name("Osc1Rng"), "Osc 1 Coarse", p, part));
    put(214, new Vco2WaveMapper(name("Osc2Wav"), "Oscillator 2 Wave Shape", p, part));
    normal(3, "Osc2Rng", "Oscillator 2 coarse", 3, 10);
    put(215, new Vco2LowFreq(name("Osc2CoT"), "Oscillator 2 Low Freq", part, p));
    normal(4, "Osc2FiT", "Oscillator 2 fine tune", 3, 9);
    discrete(5, name("Osc2Syn"), "Oscillator 2 sync", 3, 11, 2);
    connection(9, "OscCMod", "Oscillator cross-modulation", 3, 2, 0, 132);
    auto* lfoMod = new ParameterMapperOscModAmount(name("OscLfoM"), "VCO LFO Mod", p, {part, 29, 0, 0, 2, 0},
                                                   {part, 29, 0, 0, 3, 0}, 114, 114);
    put(6, lfoMod);
    auto* envMod = new ParameterMapperOscModAmount(name("OscEnvM"), "VCO Env1 Mod", p, {part, 7, 0, 0, 2, 0},
                                                   {part, 7, 0, 0, 3, 0}, 132, 132);
    put(7, envMod);
    put(216, new ParameterMapperOscMod3Switch(name("OscModS"), "VCO Mod Select", lfoMod, envMod, part, *this));
    auto* pulseWidth = new ParameterMapperPWMMod(p, *this, part);
    put(8, pulseWidth);
    put(217, pulseWidth);
    put(10, new ParameterMapperPanAmount(name("OscMix"), "Oscillator Mixer", p, part));
    normal(11, "HpfCut", "HPF cutoff", 4, 7);
    normal(12, "LpfCut", "Cutoff", 5, 7);
    normal(13, "LpfRes", "Resonance", 5, 8);
    put(14, new ParameterMapperIncrementFilterSlope(name("LpfSlop"), "Filter slope", p, 5, 11, part, *this));
    auto* envAmount = new ParameterMapper2ConnectionAmount(name("LpfEnvM"), "Filter envelope modulation amount", p,
                                                           {part, 7, 0, 0, 5, 1}, {part, 6, 0, 0, 5, 1}, 65);
    put(16, envAmount);
    put(15, new ParameterMapper2ConnectionSwitch(name("LpfEnvS"), "Filter envelope modulation source", p, part,
                                                 {6, 0}, {7, 0}, 0, 5, 1, 65, envAmount));
    connection(17, "LfoFilt", "Filter LFO modulation amount", 29, 5, 1, 145);
    connection(18, "FiltKF", "Filter Keyboard Follow Amount", 1, 5, 1, 193);
    normal(21, "Env1Att", "Env 1 Attack", 7, 8);
    normal(22, "Env1Dec", "Env 1 Decay", 7, 10);
    normal(23, "Env1Sus", "Env 1 Sustain", 7, 15);
    normal(24, "Env1Rel", "Env 1 Release", 7, 11);
    discrete(219, name("Env1Pol"), "Envelope 1 polarity", 7, 21, 2);
    put(218, new KeyFollow2EnvMapper(name("Env1KF"), "Envelope 1 keyboard follow", *this, p, 7, part));
    normal(25, "Env2Att", "Env 2 Attack", 6, 8);
    normal(26, "Env2Dec", "Env 2 Decay", 6, 10);
    normal(27, "Env2Sus", "Env 2 Sustain", 6, 15);
    normal(28, "Env2Rel", "Env 2 Release", 6, 11);
    put(220, new KeyFollow2EnvMapper(name("Env2KF"), "Envelope 2 keyboard follow", *this, p, 6, part));
    put(211, new LfoWaveMapper(name("LfoWave"), "LFO Wave Shape", p, part));
    put(0, new LfoRateMapper(name("LfoRate"), "LFO Rate", p, part));
    put(212, new LfoSyncMapper(name("LfoSync"), "LFO Sync", p, part, 23, 11, 2, *this));
    normal(1, "LfoDeca", "LFO Delay", 29, 7);
    connection(19, "VcaEnv", "VCA envelope 2 modulation amount", 6, 8, 4, 0);
    connection(20, "VcaLfo", "VCA LFO modulation amount", 29, 8, 2, 1);

    auto* trigSteps = new SeqTrigStepMapper(*this, p, part);
    for (int u = 482; u <= 513; ++u)
        put(u, trigSteps);
    put(589, trigSteps);
    put(578, new SeqTrigMapper(name("SqPlM"), *this, p, part));
    put(221, new ParameterMapperSeqManualButton(name("SeqTrBt"), "Seq Trig Button", p, part));
    for (int i = 0; i < 32; ++i) {
        put(450 + i, new ParameterMapperNormal(format("%cSeqS%2d", L, i + 1), "Step " + juce::String(i), p, 24,
                                               119 + i, part));
        const juce::String gate = format("%cSeqG%2d", L, i + 1);
        discrete(514 + i, gate, gate, 24, 55 + i, 2);
        const juce::String accent = format("%cSeqA%2d", L, i + 1);
        discrete(546 + i, accent, accent, 24, 23 + i, 2);
    }
    discrete(581, name("SeqQ"), "Sequencer Time Quantize", 24, 10, 129);
    discrete(582, name("SeqLen"), "Sequence Length", 24, 12, 32);
    normal(44, "SeqSwng", "Sequence Swing", 24, 13);
    normal(43, "SeqGlid", "Sequencer Smooth", 24, 19);
    discrete(579, name("SeqMode"), "Sequencer Mode", 24, 14, 5);
    normal(40, "SeqAccA", "Sequencer Accent Attack", 24, 20);
    normal(41, "SeqAccD", "Sequencer Accent Decay", 24, 22);
    normal(42, "SeqAccL", "Sequencer Accent Level", 24, 21);
    discrete(580, name("SeqSync"), "Sequencer Synchro", 24, 15, 2);
    normal(39, "SeqRate", "Sequencer Rate", 24, 9);
    for (int n = 1; n <= 3; ++n) {
        auto* out = new SeqOutConnMapper(*this, p, part, at(585 + n), at(582 + n), at(44 + n), n - 1);
        put(585 + n, out);
        put(582 + n, out);
        put(44 + n, out);
    }
    normal(29, "GalRat1", "Galaxy Lfo1 Rate", 25, 11);
    normal(30, "GalRat2", "Galaxy Lfo2 Rate", 25, 12);
    normal(31, "GalRat3", "Galaxy Lfo3 Rate", 25, 13);
    normal(32, "GalAng", "Galaxy Angle", 25, 20);
    discrete(439, name("GalFree"), "Galaxy Free Running", 25, 22, 2);
    discrete(440, name("GalSync"), "Galaxy Midi Sync", 25, 21, 2);
    for (int n = 1; n <= 3; ++n) {
        const juce::String shape = format("%cGalSha%1d", L, n);
        discrete(440 + n, shape, shape, 25, 7 + n, 4);
    }

    // The routers: amount slot `amount + n`, destination selector `dest + n`.
    auto routers = [&](const char* base, const char* longBase, int amount, int dest, int sourceSlot, int sourcePort,
                       const RouteDestination* destinations, bool signedText) {
        for (int n = 1; n <= 3; ++n) {
            auto* r = new ParameterMapperRouter(format(base, L, n), longBase + juce::String(n) + " Amount", *this, p,
                                                part, -1, at(dest + n), at(amount + n), n);
            r->addSource(sourceSlot, sourcePort);
            for (int k = 0; k < 9; ++k)
                r->addDestination(destinations[k].slot, destinations[k].input, destinations[k].extra);
            if (signedText)
                r->setTextMode(ParameterMapperRouter::kSignedText);
            put(dest + n, r);
            put(amount + n, r);
        }
    };
    routers("%cGXRot%1d", "X Axis Mod ", 32, 443, 25, 4, kGalaxyDestinations, false);
    routers("%cGYRot%1d", "Y Axis Mod ", 35, 446, 25, 5, kGalaxyDestinations, false);
    normal(596, "VeloY0", "Velocity Curve Y0", 1, 31);
    normal(597, "VeloX1", "Velocity Curve X1", 1, 32);
    normal(598, "VeloY1", "Velocity Curve Y1", 1, 33);
    normal(599, "VeloY2", "Velocity Curve Y2", 1, 34);
    normal(606, "AfterY0", "Aftertouch Curve Y0", 1, 35);
    normal(607, "AfterX1", "Aftertouch Curve X1", 1, 36);
    normal(608, "AfterY1", "Aftertouch Curve Y1", 1, 37);
    normal(609, "AfterY2", "Aftertouch Curve Y2", 1, 38);
    routers("%cKeybV%1d", "Keyb Velo ", 592, 589, 1, 4, kKeyboardDestinations, true);
    routers("%cKeybA%1d", "Keyb Aftertouch ", 602, 599, 1, 6, kKeyboardDestinations, true);

    for (int slot = 0; slot < 2; ++slot) {
        auto* effect = new EffectSelectorMapper(*this, p, layer, slot);
        for (int u = kEffectSlotFirst + kEffectSlotSize * slot; u < kEffectSlotFirst + kEffectSlotSize * (slot + 1); ++u)
            put(u, effect);
        for (int u = kEffectSlotExtendedFirst + kEffectSlotExtendedSize * slot;
             u < kEffectSlotExtendedFirst + kEffectSlotExtendedSize * (slot + 1); ++u)
            put(u, effect);
    }
}

void VektariParameters::buildPatchSlots()
{
    SoftwareKernelProgram& p = vektari_;
    VektariKernelProgram& v = vektari_;

    for (int j = 0; j < 2; ++j) {
        auto* fx = new FxSelectorMapper(*this, v, j);
        setMapper(kPatchEffectExtendedFirst + kPatchEffectExtendedSize * j, fx);
        for (int i = 0; i < kPatchEffectSize; ++i)
            setMapper(kPatchEffectFirst + kPatchEffectSize * j + i, fx);
        for (int i = 1; i < kPatchEffectExtendedSize; ++i)
            setMapper(kPatchEffectExtendedFirst + kPatchEffectExtendedSize * j + i, fx);
    }

    auto* playMode = new PlayModeMapper(*this, v);
    for (int i : {971, 972, 974, 973})
        setMapper(i, playMode);

    setMapper(186, new ParameterMapperNormal("ArpRate", "ArpRate", p, 40, 13, 0));
    setMapper(975, new ParameterMapperDiscrete("ArpRange", "ArpRange", p, 0, 40, 11, 4));
    setMapper(233, new ParameterMapperDiscrete("ArpSync", "ArpSync", p, 0, 40, 14, 2));

    auto* multi = new VektariMultiParamsMapper(v, *this);
    for (int i : {184, 185, 187, 188, 978, 234, 235, 976, 977, 1009})
        setMapper(i, multi);

    // Bend and LFO routing: created 238, 242, 240, 244, 236, 237, 239, 241,
    // 243, stored in index order.
    ParameterMapper* routing[9] = {};
    routing[238 - 236] = new VekVCOBendAmount(v);
    routing[242 - 236] = new ParameterMapper2DoubleConnectionAmount("VCOLFOAm", "VCOLFOAmt", v, {30, 0, 0, 2, 0},
                                                                    {30, 0, 0, 3, 0});
    routing[240 - 236] = new VkVCFBendAmount(v);
    routing[244 - 236] = new ParameterMapperDoubleConnectionAmount("VCFLFOAm", "VCFLFOAmt", {30, 0, 0, 5, 1}, v);
    routing[236 - 236] = new ParameterMapperDoubleConnectionSwitchVCO("VCO1BndS", "VCO1BendSw", {1, 5, 0, 2, 0}, 160,
                                                                      238, *this, v);
    routing[237 - 236] = new ParameterMapperDoubleConnectionSwitchVCO("VCO2BndS", "VCO2BendSw", {1, 5, 0, 3, 0}, 160,
                                                                      238, *this, v);
    routing[239 - 236] = new ParameterMapperDoubleConnectionSwitchVCF("VCFBendS", "VCFBendSw", {1, 5, 0, 5, 1}, 160,
                                                                      240, *this, v);
    routing[241 - 236] = new ParameterMapper2DoubleConnectionSwitch("VCOLFOSw", "VCOLFOSw", *this, v, {30, 0, 0, 3, 0},
                                                                    {30, 0, 0, 2, 0}, 114, 242);
    routing[243 - 236] = new ParameterMapperDoubleConnectionSwitchVCF("VCFLFOSw", "VCFLFOSw", {30, 0, 0, 5, 1}, 147,
                                                                      244, *this, v);
    for (int i = 0; i < 9; ++i)
        setMapper(236 + i, routing[i]);

    setMapper(246, new LfoRiseTimeMapper(p));
    setMapper(245, new ParameterMapperLFOButton("LFOTrBtn", "LFOTrBtn", p));
    auto* portamento = new ParameterMapperPortamentoAmount("Port", "Portamento", p, *this);
    setMapper(248, portamento);
    setMapper(247, new ParameterMapperPortamentoIncrement("PortSw", "Portamento Switch", portamento, *this, 248, p));
}

} // namespace vk::plugin
