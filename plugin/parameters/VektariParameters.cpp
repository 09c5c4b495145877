/*
 * Builds the table that links parameter indices to the mappers that act on the kernel program.
 * buildLayer runs once per layer with the same upper-layer indices and converts them to that
 * layer's own, and buildPatchSlots adds the controls that exist once for the patch. Controls that
 * depend on each other share one mapper under several indices, or hold their partner's slot index,
 * or hold a pointer to a partner that must then be created first. The constructor works in three
 * stages under one lock: fill the table, notify every slot, and let the selectors read their state
 * back.
 */
#include "plugin/parameters/VektariParameters.h"

#include "plugin/parameters/ConnectionMappers.h"
#include "plugin/parameters/EffectLineMappers.h"
#include "plugin/parameters/FxMappers.h"
#include "plugin/parameters/ModuleMappers.h"
#include "plugin/parameters/OscillatorMappers.h"
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/PatchMappers.h"
#include "plugin/parameters/RoutingMappers.h"
#include "plugin/parameters/SelectorResync.h"
#include "plugin/parameters/SequencerMappers.h"

#include "engine/modules/Envelope.h"
#include "engine/modules/Galaxy.h"
#include "engine/modules/GlobalModules.h"
#include "engine/modules/Keyboard.h"
#include "engine/modules/Lfo.h"
#include "engine/modules/RiseEnvelope.h"
#include "engine/modules/StepSequencer.h"
#include "engine/modules/Vcf.h"
#include "engine/modules/Vco.h"
#include "engine/program/KernelProgram.h"

#include <cstdio>
#include <mutex>

namespace vk::plugin {

namespace {

// The pattern must take a character and then an int, in that order: "%cSeqS%2d" with 'U' and 3
// gives "USeqS 3". The buffer holds 31 characters and the terminator, and longer text is cut.
juce::String format(const char* pattern, char layer, int n)
{
    char text[32];
    std::snprintf(text, sizeof text, pattern, layer, n);
    return text;
}

// One selectable target of a router: the module slot, the input on it, and the extra word handed
// to the connection. A slot and input of -1 stand for no destination.
struct RouteDestination {
    int slot, input, extra;
};

// The nine destinations of the Galaxy routers and of the keyboard routers,
// in the order of their selectors' steps (the first is "none"): the module
// input, and the connections' extra word, which differs by source.
constexpr RouteDestination kGalaxyDestinations[9] = {
    {-1, -1, 0}, // none
    {kSlotOsc1, 0, 114}, // oscillator 1 pitch
    {kSlotOsc2, 0, 114}, // oscillator 2 pitch
    {kSlotOsc1, 2, 1}, // oscillator 1 pulse width
    {kSlotOsc2, 2, 1}, // oscillator 2 pulse width
    {kSlotFilter1, 1, 147}, // high-pass cutoff
    {kSlotFilter2, 1, 147}, // low-pass cutoff
    {kSlotFilter2, 2, 0}, // low-pass resonance
    {kSlotAmp, 2, 1}, // amplifier tremolo
};
// The order has to match kGalaxyDestinations, because a selector step is simply a position in the
// table. Step 6 is the low-pass cutoff in both, with the extra word 159 here and 147 there.
constexpr RouteDestination kKeyboardDestinations[9] = {
    {-1, -1, 0},        {kSlotOsc1, 0, 127},    {kSlotOsc2, 0, 127},    {kSlotOsc1, 2, 15},
    {kSlotOsc2, 2, 15}, {kSlotFilter1, 1, 159}, {kSlotFilter2, 1, 159}, {kSlotFilter2, 2, 0},
    {kSlotAmp, 2, 15},
};

} // namespace

VektariParameters::VektariParameters(VektariKernelProgram& program, MapperManagerListener* listener)
    : ParameterMapping(program, listener),
      vektari_(program)
{
    // Held across all three stages, so another thread that takes this lock cannot meet a
    // half-built table. buildParameterTable and resyncSelectors lock it again, which works only
    // because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> guard(lock());
    buildParameterTable();
    // Runs after the whole table is filled, so whoever reacts to a notice can already reach
    // mappers in other slots.
    for (int i = 0; i < ParameterSlotCount; ++i)
        notifyValueChanged(i, 0.0f);
    // Comes last because it looks the selectors up in the table and needs them in place.
    resyncSelectors(*this);
}

// Fills the table only. The notices and the selector read-back that the constructor adds are not
// part of this call.
void VektariParameters::buildTable()
{
    buildParameterTable();
}

// Takes the lock itself because it is also reached through buildTable, where the constructor's
// guard is not in force.
void VektariParameters::buildParameterTable()
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    buildLayer(0);
    buildLayer(1);
    buildPatchSlots();
}

