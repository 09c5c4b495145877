#pragma once
// The chunk container: the sound of a program (one layer) or of a patch as a
// flat sequence of tagged records. Each record is three signed 32-bit
// little-endian words (the magic 'achk', the tag, the payload size) and the
// payload. A program is 'info', 'prog', 'cach', 'end '; a patch 'info',
// 'mult', 'cmul', 'end '. The end record lets a reader stop inside a longer
// stream (the host state continues after it).
//
// Reading is done whole before anything is applied: every record up to the
// end record is read into memory and the container is refused when it ends
// early or a payload is cut, so a damaged container never half-replaces a
// sound. Where a record should start but the magic is missing, the reader
// prints one diagnostic line per 32-bit word and searches on.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace vk::presets {

inline constexpr int32_t ChunkMagic = 0x6163686B; // 'achk'
inline constexpr int32_t ChunkTagInfo = 0x696E666F; // 'info'
inline constexpr int32_t ChunkTagProgram = 0x70726F67; // 'prog'
inline constexpr int32_t ChunkTagParameterCache = 0x63616368; // 'cach'
inline constexpr int32_t ChunkTagMulti = 0x6D756C74; // 'mult'
inline constexpr int32_t ChunkTagMultiParameters = 0x636D756C; // 'cmul'
inline constexpr int32_t ChunkTagEnd = 0x656E6420; // 'end '
inline constexpr int32_t ChunkVersion = 2;

struct PresetChunk {
    int32_t tag = 0;
    juce::MemoryBlock payload;
};

// Collects records and writes each as one chunk.
class ChunksWriter {
public:
    explicit ChunksWriter(juce::OutputStream& target)
        : target_(target)
    {}
    virtual ~ChunksWriter() = default;

    // The payload buffer of the next chunk.
    juce::MemoryOutputStream& buffer() { return buffer_; }
    // Writes magic, tag, the buffer's size and bytes; empties the buffer.
    // False when the target refused a write.
    bool writeChunk(int32_t tag);
    // 'info' with the string "version" and the version number.
    bool writeInfo();
    bool writeEnd() { return writeChunk(ChunkTagEnd); }

private:
    juce::OutputStream& target_;
    juce::MemoryOutputStream buffer_{256};
};

struct ChunkReadLimits {
    // Largest payload accepted for one record, and for all together.
    size_t maxChunkBytes = 1024 * 1024;
    size_t maxTotalBytes = 4 * 1024 * 1024;
};

// Reads every record up to and including the end record into chunks (the end
// record itself is not stored). Fails, with chunks left empty, when the
// stream ends before the end record, a size is negative or larger than what
// remains or than the limits. Bytes after the end record stay unread.
// `diagnostic` receives each resync line (default: standard output).
juce::Result readChunkContainer(juce::InputStream& in, std::vector<PresetChunk>& chunks, ChunkReadLimits limits = {},
                                const std::function<void(const char*)>& diagnostic = {});

// The version an 'info' payload states: the int32 after the string
// "version", 0 when fewer than four bytes follow; -1 when the string is
// another one (the version then stays as it was).
int32_t chunkInfoVersion(const juce::MemoryBlock& info);

} // namespace vk::presets
