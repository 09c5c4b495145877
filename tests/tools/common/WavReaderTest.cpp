/*
 * Checks readWavFloat on files the tests make themselves: float samples from writeWavFloat must
 * come back unchanged, while 16-bit PCM, plain text and a missing file must be refused. The
 * fixture gives each test a temporary path of its own, made before the body and removed after it.
 */
#include "tools/common/WavReader.h"
#include "tools/common/WavWriter.h"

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
        // mkstemp writes the chosen name over the six X's, so this must be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/vk_wav_XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        // Only the name is kept; the tests open the file again by its path.
        close(fd);
        path = pattern;
    }
    void TearDown() override { std::remove(path.c_str()); }

    void writeBytes(const std::vector<uint8_t>& bytes)
    {
        // Opening with "wb" empties the file first, so nothing of the PCM file written earlier in
        // the same test remains.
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
    // Three stereo frames. 3.0 lies above full scale and 1e-30 would become 0 in an integer
    // format, so equality shows the samples stayed float.
    const std::vector<float> samples = {0.0f, -1.0f, 0.25f, 1e-30f, -0.5f, 3.0f};
    ASSERT_TRUE(writeWavFloat(path, samples, 2, 96000));
    WavFloat wav;
    std::string error;
    ASSERT_TRUE(readWavFloat(path, wav, error)) << error;
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, 96000);
    EXPECT_EQ(wav.interleaved, samples);
}

TEST_F(WavReaderTest, RefusesWhatIsNotFloatWave)
{
    // 16-bit PCM written through the same library: not a float file.
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 44100;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    const short one[1] = {1000};
    sf_write_short(f, one, 1);
    sf_close(f);
    WavFloat wav;
    std::string error;
    EXPECT_FALSE(readWavFloat(path, wav, error));
    EXPECT_FALSE(error.empty());

    // Not a sound file at all, and no file.
    writeBytes({'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'});
    // The PCM refusal left its text here; without the clear, the next check could pass on that old
    // message.
    error.clear();
    EXPECT_FALSE(readWavFloat(path, wav, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(readWavFloat(path + ".missing", wav, error));
}

} // namespace
} // namespace vk::tools
