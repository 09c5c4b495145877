// The reader of binary records from outside: little-endian numbers, bounded
// zero-terminated strings, and reads that the remaining bytes cannot satisfy.
#include "presets/ByteReader.h"

#include <gtest/gtest.h>

#include <string>

namespace vk::presets {
namespace {

juce::MemoryInputStream streamOf(const std::string& bytes)
{
    return juce::MemoryInputStream(bytes.data(), bytes.size(), true);
}

TEST(ByteReader, NumbersAreLittleEndianAndNeedFourBytes)
{
    auto in = streamOf(std::string("\x01\x02\x03\x04\xfe\xff\xff\xff\x05\x06", 10));
    ByteReader reader(in);
    uint32_t u = 0;
    ASSERT_TRUE(reader.readUInt32(u));
    EXPECT_EQ(u, 0x04030201u);
    int32_t i = 0;
    ASSERT_TRUE(reader.readInt32(i));
    EXPECT_EQ(i, -2);
    EXPECT_EQ(reader.remaining(), 2);
    EXPECT_FALSE(reader.readInt32(i)); // two bytes left
    EXPECT_TRUE(reader.atEnd());
}

TEST(ByteReader, TerminatedStrings)
{
    struct Case {
        std::string bytes;
        size_t maxBytes;
        bool ok;
        juce::String text;
    };
    const Case cases[] = {
        {std::string("abc\0rest", 8), 64, true, "abc"},
        {std::string("\0", 1), 64, true, ""},
        {"abc", 64, false, ""}, // ends before its zero
        {std::string("abcd\0", 5), 4, true, "abcd"}, // exactly the cap
        {std::string("abcde\0", 6), 4, false, ""}, // over the cap
        {std::string("\xc3\xa9t\xc3\xa9\0", 6), 64, true, juce::String(juce::CharPointer_UTF8("\xc3\xa9t\xc3\xa9"))},
        {std::string("\xff\x41\0", 3), 64, true, juce::String::charToString(0xff) + "A"}, // not UTF-8: byte by byte
    };
    for (const Case& c : cases) {
        auto in = streamOf(c.bytes);
        ByteReader reader(in);
        juce::String text;
        ASSERT_EQ(reader.readTerminated(text, c.maxBytes), c.ok) << c.bytes;
        if (c.ok) {
            EXPECT_EQ(text, c.text) << c.bytes;
        }
    }
}

TEST(ByteReader, BytesNeedWhatTheyAskFor)
{
    auto in = streamOf("abcdef");
    ByteReader reader(in);
    char out[8] = {};
    ASSERT_TRUE(reader.readBytes(out, 0));
    ASSERT_TRUE(reader.readBytes(out, 4));
    EXPECT_EQ(std::string(out, 4), "abcd");
    EXPECT_EQ(reader.remaining(), 2);
    EXPECT_FALSE(reader.readBytes(out, 3));
    auto more = streamOf("x");
    EXPECT_FALSE(ByteReader(more).readBytes(out, size_t(1) << 40)); // beyond any stream read
}

} // namespace
} // namespace vk::presets
