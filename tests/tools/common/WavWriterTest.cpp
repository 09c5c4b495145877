// The tools' WAV writer: 32-bit float files in the standard form, read back
// through libsndfile.
#include "tools/common/WavWriter.h"
#include "tests/tools/support/WavReading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Reads the whole file untranslated. A file that cannot be opened gives an empty vector, which the
// caller's size check catches.
std::vector<uint8_t> fileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True when the RIFF file holds a chunk with this four-character id.
bool hasChunk(const std::vector<uint8_t>& b, const char* id)
{
    // The first chunk follows the 12-byte RIFF header: "RIFF", a four-byte size, then "WAVE".
    size_t at = 12;
    // A chunk header takes 8 bytes, the id and the size, so a shorter tail ends the search.
    while (at + 8 <= b.size()) {
        uint32_t size = 0;
        std::memcpy(&size, b.data() + at + 4, 4);
        if (std::memcmp(b.data() + at, id, 4) == 0)
            return true;
        // Chunks are padded to an even length and the pad byte is not part of the size: a chunk of
        // 5 bytes moves the position on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return false;
}

} // namespace

TEST(WavWriter, FloatSamplesRoundTripExactly)
{
    const auto path = vk::test::TempWav::make("round-trip");
    // Eight samples in two channels make the 4 frames expected below; 1.5 and -2.25 are the ones
    // beyond full scale.
    const std::vector<float> samples = {0.0f, -1.0f, 0.5f, 1.5f, -2.25f, 1e-30f, 0.125f, -0.0f};
    ASSERT_TRUE(vk::tools::writeWavFloat(path.string(), samples, 2, 44100));

    const vk::test::WavData wav = vk::test::readWav(path.string());
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, 44100);
    EXPECT_EQ(wav.frames, 4);
    EXPECT_EQ(wav.samples, samples); // above full scale too: float is not clipped

    // The raw bytes are checked as well, because libsndfile's reading does not show which chunks
    // the file holds.
    const auto bytes = fileBytes(path);
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVE", 4), 0);
    EXPECT_TRUE(hasChunk(bytes, "fmt "));
    EXPECT_TRUE(hasChunk(bytes, "fact")) << "a float file carries its frame count";
    EXPECT_TRUE(hasChunk(bytes, "data"));
    std::filesystem::remove(path);
}

TEST(WavWriter, RefusesWhatItCannotWrite)
{
    const std::vector<float> three = {0.0f, 0.1f, 0.2f};
    const auto path = vk::test::TempWav::make("refused");
    EXPECT_FALSE(vk::tools::writeWavFloat(path.string(), three, 2, 48000)); // not whole frames
    EXPECT_FALSE(vk::tools::writeWavFloat(path.string(), three, 0, 48000));
    // Three samples in one channel are whole frames, so only the missing folder can cause this
    // refusal.
    EXPECT_FALSE(vk::tools::writeWavFloat((path / "no-such-folder" / "x.wav").string(), three, 1, 48000));
    std::filesystem::remove(path);
}
