#pragma once
// The one reader of the binary records that come from outside: chunk
// containers, parameter records, the filter managers' host-state records and
// project lists (and, through readLe32, the numbers of preset files and
// preferred-preset lists, which walk buffers of their own). Numbers are
// little-endian; strings are zero-terminated and decoded with textFromBytes
// (UTF-8 when valid, else one character per byte). Every read is checked:
// one that the bytes left cannot satisfy answers false, and what it read is
// not used.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>

namespace vk::presets {

// The four bytes at p as a little-endian number, for the readers that walk a
// buffer of their own (the caller checks that four bytes remain).
inline uint32_t readLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
           | static_cast<uint32_t>(p[3]) << 24;
}

class ByteReader {
public:
    explicit ByteReader(juce::InputStream& in)
        : in_(in)
    {}

    // False when fewer than four bytes remain.
    bool readInt32(int32_t& value);
    bool readUInt32(uint32_t& value);
    // False when the bytes end before the zero, or when more than maxBytes
    // come before it.
    bool readTerminated(juce::String& out, size_t maxBytes = std::numeric_limits<size_t>::max());
    // False when fewer than n bytes remain.
    bool readBytes(void* destination, size_t n);

    // The bytes left, or the largest count when the stream cannot tell.
    juce::int64 remaining() const;
    bool atEnd() const { return in_.isExhausted(); }

private:
    juce::InputStream& in_;
};

} // namespace vk::presets
