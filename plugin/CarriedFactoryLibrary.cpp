#include "CarriedFactoryLibrary.h"

#include <cstdio>
#include <string>

namespace vk::plugin {

presets::FactoryLibrary carriedFactoryLibrary()
{
    presets::FactoryLibrary library;
    for (int i = 0; i < carried::kEmbeddedFileCount; ++i) {
        const carried::EmbeddedFile& f = carried::kEmbeddedFiles[i];
        juce::MemoryBlock data(f.bytes, static_cast<size_t>(f.size));
        const juce::String path = juce::String::fromUTF8(f.path);
        if (path == presets::kFactoryMemoriesFile)
            library.memories = std::move(data);
        else if (path == presets::kFactoryStampFile)
            library.stamp = std::move(data);
        else if (path == presets::kFactoryMapFile)
            library.map = std::move(data);
        else if (path.endsWith(".vpr") || path.endsWith(".vmu"))
            library.presets.push_back({path, std::move(data)});
    }
    return library; // the files come in path order
}

void installCarriedFactoryLibrary(const juce::File& productFolder)
{
    std::string error;
    const presets::FactoryLibrary library = carriedFactoryLibrary();
    const juce::File save = productFolder.getChildFile("Save");
    const juce::String factory = save.getChildFile("Factory").getFullPathName();
    switch (presets::installFactoryLibraryIfOlder(library, productFolder, error)) {
    case presets::FactoryInstall::Current:
        break;
    case presets::FactoryInstall::Installed:
        std::printf("Factory library : installed into %s\n", factory.toRawUTF8());
        break;
    case presets::FactoryInstall::Failed:
        std::printf("Factory library : not installed into %s (%s); playing on with what is there\n",
                    factory.toRawUTF8(), error.c_str());
        break;
    }
    // The factory map, also beside a library installed earlier.
    error.clear();
    const juce::String map = save.getChildFile(presets::kFactoryMapFile).getFullPathName();
    switch (presets::installFactoryMap(library.map, save, error)) {
    case presets::FactoryMapInstall::Kept:
        break;
    case presets::FactoryMapInstall::Installed:
        std::printf("Factory library : Sound Map installed into %s\n", map.toRawUTF8());
        break;
    case presets::FactoryMapInstall::Failed:
        std::printf("Factory library : Sound Map not installed (%s)\n", error.c_str());
        break;
    }
    std::fflush(stdout);
}

} // namespace vk::plugin
