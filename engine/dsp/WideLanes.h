#pragma once
// Lanes held whole in AVX-512's registers: code built for that target (a
// function attribute, `VK_WIDE_TARGET`, no build option) that runs only
// where `useWideLanes` says so; elsewhere the callers run their baseline
// code. Each lane does the operations of the baseline code in the same order
// (no fused multiply-add: the engine is built with -ffp-contract=off), so
// both give the same samples.
//
// Asked once, while the library loads: AVX-512 (F and VL) together with
// VBMI2, which the first AVX-512 processors lack (Skylake-SP and -X,
// Cascade Lake: their clock drops while 512-bit arithmetic runs, which
// would slow every other plug-in on the same core). VEKTARI_NO_AVX512 set
// to anything but empty or "0" turns this code off on every processor: what
// processors without it run, measured on one that has it. That is the AVX2
// tier (GatherLanes.h) where the processor has AVX2, as processors without
// VBMI2 run it, else the SSE2 baseline; tests and benches reach the SSE2
// pairs on any processor by clearing `useGatherLanes` as well.
#if defined(__x86_64__) && defined(__GNUC__)
#define VK_WIDE_LANES 1
#define VK_WIDE_TARGET gnu::target("avx512f,avx512vl")
#else
#define VK_WIDE_LANES 0
#endif

namespace vk::dsp {

inline constexpr const char* kNoWideLanesEnvironmentVariable = "VEKTARI_NO_AVX512";
// Whether an environment value asks for the baseline code.
bool baselineLanesForced(const char* value);

extern const bool kWideLanesAvailable;
// Whether the wide code runs: where the processor has it, unless a test
// turned it off to compare it with the baseline code.
extern bool useWideLanes;

} // namespace vk::dsp
