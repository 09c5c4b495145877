#pragma once
// The oscillators' band-limited step: a minimum-phase unit step sampled 64
// times per sample. It rises from 0 within the first three samples, overshoots
// and rings, and has settled at 1 before sample 31. Oscillators add it, scaled
// by the height of a waveform jump, over the 31 samples leading up to the
// sample in which the jump is detected.
//
// Generated in code (windowed sinc, minimum phase through the real cepstrum,
// integrated and normalised), so it is the same on every machine.
namespace vk::dsp {

inline constexpr int kBlepOversampling = 64; // table entries per sample
inline constexpr int kBlepTaps = 31; // samples a step is spread over
inline constexpr int kBlepTableSize = 18496; // entries beyond the step hold 1
inline constexpr int kBlepUsedEntries = (kBlepTaps - 1) * kBlepOversampling + kBlepOversampling + 1;

// The table. It is generated while the library loads (a few milliseconds
// with allocation), so calls from the audio thread only read it.
const float* blepTable();

} // namespace vk::dsp
