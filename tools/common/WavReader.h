#pragma once
// Reads 32-bit float WAV files back (the render-set comparison) through
// libsndfile, the library the tools write them with.
#include <sndfile.h>

#include <string>
#include <vector>

namespace vk::tools {

struct WavFloat {
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> interleaved;
};

// Answers false, with a reason in `error`, when the file cannot be read or is
// not a 32-bit float WAV file.
inline bool readWavFloat(const std::string& path, WavFloat& wav, std::string& error)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = sf_strerror(nullptr);
        return false;
    }
    const bool isFloatWav
        = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV || (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX;
    if (!isFloatWav || (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT || info.channels < 1) {
        sf_close(file);
        error = "not a 32-bit float WAV file";
        return false;
    }
    wav.channels = info.channels;
    wav.sampleRate = info.samplerate;
    wav.interleaved.assign(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels), 0.0f);
    const sf_count_t got = sf_readf_float(file, wav.interleaved.data(), info.frames);
    sf_close(file);
    if (got != info.frames) {
        error = "the file ends before its data";
        return false;
    }
    return true;
}

} // namespace vk::tools
