#!/usr/bin/env python3
"""Writes parameter-table.txt: the expected names, reference counts and value
texts of every parameter slot of a freshly built processor, then the rows of
the upper pre-effect slot for each program-effect type and of patch effect 1
for each patch-effect type.

Every row here is written out by hand from the documented slot list and the
documented mapper texts; the plug-in's code is not consulted, so that the
test that compares the two finds a fault in either. Run it from any folder:

    python3 make-parameter-table.py > parameter-table.txt

Line format (fields separated by one tab):
    index, short name, long name, reference count, text of 0, text of 0.5,
    text of 1.0
Lines starting with "#" head a section.
"""

import sys

X = (0.0, 0.5, 1.0)


def step(x, n):
    return min(max(int(n * x), 0), n - 1)


def f3(x):
    return "%.3f" % x


def texts(fn):
    return [fn(x) for x in X]


F3 = texts(f3)
EMPTY = ["", "", ""]
ON_OFF_2 = texts(lambda x: "On" if step(x, 2) != 0 else "Off")   # two-step discrete
ON_OFF_HALF = texts(lambda x: "On" if int(2 * x) > 0 else "Off")  # int(2x) > 0
ON_ABOVE_HALF = texts(lambda x: "On" if x > 0.5 else "Off")       # x > 0.5


def counted(n):
    """A discrete mapper with n steps 0..n-1: the step as "%d"."""
    return texts(lambda x: "%d" % step(x, n))


def named(names):
    return texts(lambda x: names[step(x, len(names))])


SIGNED = texts(lambda x: "%+.3f" % (2 * x - 1))
PERCENT = texts(lambda x: "%.1f%%" % (100 * x))
SEMITONES = texts(lambda x: "+/- %d semi-tones" % step(x, 25))

# ---------------------------------------------------------------- one layer
# upper index -> (short, long, reference count, texts)
upper = {}


def row(u, short, long, refs, t):
    upper[u] = (short, long, refs, t)


row(0, "ULfoRate", "LFO Rate", 1, F3)
row(1, "ULfoDeca", "LFO Delay", 1, F3)
row(2, "UOsc1Rng", "Osc 1 Coarse", 1, named(["16'", "8'", "4'", "2'"]))
row(3, "UOsc2Rng", "Oscillator 2 coarse", 1, F3)
row(4, "UOsc2FiT", "Oscillator 2 fine tune", 1, F3)
row(5, "UOsc2Syn", "Oscillator 2 sync", 1, ON_OFF_2)
row(6, "UOscLfoM", "VCO LFO Mod", 1, F3)
row(7, "UOscEnvM", "VCO Env1 Mod", 1, F3)
# The pulse-width amount's long name follows the pulse-width mode. The mode
# is unknown (-1, no name) until the mapper is read or its mode set; the
# table's construction ends by reading the selectors back from the program
# model, and the default program has no pulse-width connection, so the mode
# reads as manual: "PW".
row(8, "UOscPwmM", "PW", 2, F3)
row(9, "UOscCMod", "Oscillator cross-modulation", 1, F3)
row(10, "UOscMix", "Oscillator Mixer", 1, F3)
row(11, "UHpfCut", "HPF cutoff", 1, F3)
row(12, "ULpfCut", "Cutoff", 1, F3)
row(13, "ULpfRes", "Resonance", 1, F3)
row(14, "ULpfSlop", "Filter slope", 1, texts(lambda x: "24dB" if int(2 * x) > 0 else "12dB"))
row(15, "ULpfEnvS", "Filter envelope modulation source", 1, texts(lambda x: "Env2" if int(2 * x) > 0 else "Env1"))
row(16, "ULpfEnvM", "Filter envelope modulation amount", 1, F3)
row(17, "ULfoFilt", "Filter LFO modulation amount", 1, F3)
row(18, "UFiltKF", "Filter Keyboard Follow Amount", 1, F3)
row(19, "UVcaEnv", "VCA envelope 2 modulation amount", 1, F3)
row(20, "UVcaLfo", "VCA LFO modulation amount", 1, F3)
for i, (s, l) in enumerate([("Att", "Attack"), ("Dec", "Decay"), ("Sus", "Sustain"), ("Rel", "Release")]):
    row(21 + i, "UEnv1" + s, "Env 1 " + l, 1, F3)
    row(25 + i, "UEnv2" + s, "Env 2 " + l, 1, F3)
for n in (1, 2, 3):
    row(28 + n, "UGalRat%d" % n, "Galaxy Lfo%d Rate" % n, 1, F3)
