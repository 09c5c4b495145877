#pragma once
// Made-up user patches for timing and testing the Sound Map on large
// libraries: copies of the installed factory patches under new ids and
// names, each naming another pair of factory programs, so that up to
// programs × programs of them (4,096 with 64 programs) differ in sound.
// Written below the save folder's User/Generated, replacing what an earlier
// run wrote there; the factory library must be installed first.
#include <juce_core/juce_core.h>

#include <string>

namespace vk::factory {

inline constexpr const char* kGeneratedFolder = "Generated";
inline constexpr int kFirstGeneratedId = 100001; // "U_100001", "U_100002", ...

// Patch i (from 0) is "U_<kFirstGeneratedId + i>", named "Generated <i + 1>",
// a copy of factory patch i mod (patches) with upper program i mod P and
// lower program (i / P) mod P (P factory programs, in path order). False
// with a message when the factory library is missing or a file cannot be
// written.
bool generateUserPatches(const juce::File& productFolder, int count, std::string& error);

} // namespace vk::factory
