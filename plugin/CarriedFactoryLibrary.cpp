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
        else if (path.endsWith(".vpr") || path.endsWith(".vmu"))
            library.presets.push_back({path, std::move(data)});
    }
    return library; // the files come in path order
}

void installCarriedFactoryLibrary(const juce::File& productFolder)
{
    std::string error;
    const juce::String factory = productFolder.getChildFile("Save").getChildFile("Factory").getFullPathName();
    switch (presets::installFactoryLibraryIfOlder(carriedFactoryLibrary(), productFolder, error)) {
    case presets::FactoryInstall::Current:
        return;
    case presets::FactoryInstall::Installed:
        std::printf("Factory library : installed into %s\n", factory.toRawUTF8());
        break;
    case presets::FactoryInstall::Failed:
        std::printf("Factory library : not installed into %s (%s); playing on with what is there\n",
                    factory.toRawUTF8(), error.c_str());
        break;
    }
    std::fflush(stdout);
}

} // namespace vk::plugin
