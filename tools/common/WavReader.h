#pragma once
// Reads 32-bit float WAV files back (the render-set comparison). The only
// place in the tools that parses WAV: the RIFF chunks are walked, so chunks
// other than "fmt " and "data" (a writer's "fact" or "PEAK") are skipped.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vk::tools {

struct WavFloat {
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> interleaved;
};

// Answers false, with a reason in `error`, when the file cannot be read or is
// not 32-bit float PCM (format 3, or the extensible format with a float
// sub-format).
inline bool readWavFloat(const std::string& path, WavFloat& wav, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = "cannot open";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);

    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto u16 = [&](size_t at) {
        uint16_t v;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        const size_t available = bytes.size() - body;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0) {
            if (size < 16 || size > available) {
                error = "bad fmt chunk";
                return false;
            }
            uint16_t format = u16(body);
            if (format == 0xFFFE && size >= 26)
                format = u16(body + 24); // the sub-format GUID's first word
            wav.channels = u16(body + 2);
            wav.sampleRate = static_cast<int>(u32(body + 4));
            if (format != 3 || u16(body + 14) != 32 || wav.channels < 1) {
                error = "not 32-bit float";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            if (!haveFormat) {
                error = "data before fmt";
                return false;
            }
            const size_t n = (size <= available ? size : available) / 4;
            wav.interleaved.resize(n);
            std::memcpy(wav.interleaved.data(), bytes.data() + body, n * 4);
            return true;
        }
        if (size > available)
            break;
        at = body + size + (size & 1);
    }
    error = "no data chunk";
    return false;
}

} // namespace vk::tools
