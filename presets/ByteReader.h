#pragma once
// The one reader of the binary records that come from outside: chunk
// containers, parameter records, the filter managers' host-state records and
// project lists. Numbers are little-endian; strings are zero-terminated and
// decoded with textFromBytes (UTF-8 when valid, else one character per
// byte). Every read is checked: one that the bytes left cannot satisfy
// answers false, and what it read is not used.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>

namespace vk::presets {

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
