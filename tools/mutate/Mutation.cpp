/*
 * Changes saved state chunks at random and measures what a plug-in plays after restoring them.
 * mutate applies the byte-level edits of the unnamed namespace in place, all fed from one Rng, so
 * the same chunk and generator state give the same result again. Rendering hangs on a frame
 * position that the caller owns: renderUntil moves it on block by block, and replayRounds uses it
 * to put each restore and chord at its recorded frame. takeHostValues and withRecordMarksOf
 * prepare a reference to compare with, which differs from the seed only in host parameters or in
 * record marks.
 */
#include "tools/mutate/Mutation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vk::mutate {

namespace {

// Needs four bytes from `at` on. The bytes 00 00 01 00 read as 256 in big-endian order and as
// 65536 in little-endian order.
uint32_t read32(const std::vector<uint8_t>& b, size_t at, bool bigEndian)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(b[at + i]) << (bigEndian ? 8 * (3 - i) : 8 * i);
    return v;
}

void write32(std::vector<uint8_t>& b, size_t at, uint32_t v, bool bigEndian)
{
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (bigEndian ? 8 * (3 - i) : 8 * i));
}

void setByte(std::vector<uint8_t>& chunk, Rng& rng)
{
    // The right side of the assignment is evaluated first, so the value is drawn before the place;
    // swapping the draws would change what a given generator state produces.
    chunk[rng.below(chunk.size())] = static_cast<uint8_t>(rng.next());
}

void setWord(std::vector<uint8_t>& chunk, Rng& rng)
{
    if (chunk.size() < 2)
        return setByte(chunk, rng);
    static const uint16_t kWords[] = {0, 1, 2, 3, 4, 0x3FFF, 0x4000, 0x7FFF, 0x8000, 0xFFFF};
    const uint16_t w = rng.below(2) == 0 ? kWords[rng.below(std::size(kWords))] : static_cast<uint16_t>(rng.next());
    // One place fewer than there are bytes, so that the high byte at `at + 1` still lies inside
    // the chunk.
    const size_t at = rng.below(chunk.size() - 1);
    chunk[at] = static_cast<uint8_t>(w & 0xFF);
    chunk[at + 1] = static_cast<uint8_t>(w >> 8);
}

void setHugeCount(std::vector<uint8_t>& chunk, Rng& rng)
{
    if (chunk.size() < 4)
        return setByte(chunk, rng);
    static const uint32_t kHuge[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x40000000u,
                                     0x01000000u, 0x00010000u, 0x0000FFFFu, 100000u};
    const uint32_t value = kHuge[rng.below(std::size(kHuge))];
    const bool bigEndian = rng.below(2) == 0;
    // The places where four whole bytes fit. The search wraps round them: a chunk of 10 bytes has
    // 7, and from start 5 it tries 5, 6, 0, 1 and so on.
    const size_t places = chunk.size() - 3;
    const size_t start = rng.below(places);
    // The first small number from the start on (at most 4096 places on).
    for (size_t i = 0; i < std::min<size_t>(places, 4096); ++i) {
        const size_t at = (start + i) % places;
        const uint32_t v = read32(chunk, at, bigEndian);
        // Zero does not count as a small number; otherwise runs of zero bytes would draw most of
        // the hits.
        if (v >= 1 && v <= 4096) {
            write32(chunk, at, value, bigEndian);
            return;
        }
    }
    write32(chunk, start, value, bigEndian);
}

void cut(std::vector<uint8_t>& chunk, Rng& rng)
{
    if (chunk.size() < 2)
        return;
    const size_t at = rng.below(chunk.size());
    if (rng.below(8) == 0) {
        // Keeps one byte even when `at` is 0, because the other edits need a chunk that is not
        // empty.
        chunk.resize(std::max<size_t>(at, 1)); // the rest cut off
        return;
    }
    const size_t length = std::min(1 + rng.below(64), chunk.size() - at);
    // The run covers the whole chunk only when it starts at 0 and reaches the end; nothing is cut
    // then, so a chunk never becomes empty here.
    if (length < chunk.size())
        chunk.erase(chunk.begin() + static_cast<long>(at), chunk.begin() + static_cast<long>(at + length));
}

void insertRandom(std::vector<uint8_t>& chunk, Rng& rng)
{
    std::vector<uint8_t> run(1 + rng.below(64));
    for (uint8_t& b : run)
        b = static_cast<uint8_t>(rng.next());
    const size_t at = rng.below(chunk.size() + 1);
    chunk.insert(chunk.begin() + static_cast<long>(at), run.begin(), run.end());
}