row(32, "UGalAng", "Galaxy Angle", 1, F3)
for n in (1, 2, 3):
    row(32 + n, "UGXRot%dA" % n, "X Axis Mod %d Amount" % n, 2, F3)
    row(35 + n, "UGYRot%dA" % n, "Y Axis Mod %d Amount" % n, 2, F3)
    row(443 + n, "UGXRot%dD" % n, "X Axis Mod %d Amount" % n, 2, F3)
    row(446 + n, "UGYRot%dD" % n, "Y Axis Mod %d Amount" % n, 2, F3)
row(39, "USeqRate", "Sequencer Rate", 1, F3)
row(40, "USeqAccA", "Sequencer Accent Attack", 1, F3)
row(41, "USeqAccD", "Sequencer Accent Decay", 1, F3)
row(42, "USeqAccL", "Sequencer Accent Level", 1, F3)
row(43, "USeqGlid", "Sequencer Smooth", 1, F3)
row(44, "USeqSwng", "Sequence Swing", 1, F3)
for n in (1, 2, 3):
    row(44 + n, "USqOut%dA" % n, "Ouput %d Amount" % n, 3, F3)
    row(582 + n, "USqOut%dD" % n, "", 3, F3)
    row(585 + n, "USqOut%dS" % n, "", 3, F3)

