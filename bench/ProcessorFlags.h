#pragma once
// The processor the figures were taken on: its model name and the vector
// extensions that choose the engine's code paths, printed beside every
// measurement (a figure means little without them).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace vk::bench {

// "AMD EPYC ...; sse2 avx avx2 fma" (the extensions of the first processor
// listed that this machine has, from /proc/cpuinfo).
inline std::string processorFlags()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line, model, flags;
    while (std::getline(in, line) && (model.empty() || flags.empty())) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
        const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
        if (key == "model name" && model.empty())
            model = value;
        else if (key == "flags" && flags.empty())
            flags = value;
    }
    std::string have;
    for (const char* f : {"sse2", "avx", "avx2", "fma"}) {
        std::istringstream words(flags);
        std::string w;
        while (words >> w)
            if (w == f) {
                have += (have.empty() ? "" : " ") + w;
                break;
            }
    }
    return (model.empty() ? std::string("unknown processor") : model) + "; " + (have.empty() ? "no flags read" : have);
}

inline void printProcessor(std::FILE* out, const char* lanes)
{
    std::fprintf(out, "processor: %s\nlanes: %s\n", processorFlags().c_str(), lanes);
}

} // namespace vk::bench
