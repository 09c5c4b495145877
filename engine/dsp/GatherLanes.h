#pragma once
// The AVX2 tier of the lane code: vectors of four doubles (or eight floats)
// in AVX2's 16 registers. Code built for that target (`VK_GATHER_TARGET`, a
// function attribute, no build option) runs only where `useGatherLanes` says
// so (where the processor has AVX2); elsewhere the callers run their
// baseline code.
//
// How lane code is written here:
// - One source per algorithm. A sample's arithmetic is written once, as a
//   template over its value: a double or a float for one voice at a time,
//   or a vector of them (GCC's vector extensions) for several voices side
//   by side, one to a lane. The one-at-a-time run is that template at a
//   width of one, not a second copy: the phaser's LaneChains (a lone
//   phaser is a lane of one), the oscillator's syncedSinesOf and
//   audioSyncOutputsOf, the reverb's runLinesOf (a line to a lane one at
//   a time, four to a vector on AVX2). dsp::setLane, laneOf and convertTo
//   read, write and convert a lane of either. Intrinsics only move values
//   into and out of lanes (gathers, transpositions, blends, masks) or
//   choose an order of work that keeps each lane's operations; a formula
//   is never restated in them.
// - The same bits. Every lane does the one-lane operations in their order:
//   no reassociation, no sums across lanes in another order, no reciprocal
//   for a division. So every width gives the samples of the one-at-a-time
//   run to the bit, and the tests compare them with memcmp. Empty lanes run
//   on zeros or still values and are never written out.
// - No fused multiply-add. The target attribute names AVX2 alone (FMA is a
//   separate feature) and the engine builds with -ffp-contract=off, so a
//   product and a sum round twice on every tier, as the baseline's do.
// - Vectors go by reference, or are changed in place: wider than the
//   baseline's registers, as arguments or results by value they would
//   change the calling convention. A template without the target attribute
//   may use vector extensions but no intrinsics (it could not inline them);
//   helpers with intrinsics carry VK_GATHER_TARGET and always_inline and are
//   called only from code built for the tier. Where a template written over
//   lanes needs one (the compiler widens four floats or ints to doubles in
//   two halves, through memory), the helper leaves always_inline out and
//   the tier's function that instantiates the template is `gnu::flatten`,
//   which inlines it there (the oscillator's `widen`).
// - Tiers: the baseline (SSE2 pairs on x86-64) and this AVX2 tier, chosen
//   once while the library loads; a tier is a build of the same template
//   (a `...Wide` or `...Lanes` function that only instantiates it) plus, at
//   most, its own way of moving blocks into lanes. Tests switch the tier
//   with `useGatherLanes` to compare the two.
// - The table. engine/dsp/LaneCode.txt lists every function built for a
//   tier (one not also always_inline) with its file, its tier and the test
//   that compares it with the one-at-a-time run; vk_lane_check (ctest
//   LaneTableNamesEveryLaneFunction) fails on a lane function without a
//   row, as a wrong include fails the layer check.
//
// Which tier runs where (each decided once, while the library loads):
// - the choruses' and the reverb's delay lines read four at a time: vectors
//   whose lanes read marked lines (MarkedLine.h) at positions that differ
//   from lane to lane, by gathers (x86-64 has them from AVX2 on), wherever
//   the processor has AVX2; else one at a time;
// - the voice filter's high-passes (OnePoleHighPass.cpp) in vectors of four
//   doubles wherever the processor has AVX2, for the group sizes where that
//   costs less than SSE2 pairs;
// - the voice filter's ladders (LadderFilter.cpp), the voice phasers' lanes
//   (Phaser.cpp) and the distortion's plain and oversampled clips in vectors
//   of four doubles wherever the processor has AVX2;
// - the oscillator's block (its set-up, phase walks, core and post filter),
//   the voice amplifier's mix, the mixer's sums and the output stage's
//   sends, returns and final output in AVX2 builds of their baseline code
//   wherever the processor has AVX2;
// - SSE2 pairs on processors without AVX2.
// Nothing is built for AVX-512: its whole-vector code never ran faster than
// this tier, and slower where the processor lowers its clock for 512-bit
// vectors (bench/README.md). A test fails on any such instruction in the
// engine's library.
#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/MarkedLine.h"

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VK_GATHER_LANES 1
#define VK_GATHER_TARGET gnu::target("avx2")
#else
#define VK_GATHER_LANES 0
#endif

namespace vk::dsp {

#if VK_GATHER_LANES
inline constexpr int kGatherLanes = 4;
typedef double LaneDoubles __attribute__((vector_size(kGatherLanes * sizeof(double))));
typedef long long LaneLongs __attribute__((vector_size(kGatherLanes * sizeof(long long))));
typedef float LaneFloats __attribute__((vector_size(kGatherLanes * sizeof(float))));
typedef int32_t LaneInts __attribute__((vector_size(kGatherLanes * sizeof(int32_t))));

// Asked once, while the library loads.
inline const bool kGatherLanesAvailable = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
// Whether the lane code runs: where the processor has it, unless a test
// turned it off to compare it with the one-at-a-time code.
inline bool useGatherLanes = kGatherLanesAvailable;

// The distance in samples from `base` to `line` (lines of one lane group
// may lie in different objects).
inline long long laneOffset(const double* base, const double* line)
{
    return static_cast<long long>(
        static_cast<intptr_t>(reinterpret_cast<uintptr_t>(line) - reinterpret_cast<uintptr_t>(base))
        / static_cast<intptr_t>(sizeof(double)));
}

// v = readMarked of each lane's line at its position: the line starts
// `offset` samples from `base` and its mark is `high` (WrittenMark::high).
// (Vectors go by reference: wider than the baseline's registers, they would
// change the calling convention.)
[[VK_GATHER_TARGET, gnu::always_inline]] inline void
readMarkedLanes(const double* base, const LaneLongs& offset, const LaneInts& pos, const LaneInts& high, LaneDoubles& v)
{
    const LaneInts held = (pos >= 0) & (pos <= high);
    const __m256i mask = _mm256_cvtepi32_epi64(reinterpret_cast<__m128i>(held));
    const LaneLongs index = offset + reinterpret_cast<LaneLongs>(_mm256_cvtepi32_epi64(reinterpret_cast<__m128i>(pos)));
    v = reinterpret_cast<LaneDoubles>(_mm256_mask_i64gather_pd(
        _mm256_setzero_pd(), base, reinterpret_cast<__m256i>(index), reinterpret_cast<__m256d>(mask), sizeof(double)));
}

// A 4 x 4 block of floats transposed in place: r[a][b] goes to r[b][a]
// (four lanes' next four samples in, four samples' lanes out; and back).
[[gnu::always_inline]] inline void transposeFour(LaneFloats (&r)[4])
{
    const LaneFloats t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
    const LaneFloats t1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
    const LaneFloats t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
    const LaneFloats t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
    r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}
#else
inline constexpr int kGatherLanes = 1;
inline constexpr bool kGatherLanesAvailable = false;
inline bool useGatherLanes = false;
#endif

} // namespace vk::dsp
