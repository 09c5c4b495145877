#pragma once
// The heaviest patch for the benchmarks, on a headless synth: the patch
// file(s) named by the environment variable VK_BENCH_PATCH when it is set
// (a ':'-separated list of preset files or bare chunk containers: each
// 'mult' record is read into the global blocks, the 'prog' records into the
// upper and then the lower layer; a single program goes into both), and
// otherwise one built here: in both layers every layer effect (chorus,
// distortion, parametric EQ, phaser, ring modulator) in a chain on both the
// pre-filter and the post-filter line, and both patch effects on.
#include "tools/common/DefaultPatchSession.h"

#include <string>

namespace vk::bench {

// The patch effects' kinds of the built patch: delay and reverb, the two
// costliest (1 chorus, 2 delay, 3 reverb, 4 phaser).
inline constexpr int kHeaviestPatchEffectKinds[2] = {2, 3};

// Loads or builds the patch into the session's program (the lower layer
// started too). False with a message when a file could not be used or an
// edit did not fit.
bool loadHeaviestPatch(tools::DefaultPatchSession& session, std::string* message);

} // namespace vk::bench
