#pragma once
// Writes 32-bit float stereo WAV files (for the render tools and tests).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vk::tools {

// Interleaved float samples. Returns false when the file cannot be written.
inline bool writeWavFloat(const std::string& path, const std::vector<float>& interleaved,
                          int channels, int sampleRate)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * sizeof(float));
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(3); // IEEE float
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(sampleRate));
    u32(static_cast<uint32_t>(sampleRate * channels * 4));
    u16(static_cast<uint16_t>(channels * 4));
    u16(32);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    const size_t written = std::fwrite(interleaved.data(), sizeof(float), interleaved.size(), f);
    const bool ok = written == interleaved.size() && std::fflush(f) == 0;
    return std::fclose(f) == 0 && ok;
}

} // namespace vk::tools
