#pragma once
// vk_mutate_states --cross-thread: mutated chunks restored into the built
// plug-in as a busy host makes its calls. Per instance, in one process:
//
//   the main thread   opens the instance and its editor in an X11 window,
//                     then makes the editor's idle calls every 20 ms (the
//                     editor's thread);
//   a state thread    round after round: mutates a seed chunk, saves the
//                     instance's state (effGetChunk), restores the mutated
//                     chunk (effSetChunk), saves again (accepted when the
//                     state changed), asks the audio thread for a chord and
//                     waits for what it played; then pauses (--state-pause);
//   an audio thread   renders all along (processReplacing, blocks of 512
//                     frames): as fast as it can while a round runs, at the
//                     clock's pace while the state thread pauses; plays
//                     each asked chord (4 notes, 0.3 s held) and measures
//                     every block.
//
// A chord's window runs from the end of the one before to 0.5 s after its
// notes began (the restore's own blocks included). A window with a sample
// that is not finite is a finding. So is an accepted chunk whose chord
// (the window's blocks from the notes on: before them the patch before the
// restore still sounds) plays more than twice (6 dB) as loud as its twin, a
// twin quieter than 1.0 counting as 1.0 (a silent seed's twin is no
// measure: a changed value that the host cannot set may make the patch
// sound). The twin is a fresh instance without an editor, opened by the
// state thread, that is given the instance's restores at the same audio
// positions, each with its chord, except that in place of the last it
// takes the seed with the host values the state holds (Mutation.h); it
// plays that chord, and more after restores of its own, and its
// loudest counts: how loud the patch, after that history, can be made (a
// patch's level may depend on the phases its free-running oscillators
// start from); a state that the twin saves byte for byte is that patch and
// no finding. Every instance draws its analog randomness from one fixed
// seed (VEKTARI_SEED), so the twin starts where the instance did. The
// twin is played for a chord more than twice as loud as its seed's
// (measured once, at the start) and above 0.25. After
// --per-instance restores (200), the state thread ends, the editor closes
// while the audio still renders, the audio stops and a fresh instance
// opens.
//
// Every chunk is written into OUT/instance/ (NNNN.state, in restore order,
// emptied for each instance) before it is restored, so that after a crash
// the folder holds what the instance was given; a finding copies the
// folder to OUT/finding-R/ with the state that played (playing.state, as the
// instance saved it after the restore), its seed (seed.state) and what the
// window and the twin played (the first 20 findings of each kind). A
// watchdog thread ends the process with status 3 when a thread has made no
// progress for --hang-seconds (120), after copying the folder to
// OUT/hang/ and naming each thread's stage.
#include "tools/mutate/Mutation.h"
#include "tools/testhost/VstHost.h"

#include <memory>
#include <string>
#include <vector>

namespace vk::mutate {

struct CrossThreadSettings {
    double seconds = 60.0;
    int perInstance = 200; // restores before the instance is replaced
    int pauseMs = 0; // the state thread's pause between rounds
    double hangSeconds = 120.0;
    uint64_t analogSeed = 1; // every instance's (VEKTARI_SEED), unless the caller set one
    std::filesystem::path out;
};

struct CrossThreadTotals {
    long restores = 0, accepted = 0, instances = 0, nonFiniteWindows = 0, twins = 0, louderThanTwin = 0;
    long idleCalls = 0;
    int64_t framesRendered = 0;
    float loudest = 0.0f;
};

// Runs for settings.seconds (the instance open then finishes its round);
// false when an instance or its editor did not open.
bool runCrossThread(const std::shared_ptr<host::Library>& library, const std::vector<std::vector<uint8_t>>& seeds,
                    Rng& rng, const CrossThreadSettings& settings, CrossThreadTotals& totals);

} // namespace vk::mutate
