// Writes the seed inputs and dictionaries of the JUCE-side fuzz targets
// (preset_files, host_state, control_maps, project, map_files) into
// tests/fuzz/<target>/ from what the plug-in itself writes. Built in the
// fuzz build folder (tools/fuzz.sh --seeds).
//
//   vk_fuzz_juce_seeds TESTS_FUZZ_FOLDER
#include "tests/fuzz/FuzzJuceBodies.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TESTS_FUZZ_FOLDER\n", argv[0]);
        return 2;
    }
    const bool ok = vk::fuzz::writeJuceSeeds(argv[1]);
    vk::fuzz::releaseJuceSession();
    if (!ok) {
        std::fprintf(stderr, "vk_fuzz_juce_seeds: a seed could not be made or written\n");
        return 1;
    }
    return 0;
}
