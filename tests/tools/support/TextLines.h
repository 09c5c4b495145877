#pragma once
// A text file's lines, for tests that compare what the tools write.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vk::test {

inline std::vector<std::string> readLines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace vk::test