# The effect slots with no effect chosen: no long names (but the type
# selector's) and empty texts.
EFFECT_CODES = {48: "DW", 69: "Out", 249: "Typ"}
for f in range(49, 69):
    EFFECT_CODES[f] = ("Pr" if f % 2 == 1 else "Md") + "%d" % ((f - 47) // 2)
for f in range(250, 344):
    EFFECT_CODES[f] = "N%3d" % (f - 249)


def effect_short(layer_letter, slot, f):
    return "%sEf%d%s" % (layer_letter, slot + 1, EFFECT_CODES[f])


def effect_indices(slot):
    return list(range(48 + 22 * slot, 70 + 22 * slot)) + list(range(249 + 95 * slot, 344 + 95 * slot))


def fold_effect(u):
    if 70 <= u <= 91:
        return u - 22
    if 344 <= u <= 438:
        return u - 95
    return u


for slot in (0, 1):
    for u in effect_indices(slot):
        f = fold_effect(u)
        row(u, effect_short("U", slot, f), "Effect Selector" if f == 249 else "", 117, EMPTY)

row(211, "ULfoWave", "LFO Wave Shape", 1, named(["Sine", "Saw", "Square", "Noise"]))
row(212, "ULfoSync", "LFO Sync", 1, ON_OFF_2)
row(213, "UOsc1Wav", "Oscillator 1 Wave Shape", 1, named(["Triangle", "Saw", "Rectangle", "Square"]))
row(214, "UOsc2Wav", "Oscillator 2 Wave Shape", 1, named(["Sine", "Saw", "Rectangle", "Noise"]))
row(215, "UOsc2CoT", "Oscillator 2 Low Freq", 1, ON_OFF_HALF)
row(216, "UOscModS", "VCO Mod Select", 1, named(["VCO 2", "VCO 1 & 2", "VCO 1"]))
row(217, "UOscPwmS", "VCO PW Mode", 2, named(["Env 1 Mod", "Manual", "LFO Mod"]))
row(218, "UEnv1KF", "Envelope 1 keyboard follow", 1, ON_OFF_HALF)
row(219, "UEnv1Pol", "Envelope 1 polarity", 1, ON_OFF_2)
row(220, "UEnv2KF", "Envelope 2 keyboard follow", 1, ON_OFF_HALF)
row(221, "USeqTrBt", "Seq Trig Button", 1, F3)
row(439, "UGalFree", "Galaxy Free Running", 1, ON_OFF_2)
row(440, "UGalSync", "Galaxy Midi Sync", 1, ON_OFF_2)
for n in (1, 2, 3):
    row(440 + n, "UGalSha%d" % n, "UGalSha%d" % n, 1, counted(4))
for k in range(1, 33):
    row(449 + k, "USeqS%2d" % k, "Step %d" % (k - 1), 1, F3)
    row(481 + k, "USeqTg%2d" % k, "", 33, F3)
    row(513 + k, "USeqG%2d" % k, "USeqG%2d" % k, 1, ON_OFF_2)
    row(545 + k, "USeqA%2d" % k, "USeqA%2d" % k, 1, ON_OFF_2)
row(578, "USqPlMS", "USqPlM", 1, F3)
row(579, "USeqMode", "Sequencer Mode", 1, counted(5))
row(580, "USeqSync", "Sequencer Synchro", 1, ON_OFF_2)
row(581, "USeqQ", "Sequencer Time Quantize", 1, counted(129))
row(582, "USeqLen", "Sequence Length", 1, counted(32))
row(589, "USeqTgMd", "", 33, F3)
for n in (1, 2, 3):
    row(589 + n, "UKeybV%dD" % n, "Keyb Velo %d Amount" % n, 2, SIGNED)
    row(592 + n, "UKeybV%dA" % n, "Keyb Velo %d Amount" % n, 2, SIGNED)
    row(599 + n, "UKeybA%dD" % n, "Keyb Aftertouch %d Amount" % n, 2, SIGNED)
    row(602 + n, "UKeybA%dA" % n, "Keyb Aftertouch %d Amount" % n, 2, SIGNED)
for i, c in enumerate(["Y0", "X1", "Y1", "Y2"]):
    row(596 + i, "UVelo" + c, "Velocity Curve " + c, 1, F3)
    row(606 + i, "UAfter" + c, "Aftertouch Curve " + c, 1, F3)

assert len(upper) == 464, len(upper)


def lower_index(u):
    if u <= 91:
        return u + 92
    if 211 <= u <= 221:
        return u + 11
    return u + 361


table = {}
for u, (short, long, refs, t) in upper.items():
    table[u] = (short, long, refs, t)
    assert short.startswith("U")
    # The lower layer: "L" for "U", also where the long name repeats the
    # short name (and in the trigger source's stored name).
    lower_long = long
    if long == short or long == "USqPlM":
        lower_long = "L" + long[1:]
    table[lower_index(u)] = ("L" + short[1:], lower_long, refs, t)

# --------------------------------------------------------------- the patch
PATCH_CODES = {189: "DW", 199: "Out", 980: "Dbp", 981: "Don1", 982: "Don2", 983: "Dsync", 984: "Dlink",
               985: "Ddisp", 986: "Fbp", 987: "Fsync", 988: "Pbp", 989: "Pshp1", 990: "Pshp2", 991: "Plink",
               992: "Psync", 993: "Rbp", 979: "979"}
for f in range(190, 199):
    PATCH_CODES[f] = "P%d" % (f - 189)


def patch_indices(effect):
    return list(range(189 + 11 * effect, 200 + 11 * effect)) + list(range(979 + 15 * effect, 994 + 15 * effect))


def fold_patch(i):
    if 200 <= i <= 210:
        return i - 11
    if 994 <= i <= 1008:
        return i - 15
    return i


for e in (0, 1):
    for i in patch_indices(e):
        table[i] = ("FX%d%s" % (e + 1, PATCH_CODES[fold_patch(i)]), "", 26, F3)


def patch(i, short, long, refs, t):
    table[i] = (short, long, refs, t)


patch(184, "Volume", "Volume", 10, F3)
patch(185, "Balance", "Balance", 10, F3)
patch(186, "ArpRate", "ArpRate", 1, F3)
patch(187, "MasTune", "Master Tune", 10, texts(lambda x: "%.2f Hz" % ((x - 0.5) * 26 + 440)))
patch(188, "MasDTune", "Detune", 10, F3)
patch(233, "ArpSync", "ArpSync", 1, ON_OFF_2)
patch(234, "UHhold", "Hold", 10, F3)
patch(235, "LHold", "Hold", 10, F3)
patch(236, "VCO1BndS", "VCO1BendSw", 1, ON_ABOVE_HALF)
patch(237, "VCO2BndS", "VCO2BendSw", 1, ON_ABOVE_HALF)
patch(238, "VCOBndAm", "VCOBendAmt", 1, SEMITONES)
patch(239, "VCFBendS", "VCFBendSw", 1, ON_ABOVE_HALF)
patch(240, "VCFBndAm", "VCFBendAmt", 1, SEMITONES)
patch(241, "VCOLFOSw", "VCOLFOSw", 1, ON_ABOVE_HALF)
patch(242, "VCOLFOAm", "VCOLFOAmt", 1, F3)
patch(243, "VCFLFOSw", "VCFLFOSw", 1, ON_ABOVE_HALF)
patch(244, "VCFLFOAm", "VCFLFOAmt", 1, F3)
patch(245, "LFOTrBtn", "LFOTrBtn", 1, F3)
patch(246, "LfoRiseT", "LFO Rise Time", 1, F3)
patch(247, "PortSw", "Portamento Switch", 1, texts(lambda x: "On" if x < 0.25 else ("Off" if x < 0.75 else "Up")))
patch(248, "Port", "Portamento", 1, F3)
patch(971, "MultiMod", "", 4, F3)
KEYS = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
# The split key reads as its key's name, middle C (note 60) being "C4".
patch(972, "SplitKey", "Split", 4, texts(lambda x: "%s%d" % (KEYS[step(x, 128) % 12], step(x, 128) // 12 - 1)))
patch(973, "PolyMod", "", 4, F3)
patch(974, "ArpegMod", "", 4, F3)
patch(975, "ArpRange", "ArpRange", 1, counted(4))
patch(976, "PlPrio", "PlPrio", 10, F3)
patch(977, "UniVPN", "UniVPN", 10, F3)
patch(978, "PWheel", "Pitch Wheel", 10, texts(lambda x: "%+d%%" % int((x - 0.5) * 200)))
patch(1009, "Polyphon", "Polyphon", 10, F3)

assert sorted(table) == list(range(1010)), [i for i in range(1010) if i not in table]

# ------------------------------------------------------- program effects
# folded index -> (long name, texts); unlisted indices: no long name, "%.3f".
MS = texts(lambda x: "%.1f ms" % (3500 * x))
HZ = texts(lambda x: "%.2f Hz" % (5 * x))
STAGES = texts(lambda x: "%d Stages" % (step(x, 4) + 1))

chorus = {
    48: ("Chorus Flanger Dry/Wet", PERCENT),
    49: ("Chorus Flanger Delay", MS),
    50: ("Chorus Flanger Delay Modulation Amount", F3),
    51: ("Chorus Flanger Feedback", PERCENT),
    52: ("Chorus Flanger Feedback Modulation Amount", F3),
    53: ("Chorus Flanger Rate", HZ),
    54: ("Chorus Flanger Rate Modulation Amount", F3),
    55: ("Chorus Flanger Amount", F3),
    56: ("Chorus Flanger Amount Modulation Amount", F3),
    57: ("Chorus Flanger Spread", F3),
    69: ("Chorus Flanger Output", F3),
    260: ("Chorus Flanger Delay Modulation Source", F3),
    261: ("Chorus Flanger Feedback  Modulation Source", F3),
    262: ("Chorus Flanger Rate  Modulation Source", F3),
    263: ("Chorus Flanger Amount  Modulation Source", F3),
    329: ("Chorus Flanger Bypass", F3),
    330: ("Chorus Flanger Sync", F3),
    331: ("Chorus Flanger Type", STAGES),
}


def shared_texts(names):
    """Distortion, EQ, phaser, ring modulator: dry/wet in percent, the rest "%.3f"."""
    return {f: (n, PERCENT if f == 48 else F3) for f, n in names.items()}


distortion = shared_texts({
    48: "Distortion Dry/Wet", 49: "Distortion Drive", 50: "Distortion Drive Modulation Amount",
    51: "Distortion Feedback", 52: "Distortion Feedback Modulation Amount", 53: "Distortion Symetry",
    67: "Distortion Quality", 69: "Distortion Output", 280: "Distortion Drive Modulation Source",
    281: "Distortion Feedback Modulation Source", 332: "Distortion Bypass"})

eq_names = {48: "EQ Dry/Wet", 69: "EQ Output", 334: "EQ bypass", 335: "EQ LF Shelf On/Off",
            336: "EQ Peak 1 On/Off", 337: "EQ Peak 2 On/Off", 338: "EQ HF Shelf On/Off"}
for j, n in enumerate(["EQ LF shelf cutoff", "EQ LF shelf gain", "EQ Peak 1 frequency", "EQ Peak 1 gain",
                       "EQ Peak 1 Q", "EQ Peak 2 frequency", "EQ Peak 2 gain", "EQ Peak 2 Q",
                       "EQ HF shelf cutoff", "EQ HF shelf gain"]):
    eq_names[49 + 2 * j] = n
    eq_names[50 + 2 * j] = n + " Modulation Amount"
    eq_names[300 + j] = n + " Modulation Source"
eq = shared_texts(eq_names)

phaser = shared_texts({
    48: "Phaser Dry/Wet", 49: "Phaser Sweep Start", 50: "Phaser Sweep Start Modulation Amount",
    51: "Phaser Feedback", 52: "Phaser Feedback Modulation Amount", 53: "Phaser Sweep Amount",
    54: "Phaser Sweep Amount Modulation Amount", 55: "Phaser Sweep Rate",
    56: "Phaser Sweep Rate Modulation Amount", 69: "Phaser Output", 310: "Phaser Sweep Start Modulation Source",
    311: "Phaser Feedback Modulation Source", 312: "Phaser Sweep Amount Modulation Source",
    313: "Phaser Sweep Rate Modulation Source", 339: "Phaser Bypass", 340: "Phaser LFO Shape",
    341: "Phaser Stages Number", 342: "Phaser Sync"})

ringmod = shared_texts({
    48: "RingMod Dry/Wet", 49: "Ring Mod freq", 50: "Ring Mod Mod freq Modulation Amount",
    51: "Ring Mod amount", 52: "Ring Mod Mod amount Modulation Amount", 53: "Ring Mod Attack",
    55: "Ring Mod Decay", 69: "Ring Mod Output", 320: "Ring Mod Mod freq Modulation Source",
    321: "Ring Mod Mod amount Modulation Source", 343: ""})

PROGRAM_EFFECTS = [(1, "Chorus/Flanger", chorus), (2, "Distortion", distortion), (3, "Param EQ", eq),
                   (4, "Phaser", phaser), (5, "Ring Mod", ringmod)]

# --------------------------------------------------------- patch effects
MS4000 = texts(lambda x: "%.0f ms" % (4000 * x))


def patch_shared(names):
    return {f: (n, PERCENT if f == 189 else F3) for f, n in names.items()}


fx_chorus = patch_shared({189: "Chorus Dry/Wet", 190: "Chorus Depth", 191: "Chorus Rate", 192: "Chorus Delay Time",
                          193: "Chorus Feedback", 194: "Chorus Spread", 199: "Chorus Output", 986: "Chorus Bypass",
                          987: "Chorus Midi Sync"})
fx_delay = {f: (n, F3) for f, n in {
    191: "Delay Feedback 1", 192: "Delay Cross Feedback 1", 194: "Delay Feedback 2", 195: "Delay Cross Feedback 2",
    196: "Delay Damping", 197: "Delay ?? ", 199: "Delay Output", 980: "Delay Bypass", 983: "Delay Sync",
    984: ""}.items()}
fx_delay[189] = ("Delay Dry/Wet", PERCENT)
fx_delay[190] = ("Delay Time 1", MS4000)
fx_delay[193] = ("Delay Time 2", MS4000)
fx_reverb = patch_shared({189: "Reverb Dry/Wet", 190: "Reverb Size", 191: "Reverb High Damping",
                          192: "Reverb Pre-Delay", 193: "Reverb Low Damping", 199: "Reverb Output",
                          993: "Reverb Bypass"})
fx_phaser = patch_shared({189: "Phaser Dry/Wet", 190: "Phaser Rate 1", 191: "Phaser Depth 1",
                          192: "Phaser Feedback 1", 193: "Phaser Rate 2", 194: "Phaser Depth 2",
                          195: "Phaser Feedback 2", 199: "Phaser Output", 988: "Phaser ", 989: "Phaser ",
                          990: "Phaser ", 991: "Phaser Link", 992: "Phaser Midi Sync"})

PATCH_EFFECTS = [(1, "St. Chorus/Flanger", fx_chorus), (2, "St. Delay", fx_delay), (3, "St. Fx Reverb", fx_reverb),
                 (4, "St. Phaser", fx_phaser)]


# ---------------------------------------------------------------- output
def line(i, short, long, refs, t):
    return "\t".join([str(i), short, long, str(refs)] + list(t))


out = ["# fresh processor: every slot"]
for i in range(1010):
    out.append(line(i, *table[i]))

for t, name, rows in PROGRAM_EFFECTS:
    out.append("# program effect %d (%s): slot 249 set to %.6g, upper pre-effect slots" % (t, name, (t + 0.5) / 6))
    for u in effect_indices(0):
        long, tx = rows.get(u, ("", F3))
        if u == 249:
            long = "Effect Selector"
        out.append(line(u, effect_short("U", 0, u), long, 117, tx))

for t, name, rows in PATCH_EFFECTS:
    out.append("# patch effect %d (%s): slot 979 set to %.6g, patch effect 1 slots" % (t, name, (t + 0.5) / 5))
    for i in patch_indices(0):
        long, tx = rows.get(i, ("", F3))
        out.append(line(i, "FX1" + PATCH_CODES[i], long, 26, tx))

sys.stdout.write("\n".join(out) + "\n")
