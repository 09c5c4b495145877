#pragma once
// What vk_mutate_states does to a saved state chunk before it restores it,
// and the small pieces both of its runs share: the seed chunks, the
// measurement of what a render played, files written for later replay.
#include "tools/testhost/VstHost.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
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

// The chord's MIDI in the block of `frames` at `position`, for a chord whose
// notes begin at `chordStart` (the first frame of a block): the notes at its
// start and their ends kChordHoldFrames later, appended to `midi`.
void addChordEvents(int64_t position, int frames, int64_t chordStart, std::vector<host::MidiMessage>& midi);

// A chord's window in whole blocks, as the cross-thread run's audio thread
// renders it (blocks of kChordBlock frames).
inline constexpr int kChordBlock = 512;
inline constexpr int64_t kChordWindowBlockFrames = (kChordWindowFrames + kChordBlock - 1) / kChordBlock * kChordBlock;

// Renders `plugin` in blocks of kChordBlock from `position` until it reaches
// `end` (the last block shorter when `end` falls inside it), with the chord
// that begins at `chordAt` (-1: none, else where a block begins); returns
// the level of the blocks from the chord's notes on.
Level renderUntil(host::Plugin& plugin, int64_t& position, int64_t end, int64_t chordAt);

// A restore as an instance had it: the chunk, the audio position (frames
// rendered) when the restore returned, and where the chord after it began.
struct Round {
    std::vector<uint8_t> chunk;
    int64_t restoredAt = 0, chordAt = 0;
};

// Gives `plugin` each round in turn: renders up to its restore, restores its
// chunk, renders its chord's window. `position` is the plugin's (0 for a
// fresh one) and ends after the last window; returns the last chord's level.
Level replayRounds(host::Plugin& plugin, std::span<const Round> rounds, int64_t& position);

// Plays the chord through `plugin` on the calling thread (its window: notes
// at frame 0) and measures it.
Level playChordHere(host::Plugin& plugin);

// Restores `seed` (the chunk a state came from) into `twin` and sets each
// host parameter where `state` holds another value: the same patch with only
// the values a host can set. `changed`, when given, receives the parameters
// set ("index: twin -> state").
void takeHostValues(host::Plugin& twin, const std::vector<uint8_t>& seed, host::Plugin& state, std::string* changed);

// `seed` with the records that `mutated` (a change of it that kept its
// length) no longer marks as they were: where a seed record's magic or tag
// stands, the mutated chunk's eight bytes. The plug-in skips such a record
// and keeps what it held, so the twin made from the result skips the same
// records; any other change stays out. A chunk of another length gives the
// seed as it is.
std::vector<uint8_t> withRecordMarksOf(const std::vector<uint8_t>& seed, const std::vector<uint8_t>& mutated);

} // namespace vk::mutate
