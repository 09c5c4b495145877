/*
 * Checks what the stream wrappers report when the juce stream under them runs short or refuses.
 * Reads give 0 or -1 and still hand over what was there; a refused write must not look like
 * success.
 */
#include "presets/MVPresetStreams.h"

#include <gtest/gtest.h>

namespace vk::presets {
namespace {

class RefusingStream final : public juce::OutputStream {
public:
    void flush() override {}
    bool setPosition(juce::int64) override { return false; }
    juce::int64 getPosition() override { return 0; }
    bool write(const void*, size_t) override { return false; }
};

TEST(MVPresetStreams, ReportCutWordsAndShortReads)
{
    const uint8_t data[] = {0x34, 0x12, 0xFF, 1, 2, 3, 4, 5};
    // Three bytes: 0x34, 0x12 read low byte first as 0x1234, and 0xFF stays alone.
    juce::MemoryInputStream s(data, 3, false);
    MVPresetInputStream in(&s);
    int16_t v = 7;
    EXPECT_EQ(in.readShort(v), 0);
    EXPECT_EQ(v, 0x1234);
    EXPECT_EQ(in.readShort(v), -1); // one byte left: a cut word
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(in.isExhausted());

    juce::MemoryInputStream s2(data + 3, 5, false);
    MVPresetInputStream in2(&s2);
    uint8_t buf[8] = {};
    EXPECT_EQ(in2.readExactly(buf, 8), -1);
    // The five bytes that exist arrive although the call reports -1.
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[4], 5);
    EXPECT_TRUE(in2.isExhausted());

    juce::MemoryInputStream s3(data, 8, false);
    MVPresetInputStream in3(&s3);
    // The negative skip must not move: 6 bytes from the start lie 4 and 5, read as 0x0504.
    in3.skip(-4);
    in3.skip(6);
    EXPECT_EQ(in3.readShort(v), 0);
    EXPECT_EQ(v, 0x0504);
    in3.skip(100);
    EXPECT_TRUE(in3.isExhausted());
}

TEST(MVPresetStreams, ReportRefusedWrites)
{
    juce::MemoryOutputStream mem;
    MVPresetOutputStream good(&mem);
    EXPECT_EQ(good.writeShort(-2), 0);
    const uint8_t b[] = {9, 8};
    EXPECT_EQ(good.write(b, 2), 0);
    EXPECT_EQ(mem.getDataSize(), 4u);
    // -2 is 0xFFFE, so its low byte leads.
    EXPECT_EQ(static_cast<const uint8_t*>(mem.getData())[0], 0xFE);

    RefusingStream refusing;
    MVPresetOutputStream bad(&refusing);
    EXPECT_NE(bad.writeShort(1), 0);
    EXPECT_EQ(bad.write(b, 2), -1);
}

} // namespace
} // namespace vk::presets