// Creates the mappers of one layer. The layer must be 0 or 1: layer 0 is part 1 with the prefix
// 'U', and layer 1 is part 2 with 'L'. Every index below is written as the upper layer's and must
// pass through at(), directly or by way of put(), before it means a slot of this layer.
void VektariParameters::buildLayer(int layer)
{
    SoftwareKernelProgram& p = vektari_;
    const int part = layer + 1;
    const char L = layer == 0 ? 'U' : 'L';
    // The distance between the layers is not constant, so a fixed offset cannot replace this call:
    // the filter envelope source goes from 15 to 107, but oscillator 1's wave from 213 to 224.
    auto at = [layer](int u) { return layerParameterIndex(static_cast<unsigned>(u), layer); };
    // Puts the layer letter in front, so "Osc1Wav" becomes "UOsc1Wav" or "LOsc1Wav".
    auto name = [L](const char* rest) { return juce::String::charToString(static_cast<juce::juce_wchar>(L)) + rest; };
    auto put = [this, &at](int u, ParameterMapper* m) { setMapper(at(u), m); };
    // Adds the layer letter to the short name itself, so callers pass the bare text; the long name
    // is the same in both layers.
    auto normal = [&](int u, const char* shortName, const char* longName, int slot, int word) {
        put(u, new ParameterMapperNormal(name(shortName), longName, p, slot, word, part));
    };
    // Unlike normal, this takes finished names, because the sequencer lanes pass text that already
    // carries the letter. The mapper's constructor also wants the part before the slot, where
    // ParameterMapperNormal wants it last; these are all ints, so a swap would still compile.
    auto discrete = [&](int u, const juce::String& shortName, const juce::String& longName, int slot, int word, int n) {
        put(u, new ParameterMapperDiscrete(shortName, longName, p, part, slot, word, n));
    };
    // Covers connections that start at port 0 of a module in this part. A source on another port
    // cannot be expressed here and needs its own mapper, as the routers below have.
    auto connection = [&](int u, const char* shortName, const char* longName, int sourceSlot, int destSlot,
                          int destInput, int extra) {
        put(u, new ParameterMapperConnectionAmount(name(shortName), longName, p,
                                                   {part, sourceSlot, 0, 0, destSlot, destInput}, extra));
    };
    // A connection of this part from (slot, port 0) to (slot, input).
    auto link = [part](int sourceSlot, int destSlot, int destInput) -> ConnectionRef {
        return {part, sourceSlot, 0, 0, destSlot, destInput};
    };

    // Oscillators.
    put(kParamOsc1Wave, new Vco1WaveMapper(name("Osc1Wav"), "Oscillator 1 Wave Shape", p, part, *this));
    put(kParamOsc1Range, new Vco1Range(name("Osc1Rng"), "Osc 1 Coarse", p, part));
    put(kParamOsc2Wave, new Vco2WaveMapper(name("Osc2Wav"), "Oscillator 2 Wave Shape", p, part));
    normal(kParamOsc2Range, "Osc2Rng", "Oscillator 2 coarse", kSlotOsc2, kVcoCoarse);
    put(kParamOsc2LowFreq, new Vco2LowFreq(name("Osc2CoT"), "Oscillator 2 Low Freq", part, p));
    normal(kParamOsc2FineTune, "Osc2FiT", "Oscillator 2 fine tune", kSlotOsc2, kVcoFine);
    discrete(kParamOsc2Sync, name("Osc2Syn"), "Oscillator 2 sync", kSlotOsc2, kVcoSync, 2);
    connection(kParamOscCrossMod, "OscCMod", "Oscillator cross-modulation", kSlotOsc2, kSlotOsc1, 0, 132);
    // One amount drives two connections, from the LFO source to the pitch input of each
    // oscillator. The pointer is kept because the selector below needs it.
    auto* lfoMod
        = new ParameterMapperOscModAmount(name("OscLfoM"), "VCO LFO Mod", p, link(kPanelLfoSourceSlot, kSlotOsc1, 0),
                                          link(kPanelLfoSourceSlot, kSlotOsc2, 0), 114, 114);
    put(kParamOscLfoMod, lfoMod);
    auto* envMod
        = new ParameterMapperOscModAmount(name("OscEnvM"), "VCO Env1 Mod", p, link(kPanelEnv1Slot, kSlotOsc1, 0),
                                          link(kPanelEnv1Slot, kSlotOsc2, 0), 132, 132);
    put(kParamOscEnvMod, envMod);
    // Takes both amount mappers by pointer, so it has to be created after lfoMod and envMod.
    put(kParamOscModSelect,
        new ParameterMapperOscMod3Switch(name("OscModS"), "VCO Mod Select", lfoMod, envMod, part, *this));
    // A single object serves the amount and the mode, so it can tell from the index which one is
    // set and combine the two. resyncSelectors reads it back through the mode's slot.
    auto* pulseWidth = new ParameterMapperPWMMod(p, *this, part);
    put(kParamOscPwmAmount, pulseWidth);
    put(kParamOscPwmMode, pulseWidth);
    put(kParamOscMix, new ParameterMapperPanAmount(name("OscMix"), "Oscillator Mixer", p, part));

    // Filters.
    normal(kParamHpfCutoff, "HpfCut", "HPF cutoff", kSlotFilter1, kVcfCutoff);
    normal(kParamLpfCutoff, "LpfCut", "Cutoff", kSlotFilter2, kVcfCutoff);
    normal(kParamLpfResonance, "LpfRes", "Resonance", kSlotFilter2, kVcfResonance);
    put(kParamLpfSlope, new ParameterMapperIncrementFilterSlope(name("LpfSlop"), "Filter slope", p, kSlotFilter2,
                                                                kVcfMode, part, *this));
    // Holds the link from envelope 1 first and the link from envelope 2 second, both into the
    // low-pass cutoff input with the extra word 65.
    auto* envAmount = new ParameterMapper2ConnectionAmount(name("LpfEnvM"), "Filter envelope modulation amount", p,
                                                           link(kPanelEnv1Slot, kSlotFilter2, 1),
                                                           link(kPanelEnv2Slot, kSlotFilter2, 1), 65);
    put(kParamLpfEnvAmount, envAmount);
    // The sources are listed with envelope 2 first, the reverse of the links in envAmount, so the
    // two orders must not be mixed up when either is edited. Destination, input and extra word
    // match those of envAmount, which has to exist by now because it is passed in.
    put(kParamLpfEnvSource, new ParameterMapper2ConnectionSwitch(name("LpfEnvS"), "Filter envelope modulation source",
                                                                 p, part, {kPanelEnv2Slot, 0}, {kPanelEnv1Slot, 0}, 0,
                                                                 kSlotFilter2, 1, 65, envAmount));
    connection(kParamLpfLfoAmount, "LfoFilt", "Filter LFO modulation amount", kPanelLfoSourceSlot, kSlotFilter2, 1,
               145);
    connection(kParamLpfKeyFollow, "FiltKF", "Filter Keyboard Follow Amount", kSlotKeyboard, kSlotFilter2, 1, 193);

    // Envelopes (the panel's numbering, see ParameterIds.h).
    normal(kParamEnv1Attack, "Env1Att", "Env 1 Attack", kPanelEnv1Slot, kEnvAttack);
    normal(kParamEnv1Decay, "Env1Dec", "Env 1 Decay", kPanelEnv1Slot, kEnvDecay);
    normal(kParamEnv1Sustain, "Env1Sus", "Env 1 Sustain", kPanelEnv1Slot, kEnvSustain);
    normal(kParamEnv1Release, "Env1Rel", "Env 1 Release", kPanelEnv1Slot, kEnvRelease);
    discrete(kParamEnv1Polarity, name("Env1Pol"), "Envelope 1 polarity", kPanelEnv1Slot, kEnvInvert, 2);
    put(kParamEnv1KeyFollow,
        new KeyFollow2EnvMapper(name("Env1KF"), "Envelope 1 keyboard follow", *this, p, kPanelEnv1Slot, part));
    // Envelope 2 repeats envelope 1's controls on its own module, except that it gets no polarity
    // slot.
    normal(kParamEnv2Attack, "Env2Att", "Env 2 Attack", kPanelEnv2Slot, kEnvAttack);
    normal(kParamEnv2Decay, "Env2Dec", "Env 2 Decay", kPanelEnv2Slot, kEnvDecay);
    normal(kParamEnv2Sustain, "Env2Sus", "Env 2 Sustain", kPanelEnv2Slot, kEnvSustain);
    normal(kParamEnv2Release, "Env2Rel", "Env 2 Release", kPanelEnv2Slot, kEnvRelease);
    put(kParamEnv2KeyFollow,
        new KeyFollow2EnvMapper(name("Env2KF"), "Envelope 2 keyboard follow", *this, p, kPanelEnv2Slot, part));

    // LFO and amplifier.
    put(kParamLfoWave, new LfoWaveMapper(name("LfoWave"), "LFO Wave Shape", p, part));
    put(kParamLfoRate, new LfoRateMapper(name("LfoRate"), "LFO Rate", p, part));
    put(kParamLfoSync, new LfoSyncMapper(name("LfoSync"), "LFO Sync", p, part, kSlotLfo, kLfoSync, 2, *this));
    // This time is written to the module that feeds the LFO connections, kPanelLfoSourceSlot, and
    // not to kSlotLfo, which the sync control addresses.
    normal(kParamLfoDelay, "LfoDeca", "LFO Delay", kPanelLfoSourceSlot, kRiseEnvTime);
    connection(kParamVcaEnvAmount, "VcaEnv", "VCA envelope 2 modulation amount", kPanelEnv2Slot, kSlotAmp, 4, 0);
    // Ends at amplifier input 2, the same input as the last destination of the routers, while the
    // envelope above uses input 4.
    connection(kParamVcaLfoAmount, "VcaLfo", "VCA LFO modulation amount", kPanelLfoSourceSlot, kSlotAmp, 2, 1);

    // Sequencer.
    auto* trigSteps = new SeqTrigStepMapper(*this, p, part);
    for (int k = 0; k < kSeqStepCount; ++k)
        put(kParamSeqStepTrigger1 + k, trigSteps);
    put(kParamSeqTriggerMode, trigSteps);
    put(kParamSeqTriggerSource, new SeqTrigMapper(name("SqPlM"), *this, p, part));
    put(kParamSeqTriggerButton, new ParameterMapperSeqManualButton(name("SeqTrBt"), "Seq Trig Button", *this, p, part));
    // k counts from 0 for slots and lane words, while the short names count from 1: k = 0 writes
    // the first word of each lane and is called "USeqS 1" in layer 0.
    for (int k = 0; k < kSeqStepCount; ++k) {
        put(kParamSeqStepValue1 + k, new ParameterMapperNormal(format("%cSeqS%2d", L, k + 1), "Step " + juce::String(k),
                                                               p, kSlotStepSequencer, kSeqLaneValues + k, part));
        const juce::String glide = format("%cSeqG%2d", L, k + 1);
        discrete(kParamSeqStepGlide1 + k, glide, glide, kSlotStepSequencer, kSeqLaneGlides + k, 2);
        const juce::String accent = format("%cSeqA%2d", L, k + 1);
        discrete(kParamSeqStepAccent1 + k, accent, accent, kSlotStepSequencer, kSeqLaneAccents + k, 2);
    }
    discrete(kParamSeqQuantize, name("SeqQ"), "Sequencer Time Quantize", kSlotStepSequencer, kSeqDivision, 129);
    discrete(kParamSeqLength, name("SeqLen"), "Sequence Length", kSlotStepSequencer, kSeqLastStep, 32);
    normal(kParamSeqSwing, "SeqSwng", "Sequence Swing", kSlotStepSequencer, kSeqSwing);
    normal(kParamSeqSmooth, "SeqGlid", "Sequencer Smooth", kSlotStepSequencer, kSeqLaneGlide);
    discrete(kParamSeqMode, name("SeqMode"), "Sequencer Mode", kSlotStepSequencer, kSeqOrder, 5);
    normal(kParamSeqAccentAttack, "SeqAccA", "Sequencer Accent Attack", kSlotStepSequencer, kSeqLaneAttack);
    normal(kParamSeqAccentDecay, "SeqAccD", "Sequencer Accent Decay", kSlotStepSequencer, kSeqLaneDecay);
    normal(kParamSeqAccentLevel, "SeqAccL", "Sequencer Accent Level", kSlotStepSequencer, kSeqLaneLevel);
    discrete(kParamSeqSync, name("SeqSync"), "Sequencer Synchro", kSlotStepSequencer, kSeqHostTempo, 2);
    normal(kParamSeqRate, "SeqRate", "Sequencer Rate", kSlotStepSequencer, kSeqTempo);
    for (int n = 0; n < kRouterCount; ++n) {
        // The mapper receives final slot numbers, already passed through at(), because it compares
        // them with the incoming index to tell source, destination and amount apart. Here n counts
        // from 0, and the mapper adds 1 for its names.
        auto* out = new SeqOutConnMapper(*this, p, part, at(kParamSeqOutSource1 + n), at(kParamSeqOutDest1 + n),
                                         at(kParamSeqOutAmount1 + n), n);
        // All three slots hold the same object, so a new source or destination can bring the
        // amount along.
        put(kParamSeqOutSource1 + n, out);
        put(kParamSeqOutDest1 + n, out);
        put(kParamSeqOutAmount1 + n, out);
    }

    // Galaxy.
    normal(kParamGalaxyRate1, "GalRat1", "Galaxy Lfo1 Rate", kSlotGalaxy, kGalaxyRate1);
    // The three rate parameters have consecutive indices, so the offset is added to the
    // upper-layer number before at() converts it.
    normal(kParamGalaxyRate1 + 1, "GalRat2", "Galaxy Lfo2 Rate", kSlotGalaxy, kGalaxyRate2);
    normal(kParamGalaxyRate1 + 2, "GalRat3", "Galaxy Lfo3 Rate", kSlotGalaxy, kGalaxyRate3);
    normal(kParamGalaxyAngle, "GalAng", "Galaxy Angle", kSlotGalaxy, kGalaxyAngle);
    discrete(kParamGalaxyFreeRunning, name("GalFree"), "Galaxy Free Running", kSlotGalaxy, kGalaxyFreeRun, 2);
    discrete(kParamGalaxyMidiSync, name("GalSync"), "Galaxy Midi Sync", kSlotGalaxy, kGalaxySync, 2);
    for (int n = 0; n < kGalaxyLfoCount; ++n) {
        const juce::String shape = format("%cGalSha%1d", L, n + 1);
        discrete(kParamGalaxyShape1 + n, shape, shape, kSlotGalaxy, kGalaxyShape1 + n, 4);
    }

    // The routers: the first amount and destination selector slots of three.
    auto routers = [&](const char* base, const char* longBase, int amount1, int dest1, int sourceSlot, int sourcePort,
                       const RouteDestination* destinations, bool signedText) {
        // Builds three routers with one fixed source each. The source selector is -1 because no
        // parameter chooses the source, and the last argument runs from 1 to 3, unlike the
        // sequencer outputs, which pass 0 to 2.
        for (int n = 0; n < kRouterCount; ++n) {
            auto* r = new ParameterMapperRouter(format(base, L, n + 1), longBase + juce::String(n + 1) + " Amount",
                                                *this, p, part, -1, at(dest1 + n), at(amount1 + n), n + 1);
            r->addSource(sourceSlot, sourcePort);
            // The destinations are added in table order, which ties them to the selector's steps:
            // the first entry, "none", answers to step 0. Reordering a table would change what
            // stored selector values mean.
            for (int k = 0; k < 9; ++k)
                r->addDestination(destinations[k].slot, destinations[k].input, destinations[k].extra);
            if (signedText)
                r->setTextMode(ParameterMapperRouter::kSignedText);
            // Destination and amount go to the same router, so either change can act on the one
            // connection they describe.
            put(dest1 + n, r);
            put(amount1 + n, r);
        }
    };
    routers("%cGXRot%1d", "X Axis Mod ", kParamGalaxyXAmount1, kParamGalaxyXDest1, kSlotGalaxy, kGalaxyXRotatedPort,
            kGalaxyDestinations, false);
    // Shares the destination table with the X routers; only the parameter slots, the names and the
    // source port differ.
    routers("%cGYRot%1d", "Y Axis Mod ", kParamGalaxyYAmount1, kParamGalaxyYDest1, kSlotGalaxy, kGalaxyYRotatedPort,
            kGalaxyDestinations, false);

    // Keyboard modulation.
    normal(kParamVelocityCurveY0, "VeloY0", "Velocity Curve Y0", kSlotKeyboard, kKeyVelocityA);
    // The curve's words follow each other in the order Y0, X1, Y1, Y2, so the offsets do not group
    // the points by axis: X1 sits at 1 and Y1 at 2.
    normal(kParamVelocityCurveX1, "VeloX1", "Velocity Curve X1", kSlotKeyboard, kKeyVelocityA + 1);
    normal(kParamVelocityCurveY1, "VeloY1", "Velocity Curve Y1", kSlotKeyboard, kKeyVelocityA + 2);
    normal(kParamVelocityCurveY2, "VeloY2", "Velocity Curve Y2", kSlotKeyboard, kKeyVelocityA + 3);
    normal(kParamAftertouchCurveY0, "AfterY0", "Aftertouch Curve Y0", kSlotKeyboard, kKeyAftertouchA);
    // Same word order as the velocity curve, starting from kKeyAftertouchA.
    normal(kParamAftertouchCurveX1, "AfterX1", "Aftertouch Curve X1", kSlotKeyboard, kKeyAftertouchA + 1);
    normal(kParamAftertouchCurveY1, "AfterY1", "Aftertouch Curve Y1", kSlotKeyboard, kKeyAftertouchA + 2);
    normal(kParamAftertouchCurveY2, "AfterY2", "Aftertouch Curve Y2", kSlotKeyboard, kKeyAftertouchA + 3);
    // The keyboard routers use their own table for its different extra words, and pass true to
    // show their amounts as signed text, which the Galaxy routers leave off.
    routers("%cKeybV%1d", "Keyb Velo ", kParamVelocityAmount1, kParamVelocityDest1, kSlotKeyboard,
            kKeyboardVelocityPort, kKeyboardDestinations, true);
    routers("%cKeybA%1d", "Keyb Aftertouch ", kParamAftertouchAmount1, kParamAftertouchDest1, kSlotKeyboard,
            kKeyboardAftertouchPort, kKeyboardDestinations, true);

    // The effect slots: one selector serves each slot's value and select blocks.
    for (int slot = 0; slot < 2; ++slot) {
        // Takes the layer, counted from 0, where most mappers here take the part, counted from 1.
        auto* effect = new EffectSelectorMapper(*this, p, layer, slot);
        for (int i = 0; i < kEffectSlotSize; ++i)
            put(kEffectSlotFirst + kEffectSlotSize * slot + i, effect);
        // The second block of indices has its own start and its own size. The type selectors 249
        // and 344 lie 95 apart, which is the step between the two slots' blocks, and
        // resyncSelectors uses the same stride to find them.
        for (int i = 0; i < kEffectSlotExtendedSize; ++i)
            put(kEffectSlotExtendedFirst + kEffectSlotExtendedSize * slot + i, effect);
    }
}

