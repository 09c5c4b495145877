/*
 * Builds chunk containers in memory, reads them back and checks both the exact bytes and what the
 * reader refuses. container() writes through ChunksWriter, and readAll() gathers the result,
 * chunks, diagnostic lines and unread byte count for the tests to compare. Damaged inputs are made
 * by cutting, shifting or prefixing a good container, or by writing a record's words by hand.
 */
#include "presets/ChunkContainer.h"
#include "tests/presets/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace vk::presets {
namespace {

using test::bytesOf;

// The payload goes into the writer's buffer first, and writeChunk then frames it under its tag. An
// info entry's text is ignored, since writeInfo supplies its own payload. With end false the
// closing record is left out.
juce::MemoryBlock container(std::initializer_list<std::pair<int32_t, std::string>> records, bool end = true)
{
    juce::MemoryOutputStream out;
    ChunksWriter w(out);
    for (const auto& [tag, payload] : records) {
        if (tag == ChunkTagInfo) {
            w.writeInfo();
            continue;
        }
        w.buffer().write(payload.data(), payload.size());
        w.writeChunk(tag);
    }
    if (end)
        w.writeEnd();
    return out.getMemoryBlock();
}

struct Read {
    juce::Result result = juce::Result::ok();
    std::vector<PresetChunk> chunks;
    std::vector<std::string> lines;
    juce::int64 left = 0;
};

Read readAll(const juce::MemoryBlock& bytes)
{
    Read r;
    juce::MemoryInputStream in(bytes, false);
    r.result = readChunkContainer(in, r.chunks, {}, [&](const char* l) { r.lines.emplace_back(l); });
    r.left = in.getNumBytesRemaining();
    return r;
}

TEST(ChunkContainer, InfoAndEndBytes)
{
    const juce::MemoryBlock b = container({{ChunkTagInfo, ""}});
    // A record is magic, tag and payload size, each a little-endian 32-bit word, then the payload.
    // The size 0x0C covers "version" with its zero (8 bytes) and the number 2 (4 bytes); the end
    // record has size 0.
    EXPECT_EQ(b, bytesOf({0x6B, 0x68, 0x63, 0x61, 0x6F, 0x66, 0x6E, 0x69, 0x0C, 0, 0, 0,
                          'v',  'e',  'r',  's',  'i',  'o',  'n',  0,    2,    0, 0, 0,
                          0x6B, 0x68, 0x63, 0x61, 0x20, 0x64, 0x6E, 0x65, 0,    0, 0, 0}));
    const Read r = readAll(b);
    ASSERT_TRUE(r.result.wasOk());
    ASSERT_EQ(r.chunks.size(), 1u);
    EXPECT_EQ(chunkInfoVersion(r.chunks[0].payload), 2);
}

TEST(ChunkContainer, ReadingRules)
{
    // Four garbage bytes first: one diagnostic line, then the records.
    juce::MemoryBlock garbage = bytesOf({0xEF, 0xBE, 0xAD, 0xDE});
    const juce::MemoryBlock records
        = container({{ChunkTagProgram, "pp"}, {0x78797A21, std::string(100, 'x')}, {ChunkTagParameterCache, "c"}});
    // The garbage is exactly one word long, so the records after it still start on a four-byte
    // step.
    garbage.append(records.getData(), records.getSize());
    garbage.append("tail", 4);
    const Read r = readAll(garbage);
    ASSERT_TRUE(r.result.wasOk());
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], "Chunk Reader : not a chunk DEADBEEF != 6163686B\n");
    ASSERT_EQ(r.chunks.size(), 3u);
    EXPECT_EQ(r.chunks[1].tag, 0x78797A21); // unknown tags are kept for the caller to skip
    EXPECT_EQ(r.chunks[2].payload, juce::MemoryBlock("c", 1));
    EXPECT_EQ(r.left, 4) << "bytes after the end record stay unread";
}

TEST(ChunkContainer, RefusesWhatIsNotWhole)
{
    const juce::MemoryBlock whole = container({{ChunkTagInfo, ""}, {ChunkTagProgram, "program words"}});
    // Every cut, a two-byte shift and no end record: refused, nothing kept.
    for (size_t n = 0; n < whole.getSize(); ++n) {
        const Read r = readAll(juce::MemoryBlock(whole.getData(), n));
        EXPECT_TRUE(r.result.failed()) << n;
        EXPECT_TRUE(r.chunks.empty());
    }
    // Steps of four bytes never meet the magic words, now at offsets 2, 26 and 51. The 61 bytes
    // plus two hold 15 whole words, hence 15 lines.
    juce::MemoryBlock shifted("\0\0", 2);
    shifted.append(whole.getData(), whole.getSize());
    const Read s = readAll(shifted);
    EXPECT_TRUE(s.result.failed());
    EXPECT_EQ(s.lines.size(), (whole.getSize() + 2) / 4);
    EXPECT_TRUE(readAll(container({{ChunkTagProgram, "p"}}, false)).result.failed());

    // A size beyond what remains, a negative one, one over the cap.
    for (const int32_t size : {1000, -1, 0x7FFFFFFF}) {
        juce::MemoryOutputStream out;
        out.writeInt(ChunkMagic);
        out.writeInt(ChunkTagProgram);
        // Only four payload bytes follow, so none of these sizes can be met.
        out.writeInt(size);
        out.write("abcd", 4);
        EXPECT_TRUE(readAll(out.getMemoryBlock()).result.failed()) << size;
    }
}

TEST(ChunkContainer, InfoVersion)
{
    EXPECT_EQ(chunkInfoVersion(juce::MemoryBlock("version\0\x07\0\0\0", 12)), 7);
    // The name matches but only two of the number's four bytes are there, which gives 0; a wrong
    // or absent name gives -1.
    EXPECT_EQ(chunkInfoVersion(juce::MemoryBlock("version\0\x07\0", 10)), 0);
    EXPECT_EQ(chunkInfoVersion(juce::MemoryBlock("versions\0\x07\0\0\0", 13)), -1);
    EXPECT_EQ(chunkInfoVersion(juce::MemoryBlock()), -1);
}

} // namespace
} // namespace vk::presets
