#pragma once
// What vk_mutate_states does to a saved state chunk before it restores it,
// and the small pieces both of its runs share: the seed chunks, the
// measurement of what a render played, files written for later replay.
#include "tools/testhost/VstHost.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vk::mutate {

struct Rng {
    uint64_t s;
    uint64_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    size_t below(size_t n) { return n > 0 ? static_cast<size_t>(next() % n) : 0; }
};

// A mutated chunk never grows beyond this (the plug-in refuses far larger
// ones unread).
inline constexpr size_t kMaxMutatedBytes = 1024 * 1024;

// Makes 1 to 8 changes to `chunk`, each one of: a byte set at random; a
// 16-bit word set to a boundary value (0, 1, 0x7FFF, 0x8000, 0xFFFF...) or
// at random; a huge 32-bit count (0x7FFFFFFF, 0xFFFFFFFF, 2^24...) written
// over a small number the chunk holds there (a count, a size, an index:
// searched from a random place, in either byte order), or anywhere when
// none is near; a run of 1 to 64 bytes cut out, or the rest of the chunk
// cut off; a run of 1 to 64 random bytes inserted; a run of 1 to 512 bytes
// of the chunk inserted again at a random place. An empty chunk stays
// empty.
void mutate(std::vector<uint8_t>& chunk, Rng& rng);

// A seed file: a host-state fuzz seed of mode 0 (a zero byte before a chunk
// that begins with its display page and a preset id; the zero is dropped)
// or a raw chunk as the plug-in writes it.
std::vector<uint8_t> readSeed(const std::string& path);

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// What a stretch of audio played.
struct Level {
    long nonFinite = 0; // samples that are not finite
    float peak = 0.0f; // the largest finite magnitude
    void add(const float* samples, size_t count);
    void add(const Level& other);
};

double dbfs(float peak);

// The chord played after each restore: four notes at velocity 100, held
// kChordHoldFrames, measured for kChordWindowFrames from their start (at
// 48 kHz: 0.3 s and 0.5 s).
inline constexpr uint8_t kChord[] = {48, 55, 64, 69};
inline constexpr int64_t kChordHoldFrames = 14400;
inline constexpr int64_t kChordWindowFrames = 24000;
inline constexpr double kChordRate = 48000.0;

// Plays the chord through `plugin` on the calling thread (its window: notes
// at frame 0) and measures it.
Level playChordHere(host::Plugin& plugin);

// The same patch played with only the values a host can set: `twin` restores
// `seed` (the chunk the state came from), takes each host parameter of
// `state` where its value differs, and plays the chord. A damaged state is
// meant to play as the nearest legal values would, so a state much louder
// than its twin reads something beyond its range. `changed` receives the
// parameters it set ("index: twin -> state").
Level playTwin(host::Plugin& twin, const std::vector<uint8_t>& seed, host::Plugin& state, std::string* changed);

} // namespace vk::mutate
