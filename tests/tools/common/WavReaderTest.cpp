#include "WavReader.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace vk::tools {
namespace {

class WavReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vk_wav_XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path = pattern;
    }
    void TearDown() override { std::remove(path.c_str()); }

    void writeBytes(const std::vector<uint8_t>& bytes)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::vector<uint8_t> readBytes()
    {
        std::vector<uint8_t> bytes;
        FILE* f = std::fopen(path.c_str(), "rb");
        for (int c; (c = std::fgetc(f)) != EOF;)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
        return bytes;
    }

    std::string path;
};

TEST_F(WavReaderTest, ReadsBackWhatTheWriterWrote)
{
    const std::vector<float> samples = {0.0f, -1.0f, 0.25f, 1e-30f, -0.5f, 3.0f};
    ASSERT_TRUE(writeWavFloat(path, samples, 2, 96000));
    WavFloat wav;
    std::string error;
    ASSERT_TRUE(readWavFloat(path, wav, error)) << error;
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, 96000);
    EXPECT_EQ(wav.interleaved, samples);
}

TEST_F(WavReaderTest, SkipsOtherChunksAndReadsTheExtensibleFloatFormat)
{
    ASSERT_TRUE(writeWavFloat(path, {0.5f, -0.25f}, 1, 44100));
    std::vector<uint8_t> bytes = readBytes();
    // Before "data" (byte 36): an odd-sized chunk with its pad byte.
    const std::vector<uint8_t> extra = {'P', 'E', 'A', 'K', 3, 0, 0, 0, 1, 2, 3, 0};
    bytes.insert(bytes.begin() + 36, extra.begin(), extra.end());
    WavFloat wav;
    std::string error;
    writeBytes(bytes);
    ASSERT_TRUE(readWavFloat(path, wav, error)) << error;
    EXPECT_EQ(wav.interleaved, (std::vector<float>{0.5f, -0.25f}));

    bytes[20] = 0xFE; // format tag 0xFFFE, with no sub-format: refused
    bytes[21] = 0xFF;
    writeBytes(bytes);
    EXPECT_FALSE(readWavFloat(path, wav, error));
}

TEST_F(WavReaderTest, RefusesWhatIsNotFloatWave)
{
    ASSERT_TRUE(writeWavFloat(path, {0.5f}, 1, 44100));
    const std::vector<uint8_t> good = readBytes();
    struct Case { size_t at; uint8_t value; };
    for (const Case c : {Case{0, 'X'}, Case{8, 'X'}, Case{20, 1}, Case{34, 16}, Case{36, 'X'}, Case{16, 200}}) {
        std::vector<uint8_t> bytes = good;
        bytes[c.at] = c.value;
        writeBytes(bytes);
        WavFloat wav;
        std::string error;
        EXPECT_FALSE(readWavFloat(path, wav, error)) << "byte " << c.at;
        EXPECT_FALSE(error.empty());
    }
    writeBytes({});
    WavFloat wav;
    std::string error;
    EXPECT_FALSE(readWavFloat(path, wav, error));
    std::remove(path.c_str());
    EXPECT_FALSE(readWavFloat(path, wav, error));
}

} // namespace
} // namespace vk::tools
