/*
 * Sorts the files built into the plug-in into a factory library held in memory, then installs it
 * into the product folder and prints the outcome. The install builds that library afresh on each
 * call, hands it to the presets code, and deals with the Sound Map either inside that call or,
 * when the library is already current, in a separate step.
 */
#include "plugin/CarriedFactoryLibrary.h"

#include <cstdio>
#include <string>

namespace vk::plugin {

presets::FactoryLibrary carriedFactoryLibrary()
{
    presets::FactoryLibrary library;
    for (int i = 0; i < carried::kEmbeddedFileCount; ++i) {
        const carried::EmbeddedFile& f = carried::kEmbeddedFiles[i];
        // The block copies the bytes, so the library owns its data and each branch below can move
        // it on.
        juce::MemoryBlock data(f.bytes, static_cast<size_t>(f.size));
        const juce::String path = juce::String::fromUTF8(f.path);
        // The whole path must match, so a file of that name in a subfolder is not taken for it; a
        // file that fits no branch is left out.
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
    // The factory map with the library, under its lock; also beside a
    // library installed earlier. One line for what the start-up did.
    std::string mapError;
    // Stays Kept unless one of the two map installs below assigns it, and Kept adds nothing to the
    // output.
    presets::FactoryMapInstall map = presets::FactoryMapInstall::Kept;
    const presets::FactoryInstall installed = presets::installFactoryLibraryIfOlder(
        library, productFolder, error, [&] { map = presets::installFactoryMap(library.map, save, mapError); });
    if (installed == presets::FactoryInstall::Failed) {
        std::printf("Factory library : not installed into %s (%s); playing on with what is there\n",
                    factory.toRawUTF8(), error.c_str());
        std::fflush(stdout);
        return;
    }
    // A current library still gets its map checked here, so a missing map does not wait for a
    // newer library.
    if (installed == presets::FactoryInstall::Current)
        map = presets::installFactoryMapOnce(library.map, save, mapError);
    const juce::String mapFile = save.getChildFile(presets::kFactoryMapFile).getFullPathName();
    // The joined error text is a temporary that lives until the printf statement ends, so its
    // c_str() must stay inside this call. Current with Kept prints nothing.
    if (installed == presets::FactoryInstall::Installed)
        std::printf("Factory library : installed into %s%s\n", factory.toRawUTF8(),
                    map == presets::FactoryMapInstall::Installed ? ", its Sound Map too"
                    : map == presets::FactoryMapInstall::Failed  ? (", its Sound Map not (" + mapError + ")").c_str()
                                                                 : "");
    else if (map == presets::FactoryMapInstall::Installed)
        std::printf("Factory library : Sound Map installed into %s\n", mapFile.toRawUTF8());
    else if (map == presets::FactoryMapInstall::Failed)
        std::printf("Factory library : Sound Map not installed into %s (%s)\n", mapFile.toRawUTF8(), mapError.c_str());
    std::fflush(stdout);
}

} // namespace vk::plugin
