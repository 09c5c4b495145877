// The command-line renderer end to end: vk_host plays its built-in phrase
// through the built plug-in, as fast as it can from the first block, and
// writes a float WAV file that libsndfile reads back.
#include "tests/tools/support/WavReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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

// The line the render ends with gives the peak of each channel, as the file
// holds them (it gave the left one only: 1.611 where the right reached
// 1.999).
TEST(HostRender, TheLastLineGivesThePeakOfEachChannel)
{
    const auto out = vk::test::TempWav::make("peaks");
    // A data folder of its own: the plug-in installs the factory library and
    // starts on its first patch, whose reverb makes the channels differ
    // (with this seed the right peaks at 0.366, the left at 0.334).
    char folder[] = "/tmp/vk-peaks-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string command = std::string("VEKTARI_DATA_DIR=") + folder + " " + VK_HOST_PATH + " --plugin "
                                + VK_PLUGIN_PATH + " --out " + out.string() + " --rate 48000 --tail 0.5 --seed 3";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        printed += buffer;
    ASSERT_EQ(::pclose(pipe), 0) << command;
    std::filesystem::remove_all(folder);

    const vk::test::WavData wav = vk::test::readWav(out.string());
    std::filesystem::remove(out);
    ASSERT_TRUE(wav.ok);
    float peak[2] = {0.0f, 0.0f};
    for (size_t i = 0; i < wav.samples.size(); ++i)
        peak[i % 2] = std::max(peak[i % 2], std::fabs(wav.samples[i]));
    ASSERT_GT(std::min(peak[0], peak[1]), 0.01f);
    ASSERT_GT(std::fabs(peak[1] - peak[0]), 0.002f) << "the channels' peaks differ here";

    const size_t at = printed.rfind("peak left ");
    ASSERT_NE(at, std::string::npos) << printed;
    float left = -1.0f, right = -1.0f;
    ASSERT_EQ(std::sscanf(printed.c_str() + at, "peak left %f right %f", &left, &right), 2) << printed;
    EXPECT_NEAR(left, peak[0], 0.0006f) << printed;
    EXPECT_NEAR(right, peak[1], 0.0006f) << printed;
}

// A host running below 44.1 kHz with the filter wide open at full resonance:
// the ladder's cutoff stayed at 18.5 kHz, near or above the Nyquist frequency,
// and the phrase played at 1e37. It plays as it does at 44.1 kHz now.
TEST(HostRender, LowSampleRatesPlayTheOpenResonantFilterBounded)
{
    for (int rate : {22050, 32000, 44100}) {
        const auto out = vk::test::TempWav::make("low-rate");
        const std::string command = std::string(VK_HOST_PATH) + " --plugin " + VK_PLUGIN_PATH + " --out " + out.string()
                                    + " --rate " + std::to_string(rate) + " --set 12=1 --set 13=1 > /dev/null";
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
