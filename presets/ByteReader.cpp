/*
 * Takes numbers, strings and byte runs off a JUCE stream, with the signed read going through the
 * unsigned one. Numbers and strings are assigned after the whole read has succeeded, so a failure
 * leaves the caller's variable as it was. Bytes consumed by a failed read are not put back.
 */
#include "presets/ByteReader.h"

#include "presets/GuardedXml.h"

namespace vk::presets {

bool ByteReader::readUInt32(uint32_t& value)
{
    uint8_t b[4];
    if (in_.read(b, 4) != 4)
        return false;
    value = readLe32(b);
    return true;
}

bool ByteReader::readInt32(int32_t& value)
{
    uint32_t bits = 0;
    if (!readUInt32(bits))
        return false;
    value = static_cast<int32_t>(bits);
    return true;
}

bool ByteReader::readTerminated(juce::String& out, size_t maxBytes)
{
    juce::MemoryOutputStream bytes;
    for (;;) {
        // The limit is tested before the next byte, so a string of exactly maxBytes still gets to
        // read its zero.
        if (in_.isExhausted() || bytes.getDataSize() > maxBytes)
            return false;
        char c = 0;
        if (in_.read(&c, 1) != 1)
            return false;
        if (c == 0)
            break;
        bytes.writeByte(c);
    }
    out = textFromBytes(bytes.getData(), bytes.getDataSize());
    return true;
}

bool ByteReader::readBytes(void* destination, size_t n)
{
    // JUCE's read takes an int count; a larger n would be narrowed.
    if (n > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    const int count = static_cast<int>(n);
    return count == 0 || in_.read(destination, count) == count;
}

juce::int64 ByteReader::remaining() const
{
    const juce::int64 r = in_.getNumBytesRemaining();
    // JUCE answers -1 for an unknown length; the largest count keeps callers' size checks from
    // refusing such a stream.
    return r >= 0 ? r : std::numeric_limits<juce::int64>::max();
}

} // namespace vk::presets
