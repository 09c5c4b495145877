#pragma once
// Writes 32-bit float WAV files (for the render tools and tests) through
// libsndfile, in the standard float form (format chunk with its extension
// size and a 'fact' chunk), so that audio tools read them without warnings.
#include <sndfile.h>

#include <string>
#include <vector>

namespace vk::tools {

// Interleaved float samples. Returns false when the file cannot be written.
inline bool writeWavFloat(const std::string& path, const std::vector<float>& interleaved, int channels, int sampleRate)
{
    if (channels < 1 || sampleRate < 1 || interleaved.size() % static_cast<size_t>(channels) != 0)
        return false;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    const auto frames = static_cast<sf_count_t>(interleaved.size() / static_cast<size_t>(channels));
    const bool ok = sf_writef_float(file, interleaved.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

} // namespace vk::tools
