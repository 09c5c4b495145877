// The command-line renderer end to end: vk_host plays its built-in phrase
// through the built plug-in, as fast as it can from the first block, and
// writes a float WAV file that libsndfile reads back.
#include "WavReading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

TEST(HostRender, BuiltInPhraseFromTheFirstFrame)
{
    const auto out = vk::test::TempWav::make("phrase");
    const std::string command = std::string(VK_HOST_PATH) + " --plugin " + VK_PLUGIN_PATH + " --out " + out.string()
                                + " --rate 48000 --block 256 --tail 0.5 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const vk::test::WavData wav = vk::test::readWav(out.string());
    std::filesystem::remove(out);
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, 48000);
    EXPECT_EQ(wav.frames, 4 * 48000); // the phrase's last event at 3.5 s, then the tail

    float peak = 0.0f;
    long first = -1;
    for (size_t i = 0; i < wav.samples.size(); ++i) {
        ASSERT_TRUE(std::isfinite(wav.samples[i]));
        peak = std::max(peak, std::fabs(wav.samples[i]));
        if (first < 0 && wav.samples[i] != 0.0f)
            first = static_cast<long>(i / 2);
    }
    EXPECT_GT(peak, 0.01f);
    // The phrase's first note is at 0 s: no pre-roll, so it sounds from the
    // kernel's second render on.
    EXPECT_EQ(first, 33);
}

// A host running below 44.1 kHz with the filter wide open at full resonance:
// the ladder's cutoff stayed at 18.5 kHz, near or above the Nyquist frequency,
// and the phrase played at 1e37. It plays as it does at 44.1 kHz now.
TEST(HostRender, LowSampleRatesPlayTheOpenResonantFilterBounded)
{
    for (int rate : {22050, 32000, 44100}) {
        const auto out = vk::test::TempWav::make("low-rate");
        const std::string command = std::string(VK_HOST_PATH) + " --plugin " + VK_PLUGIN_PATH + " --out "
                                    + out.string() + " --rate " + std::to_string(rate)
                                    + " --set 12=1 --set 13=1 > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const vk::test::WavData wav = vk::test::readWav(out.string());
        std::filesystem::remove(out);
        ASSERT_TRUE(wav.ok) << rate;
        EXPECT_EQ(wav.sampleRate, rate);
        float peak = 0.0f;
        for (float s : wav.samples) {
            ASSERT_TRUE(std::isfinite(s)) << rate;
            peak = std::max(peak, std::fabs(s));
        }
        EXPECT_GT(peak, 0.01f) << rate;
        EXPECT_LT(peak, 1.0f) << rate;
    }
}