// Creates the controls that exist once for the patch. Their indices are used as they stand,
// without layerParameterIndex, and modules that belong to neither layer are addressed as part 0.
void VektariParameters::buildPatchSlots()
{
    SoftwareKernelProgram& p = vektari_;
    // p and v refer to the same program; v keeps the derived type for mappers that need more than
    // the general program offers.
    VektariKernelProgram& v = vektari_;

    // The patch effects: one selector serves each effect's value and select
    // blocks (the type selector first).
    for (int j = 0; j < 2; ++j) {
        auto* fx = new FxSelectorMapper(*this, v, j);
        setMapper(kPatchEffectExtendedFirst + kPatchEffectExtendedSize * j, fx);
        for (int i = 0; i < kPatchEffectSize; ++i)
            setMapper(kPatchEffectFirst + kPatchEffectSize * j + i, fx);
        // Starts at 1 because offset 0, the type selector, was stored before the loops.
        for (int i = 1; i < kPatchEffectExtendedSize; ++i)
            setMapper(kPatchEffectExtendedFirst + kPatchEffectExtendedSize * j + i, fx);
    }

    auto* playMode = new PlayModeMapper(*this, v);
    // The mapper branches on these indices, and its default branch writes the key-assign mode, so
    // it should be stored under no other slot.
    for (int i : {kParamPlayMode, kParamSplitKey, kParamArpMode, kParamKeyAssign})
        setMapper(i, playMode);

    // The final 0 is the part. The two discrete mappers below take it before the slot instead, and
    // part 0 is also where PlayModeMapper holds the arpeggiator's words within range.
    setMapper(kParamArpRate, new ParameterMapperNormal("ArpRate", "ArpRate", p, kSlotArpeggiator, kArpClockRate, 0));
    setMapper(kParamArpRange,
              new ParameterMapperDiscrete("ArpRange", "ArpRange", p, 0, kSlotArpeggiator, kArpClockRange, 4));
    setMapper(kParamArpSync,
              new ParameterMapperDiscrete("ArpSync", "ArpSync", p, 0, kSlotArpeggiator, kArpClockSync, 2));

    auto* multi = new VektariMultiParamsMapper(v, *this);
    for (int i : {kParamVolume, kParamBalance, kParamMasterTune, kParamDetune, kParamPitchWheel, kParamUpperHold,
                  kParamLowerHold, kParamNotePriority, kParamUnisonVoices, kParamPolyphony})
        setMapper(i, multi);

    // Bend and LFO routing, in both layers' parts: the keyboard's bend
    // output and modulation envelope 2 (the patch's LFO routing) to the
    // oscillators' pitch and the low-pass cutoff.
    const Link bendOsc1{kSlotKeyboard, kKeyboardBendPort, 0, kSlotOsc1, 0};
    // A Link gives source slot and port first and destination slot and input last. It has no part,
    // unlike a ConnectionRef, since these routes are made in both layers.
    const Link bendOsc2{kSlotKeyboard, kKeyboardBendPort, 0, kSlotOsc2, 0};
    const Link bendLpf{kSlotKeyboard, kKeyboardBendPort, 0, kSlotFilter2, 1};
    const Link lfoOsc1{kSlotModEnv2, 0, 0, kSlotOsc1, 0};
    const Link lfoOsc2{kSlotModEnv2, 0, 0, kSlotOsc2, 0};
    const Link lfoLpf{kSlotModEnv2, 0, 0, kSlotFilter2, 1};
    // Created amounts first (the switches re-apply them), in this order.
    auto* vcoBend = new VekVCOBendAmount(v);
    // Lists oscillator 1 before oscillator 2; the matching switch further down lists them the
    // other way round.
    auto* vcoLfo = new ParameterMapper2DoubleConnectionAmount("VCOLFOAm", "VCOLFOAmt", v, lfoOsc1, lfoOsc2);
    auto* vcfBend = new VkVCFBendAmount(v);
    auto* vcfLfo = new ParameterMapperDoubleConnectionAmount("VCFLFOAm", "VCFLFOAmt", lfoLpf, v);
    // The two oscillators have separate bend switches but one common amount, so both name
    // kParamVcoBendAmount. They refer to it by slot and not by pointer, and can reach it only once
    // it is stored in the table below.
    auto* vco1BendSwitch = new ParameterMapperDoubleConnectionSwitchVCO("VCO1BndS", "VCO1BendSw", bendOsc1, 160,
                                                                        kParamVcoBendAmount, *this, v);
    auto* vco2BendSwitch = new ParameterMapperDoubleConnectionSwitchVCO("VCO2BndS", "VCO2BendSw", bendOsc2, 160,
                                                                        kParamVcoBendAmount, *this, v);
    auto* vcfBendSwitch = new ParameterMapperDoubleConnectionSwitchVCF("VCFBendS", "VCFBendSw", bendLpf, 160,
                                                                       kParamVcfBendAmount, *this, v);
    // Both oscillators' LFO links hang on this one switch, unlike the bend, and carry the extra
    // word 114. The filter's LFO switch uses 147; the Galaxy routers have the same pair for pitch
    // and cutoff.
    auto* vcoLfoSwitch = new ParameterMapper2DoubleConnectionSwitch("VCOLFOSw", "VCOLFOSw", *this, v, lfoOsc2, lfoOsc1,
                                                                    114, kParamVcoLfoAmount);
    auto* vcfLfoSwitch = new ParameterMapperDoubleConnectionSwitchVCF("VCFLFOSw", "VCFLFOSw", lfoLpf, 147,
                                                                      kParamVcfLfoAmount, *this, v);
    // Stored in index order.
    setMapper(kParamVco1BendSwitch, vco1BendSwitch);
    // The creation order above and this storing order are independent; a mapper missing here would
    // leave its slot without effect even though the object exists.
    setMapper(kParamVco2BendSwitch, vco2BendSwitch);
    setMapper(kParamVcoBendAmount, vcoBend);
    setMapper(kParamVcfBendSwitch, vcfBendSwitch);
    setMapper(kParamVcfBendAmount, vcfBend);
    setMapper(kParamVcoLfoSwitch, vcoLfoSwitch);
    setMapper(kParamVcoLfoAmount, vcoLfo);
    setMapper(kParamVcfLfoSwitch, vcfLfoSwitch);
    setMapper(kParamVcfLfoAmount, vcfLfo);

    setMapper(kParamLfoRiseTime, new LfoRiseTimeMapper(p));
    setMapper(kParamLfoTriggerButton, new ParameterMapperLFOButton("LFOTrBtn", "LFOTrBtn", p));
    // Created first because the switch below receives both the pointer and the slot index of this
    // amount, and the two must refer to the same mapper.
    auto* portamento = new ParameterMapperPortamentoAmount("Port", "Portamento", p, *this);
    setMapper(kParamPortamento, portamento);
    setMapper(kParamPortamentoSwitch, new ParameterMapperPortamentoIncrement("PortSw", "Portamento Switch", portamento,
                                                                             *this, kParamPortamento, p));
}

} // namespace vk::plugin