void duplicateRun(std::vector<uint8_t>& chunk, Rng& rng)
{
    const size_t from = rng.below(chunk.size());
    const size_t length = std::min(1 + rng.below(512), chunk.size() - from);
    // A copy, because a vector must not be given iterators into itself as the range to insert.
    const std::vector<uint8_t> run(chunk.begin() + static_cast<long>(from),
                                   chunk.begin() + static_cast<long>(from + length));
    // Right after itself (a repeated record) or anywhere.
    const size_t at = rng.below(2) == 0 ? from + length : rng.below(chunk.size() + 1);
    chunk.insert(chunk.begin() + static_cast<long>(at), run.begin(), run.end());
}

} // namespace

void mutate(std::vector<uint8_t>& chunk, Rng& rng)
{
    const size_t changes = 1 + rng.below(8);
    // The test for an empty chunk protects setByte and duplicateRun, which index or measure from a
    // place that has to exist.
    for (size_t c = 0; c < changes && !chunk.empty(); ++c) {
        // Weights: bytes 3, words 3, huge counts 2, cuts, inserted runs and
        // repeated runs 1 each.
        const size_t kind = rng.below(11);
        if (kind < 3)
            setByte(chunk, rng);
        else if (kind < 6)
            setWord(chunk, rng);
        else if (kind < 8)
            setHugeCount(chunk, rng);
        else if (kind == 8)
            cut(chunk, rng);
        else if (kind == 9)
            insertRandom(chunk, rng);
        else
            duplicateRun(chunk, rng);
    }
    // Applied once after all changes, so the chunk may pass the limit in between, by at most 8
    // runs of 512 bytes if it began within it.
    if (chunk.size() > kMaxMutatedBytes)
        chunk.resize(kMaxMutatedBytes);
}

std::vector<uint8_t> readSeed(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    // A chunk begins with one of the page values the editor stores (0, or
    // 0.05 to 0.95 in steps of 0.1, as float bits) and a preset id's first
    // letter; a seed of mode 0 has a zero byte before that.
    const auto pageAt = [&bytes](size_t at) {
        uint32_t bits = 0;
        for (size_t i = 0; i < 4; ++i)
            bits |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
        if (bits == 0)
            return true;
        // Compares bit patterns, so the value must be rounded just as here: computed in double,
        // then narrowed to float. Page 4 gives 0.45, stored as the bytes 66 66 E6 3E.
        for (int page = 0; page <= 9; ++page) {
            const float value = static_cast<float>(page / 10.0 + 0.05);
            uint32_t v = 0;
            std::memcpy(&v, &value, 4);
            if (bits == v)
                return true;
        }
        return false;
    };
    // A raw chunk on page 0 also begins with a zero byte but stays whole: for 00 00 00 00 'A',
    // pageAt(1) reads three zeros and the letter, 0x41000000, which is no page value.
    if (bytes.size() > 6 && bytes[0] == 0 && pageAt(1) && bytes[5] >= 0x20 && bytes[5] < 0x7F)
        bytes.erase(bytes.begin());
    return bytes;
}

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void Level::add(const float* samples, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // NaN and infinity are only counted, which keeps the peak finite and comparable.
        if (!std::isfinite(samples[i]))
            ++nonFinite;
        else
            peak = std::max(peak, std::fabs(samples[i]));
    }
}

void Level::add(const Level& other)
{
    nonFinite += other.nonFinite;
    peak = std::max(peak, other.peak);
}

void addChordEvents(int64_t position, int frames, int64_t chordStart, std::vector<host::MidiMessage>& midi)
{
    if (chordStart == position)
        for (uint8_t key : kChord)
            midi.push_back({0, {0x90, key, 100}});
    const int64_t end = chordStart + kChordHoldFrames;
    // The range is half-open, so the end falls into exactly one block. For a chord at 0 in blocks
    // of 512, frame 14400 lies in the block at 14336, at offset 64.
    if (end >= position && end < position + frames)
        for (uint8_t key : kChord)
            midi.push_back({static_cast<int>(end - position), {0x80, key, 0}});
}

