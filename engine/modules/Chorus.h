#pragma once
// The chorus/flanger (type 24): short delay lines whose read taps are swept by
// sine oscillators. One input runs a mono path of four taps summed by the
// type word (one to four stages); two inputs run a stereo path of eight taps,
// four per side, with a filtered feedback tap. It runs as a layer effect in
// the voices and, inside an effect wrapper, as a patch effect.
#include "engine/core/Module.h"
#include "engine/dsp/MarkedLine.h"

#include <cstdint>

namespace vk {

// Block words (0-3 are the block header of core/Module.h; word 15 is not used).
enum ChorusWord : int {
    kChorusType = 7,
    kChorusDelay = 8,
    kChorusRate = 9,
    kChorusDepth = 10,
    kChorusSpareSelector = 11,
    kChorusFeedback = 12,
    kChorusSpread = 13,
    kChorusSpareSwitch = 14,
    kChorusSync = 16,
    kChorusMix = 17,
    kChorusGain = 18,
    kChorusBypass = 19,
};

struct ChorusBlock {
    BlockHeader header;
    int32_t type; // stages - 1 (mono path); outside 0..3: dry only
    float delay; // samples
    float rate; // Hz
    float division; // tempo-sync division code
    float depth;
    int32_t spareSelector;
    float feedback; // -0.9..0.9
    int32_t spareSwitch;
    float spread;
    float mix;
    float outputGain;
    int32_t sync; // non-zero: the rate follows the tempo
    int32_t bypass; // 1: the wet signal is muted
};

// The taps: four on the left line (the mono path's four, the stereo path's
// left side) and four on the right line (the stereo path's right side).
// Every tap once had a line of its own, but the four lines of a side were
// always written with the same samples (the side's input less its feedback,
// whose tap and filter see the same samples in each), so one line a side
// holds what four did.
inline constexpr int kChorusTaps = 8;
inline constexpr int kChorusLines = 2;
inline constexpr int kChorusLineLength = 8192; // a power of two
inline constexpr int32_t kChorusFirstUseMarker = 143943;

struct ChorusModule : ModuleRecord {
    Port ports[2];
    int32_t writePos[kChorusLines];
    double interp[kChorusTaps]; // previous allpass-interpolator output of each tap
    double prevTap[kChorusLines]; // previous feedback tap (stereo path)
    double filter[kChorusLines]; // feedback filter state (stereo path)
    double phase[4]; // oscillator phases, radians
    // Oscillator k's last step (single precision) and 2 cos of it.
    float stepOf[4];
    double twiceCos[4];
    float smoothedDelay;
    float smoothedDepth;
    float smoothedSpread;
    int32_t firstUse; // kChorusFirstUseMarker once the lines were reset
    int32_t linesWritten; // the last block wrote lines 0 .. linesWritten - 1
    // Of those, lines 0 .. linesChecked - 1 took only finite samples in the
    // last block: the lane code checks what it writes, so that the finite
    // check need not read them again.
    int32_t linesChecked;
    // Taps 0 .. tapsCurrent - 1 of the left line hold the state of the last
    // block that ran; the mono path runs only the taps its type sums, so the
    // others hold what they had when they last ran.
    int32_t tapsCurrent;
    // The lines are never cleared in bulk: reads above the written mark give 0.
    dsp::WrittenMark marks[kChorusLines];
    double lines[kChorusLines][kChorusLineLength];
};

extern const ModuleTypeOps kChorusOps;

} // namespace vk
