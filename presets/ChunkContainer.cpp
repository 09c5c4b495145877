/*
 * Writes tagged records to a stream and reads them back. The writer gathers one payload at a time
 * in its buffer, and writeChunk puts the header before it once the size is known. The reader
 * searches for a magic, checks the size, then takes the payload, and hands over a list only when
 * it has met the end record.
 */
#include "presets/ChunkContainer.h"

#include "presets/ByteReader.h"

#include <cstdio>
#include <cstring>

namespace vk::presets {

bool ChunksWriter::writeChunk(int32_t tag)
{
    const size_t size = buffer_.getDataSize();
    // The write stands before "&& ok", so later fields are still attempted after a failure. JUCE
    // writes the low byte first, so the magic appears in the stream as "khca".
    bool ok = target_.writeInt(ChunkMagic);
    ok = target_.writeInt(tag) && ok;
    ok = target_.writeInt(static_cast<int>(size)) && ok;
    if (size > 0)
        ok = target_.write(buffer_.getData(), size) && ok;
    // Emptied after a failure too, or the next chunk would begin with this payload.
    buffer_.reset();
    return ok;
}

bool ChunksWriter::writeInfo()
{
    // Eight bytes include the terminating zero that chunkInfoVersion looks for; with the number
    // the payload is 12 bytes.
    buffer_.write("version", 8);
    buffer_.writeInt(ChunkVersion);
    return writeChunk(ChunkTagInfo);
}

juce::Result readChunkContainer(juce::InputStream& in, std::vector<PresetChunk>& chunks, ChunkReadLimits limits,
                                const std::function<void(const char*)>& diagnostic)
{
    chunks.clear();
    ByteReader reader(in);
    size_t total = 0;
    for (;;) {
        // Find the next record's magic, one 32-bit word at a time.
        int32_t word = 0;
        bool found = false;
        // The search moves by whole words, so a magic that starts two bytes into a word is passed
        // over.
        while (reader.readInt32(word)) {
            if (word == ChunkMagic) {
                found = true;
                break;
            }
            char line[80];
            std::snprintf(line, sizeof(line), "Chunk Reader : not a chunk %X != %X\n", static_cast<unsigned>(word),
                          static_cast<unsigned>(ChunkMagic));
            if (diagnostic)
                diagnostic(line);
            else
                std::fputs(line, stdout);
        }
        if (!found)
            break;
        int32_t tag = 0;
        int32_t size = 0;
        if (!reader.readInt32(tag) || !reader.readInt32(size))
            break;
        // The sign is tested first, as a negative size would turn huge in the cast.
        if (size < 0 || static_cast<size_t>(size) > limits.maxChunkBytes
            || total + static_cast<size_t>(size) > limits.maxTotalBytes) {
            chunks.clear();
            return juce::Result::fail("chunk of " + juce::String(size) + " bytes out of range");
        }
        // Tested before setSize, so a size the stream cannot fill allocates nothing.
        if (size > reader.remaining())
            break;
        PresetChunk c;
        c.tag = tag;
        c.payload.setSize(static_cast<size_t>(size));
        if (!reader.readBytes(c.payload.getData(), static_cast<size_t>(size)))
            break;
        // Comes after the payload read, which leaves the stream just behind the end record.
        if (tag == ChunkTagEnd)
            return juce::Result::ok();
        total += static_cast<size_t>(size);
        chunks.push_back(std::move(c));
    }
    chunks.clear();
    return juce::Result::fail("chunk container cut before its end");
}

int32_t chunkInfoVersion(const juce::MemoryBlock& info)
{
    const auto* b = static_cast<const char*>(info.getData());
    const size_t n = info.getSize();
    size_t end = 0;
    while (end < n && b[end] != 0)
        ++end;
    // An empty payload stops at end = 0, before memcmp sees its pointer.
    if (end != 7 || std::memcmp(b, "version", 7) != 0)
        return -1;
    const size_t at = end + 1;
    if (n < at + 4)
        return 0;
    juce::MemoryInputStream rest(b + at, n - at, false);
    int32_t version = 0;
    return ByteReader(rest).readInt32(version) ? version : 0;
}

} // namespace vk::presets