Level renderUntil(host::Plugin& plugin, int64_t& position, int64_t end, int64_t chordAt)
{
    std::vector<float> left(kChordBlock), right(kChordBlock);
    std::vector<host::MidiMessage> midi;
    Level chord;
    while (position < end) {
        const int frames = static_cast<int>(std::min<int64_t>(kChordBlock, end - position));
        midi.clear();
        if (chordAt >= 0)
            addChordEvents(position, frames, chordAt, midi);
        if (!midi.empty())
            plugin.sendMidi(midi);
        plugin.process(left.data(), right.data(), frames);
        // Whole blocks are measured, which is exact only because the chord starts where a block
        // starts.
        if (chordAt >= 0 && position >= chordAt) {
            chord.add(left.data(), static_cast<size_t>(frames));
            chord.add(right.data(), static_cast<size_t>(frames));
        }
        position += frames;
    }
    return chord;
}

Level replayRounds(host::Plugin& plugin, std::span<const Round> rounds, int64_t& position)
{
    Level last;
    for (const Round& r : rounds) {
        // Brings the plug-in to the very frame of the restore, with a shorter last block if need
        // be. Blocks are counted anew from there, so chordAt must lie a multiple of kChordBlock
        // after restoredAt, or the notes never start.
        renderUntil(plugin, position, r.restoredAt, -1);
        plugin.setChunk(r.chunk);
        last = renderUntil(plugin, position, r.chordAt + kChordWindowBlockFrames, r.chordAt);
    }
    return last;
}

Level playChordHere(host::Plugin& plugin)
{
    std::vector<host::TimedMessage> chord;
    for (uint8_t key : kChord) {
        chord.push_back({0.0, {0x90, key, 100}});
        chord.push_back({static_cast<double>(kChordHoldFrames) / kChordRate, {0x80, key, 0}});
    }
    const host::StereoRender r
        = host::renderSequence(plugin, chord, static_cast<double>(kChordWindowFrames) / kChordRate);
    Level level;
    level.add(r.left.data(), r.left.size());
    level.add(r.right.data(), r.right.size());
    return level;
}

void takeHostValues(host::Plugin& twin, const std::vector<uint8_t>& seed, host::Plugin& state, std::string* changed)
{
    twin.setChunk(seed);
    // The two effects may report different parameter counts; only indices that both have are
    // touched.
    const int count = std::min(twin.effect().numParams, state.effect().numParams);
    for (int i = 0; i < count; ++i) {
        const float from = twin.getParameter(i), to = state.getParameter(i);
        if (from == to)
            continue;
        // Only differing values are set, so a parameter that already agrees keeps exactly what the
        // seed's chunk restored.
        twin.setParameter(i, to);
        if (changed != nullptr)
            *changed += std::to_string(i) + ": " + std::to_string(from) + " -> " + std::to_string(to) + "\n";
    }
}

std::vector<uint8_t> withRecordMarksOf(const std::vector<uint8_t>& seed, const std::vector<uint8_t>& mutated)
{
    std::vector<uint8_t> out = seed;
    if (mutated.size() != seed.size())
        return out;
    // A record: the magic 'achk' and the tag, each a little-endian 32-bit
    // word, the payload's size, then the payload.
    constexpr uint8_t kMagic[] = {'k', 'h', 'c', 'a'};
    constexpr size_t kMarks = 8, kHeader = 12;
    size_t at = 0;
    while (at + kHeader <= seed.size()) {
        const auto found = std::search(seed.begin() + static_cast<std::ptrdiff_t>(at), seed.end(), std::begin(kMagic),
                                       std::end(kMagic));
        if (found == seed.end())
            break;
        const size_t record = static_cast<size_t>(found - seed.begin());
        if (record + kHeader > seed.size())
            break;
        // Offsets found in the seed hold for `mutated` too, since both have the same length. Where
        // the marks were not changed, this copies equal bytes.
        std::copy_n(mutated.begin() + static_cast<std::ptrdiff_t>(record), kMarks,
                    out.begin() + static_cast<std::ptrdiff_t>(record));
        uint32_t size = 0;
        for (size_t i = 0; i < 4; ++i)
            size |= static_cast<uint32_t>(seed[record + kMarks + i]) << (8 * i);
        // A size that fits skips the payload, so a magic inside it is not taken for a record. With
        // a record at 20 in a seed of 200 bytes, size 100 continues at 132; size 500 exceeds the
        // 168 left, and the search resumes at 24, just behind the magic.
        at = size <= seed.size() - record - kHeader ? record + kHeader + size : record + 4;
    }
    return out;
}

double dbfs(float peak)
{
    // The floor turns silence into -180 dB instead of minus infinity; a peak of 0.5 gives about
    // -6.02.
    return 20.0 * std::log10(std::max(1e-9, static_cast<double>(peak)));
}

} // namespace vk::mutate
