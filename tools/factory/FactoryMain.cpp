// vk_factory: builds the factory library from its recipes and installs it.
//
//   vk_factory --generate OUT RECIPE...   write the library into OUT, and its
//                                         Sound Map (OUT/presetCache.dat)
//   vk_factory --check LIBRARY RECIPE...  regenerate in a temporary folder and
//                                         compare with LIBRARY (exit 1 when
//                                         they differ)
//   vk_factory --install LIBRARY          copy LIBRARY into the data folder's
//                                         Save/Factory ($VEKTARI_DATA_DIR, else
//                                         the XDG data folder), its map into
//                                         Save unless the user has one
//   vk_factory --user-patches N           write N made-up user patches into the
//                                         data folder's Save/User/Generated
//                                         (for timing and testing the Sound
//                                         Map on a large library)
//   vk_factory --parameters [NAME=VALUE]...
//                                         list the parameter table's slots
//                                         after the settings given (an
//                                         effect's control names follow its
//                                         type)
//
// Generating runs the product processor headless on an empty temporary data
// folder, so the presets start from the default sound whatever the user's
// library holds.
#include "tools/factory/FactoryBuilder.h"
#include "tools/factory/GeneratedPatches.h"
#include "tools/factory/HeadlessProcessor.h"

#include "presets/MorvaneFindFolder.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: vk_factory --generate OUT RECIPE... | --check LIBRARY RECIPE... | --install LIBRARY "
                         "| --user-patches N | --parameters [NAME=VALUE]...\n");
    return 2;
}

// An empty temporary data folder for the headless processor, removed at
// exit.
struct ScratchDataFolder {
    std::string path;
    ScratchDataFolder()
    {
        char name[] = "/tmp/vk-factory-XXXXXX";
        if (::mkdtemp(name) != nullptr) {
            path = name;
            ::setenv("VEKTARI_DATA_DIR", name, 1);
        }
    }
    ~ScratchDataFolder()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
};

bool readLibrary(const std::vector<std::string>& files, vk::factory::Library& library)
{
    std::string error;
    for (const std::string& f : files)
        if (!vk::factory::readRecipeFile(f, library, error)) {
            std::fprintf(stderr, "vk_factory: %s\n", error.c_str());
            return false;
        }
    if (!vk::factory::checkLibrary(library, error)) {
        std::fprintf(stderr, "vk_factory: %s\n", error.c_str());
        return false;
    }
    return true;
}

juce::File absolute(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    const std::string mode = args[0];

    if (mode == "--install") {
        if (args.size() != 2)
            return usage();
        std::string error;
        const juce::File product = vk::presets::MorvaneFindFolder::defaultProductFolder();
        if (!vk::factory::installLibrary(absolute(args[1]), product, error,
                                         [](const std::string& line) { std::printf("%s\n", line.c_str()); })) {
            std::fprintf(stderr, "vk_factory: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }

    if (mode == "--user-patches") {
        char* end = nullptr;
        const long count = args.size() == 2 ? std::strtol(args[1].c_str(), &end, 10) : -1;
        if (end == nullptr || *end != '\0' || count < 0 || count > 100000)
            return usage();
        std::string error;
        if (!vk::factory::generateUserPatches(vk::presets::MorvaneFindFolder::defaultProductFolder(),
                                              static_cast<int>(count), error)) {
            std::fprintf(stderr, "vk_factory: %s\n", error.c_str());
            return 1;
        }
        std::printf("%ld user patches written\n", count);
        return 0;
    }

    const bool generate = mode == "--generate";
    const bool check = mode == "--check";
    if (!generate && !check && mode != "--parameters")
        return usage();
    if ((generate || check) && args.size() < 3)
        return usage();

    ScratchDataFolder scratch;
    if (scratch.path.empty()) {
        std::fprintf(stderr, "vk_factory: no temporary folder\n");
        return 1;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    int status = 0;
    juce::File written; // the library written, for its map
    {
        vk::factory::HeadlessProcessor processor;
        if (mode == "--parameters") {
            for (size_t i = 1; i < args.size(); ++i) {
                const size_t eq = args[i].find('=');
                const int slot = eq == std::string::npos ? -1 : processor.findSlot(args[i].substr(0, eq));
                char* end = nullptr;
                const char* text = eq == std::string::npos ? "" : args[i].c_str() + eq + 1;
                const float value = std::strtof(text, &end);
                if (slot < 0 || end == text || *end != '\0' || !(value >= 0.0f && value <= 1.0f)) {
                    std::fprintf(stderr, "vk_factory: '%s' is no NAME=VALUE (a slot, 0..1)\n", args[i].c_str());
                    return 1;
                }
                processor.setSlot(slot, value);
            }
            std::fputs(vk::factory::listParameters(processor).c_str(), stdout);
        } else {
            vk::factory::Library library;
            if (!readLibrary({args.begin() + 2, args.end()}, library))
                return 1;
            const juce::File out
                = generate ? absolute(args[1]) : juce::File(juce::String(scratch.path.c_str())).getChildFile("library");
            std::string error;
            if (!vk::factory::generateLibrary(library, processor, out, error)) {
                std::fprintf(stderr, "vk_factory: %s\n", error.c_str());
                status = 1;
            } else {
                written = out;
                if (generate)
                    std::printf("%zu programs, %zu patches written into %s\n", library.programs.size(),
                                library.patches.size(), out.getFullPathName().toRawUTF8());
            }
        }
    }
    if (written != juce::File()) {
        // The map, by a processor that reads the library just written.
        std::string error;
        if (!vk::factory::generateFactoryMap(written, error)) {
            std::fprintf(stderr, "vk_factory: %s\n", error.c_str());
            return 1;
        }
        if (check) {
            const std::string difference = vk::factory::compareLibraries(written, absolute(args[1]));
            if (!difference.empty()) {
                std::fprintf(stderr, "vk_factory: %s\n", difference.c_str());
                return 1;
            }
        }
    }
    return status;
}
