#pragma once
// Reads WAV files in tests through libsndfile, the library the tools write
// them with.
#include <sndfile.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace vk::test {

struct WavData {
    bool ok = false;
    int format = 0; // libsndfile's major and sub format
    int channels = 0;
    int sampleRate = 0;
    long frames = 0;
    std::vector<float> samples; // interleaved
};

inline WavData readWav(const std::string& path)
{
    WavData w;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return w;
    w.format = info.format;
    w.channels = info.channels;
    w.sampleRate = info.samplerate;
    w.frames = static_cast<long>(info.frames);
    w.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    w.ok = sf_readf_float(file, w.samples.data(), info.frames) == info.frames;
    sf_close(file);
    return w;
}

// A fresh path in the temporary folder, unique to this process.
struct TempWav {
    static std::filesystem::path make(const std::string& name)
    {
        static std::atomic<int> counter{0};
        return std::filesystem::temp_directory_path()
               / ("vk-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name + ".wav");
    }
};

} // namespace vk::test
