#pragma once
// The tests' data folder: the save folder emptied and the factory library
// installed into it alone (VK_FACTORY_DIR: the repository's
// resources/factory), or only the user presets removed.
#include "tools/factory/FactoryBuilder.h"
#include "presets/MorvaneFindFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace vk::test {

inline juce::File saveFolder()
{
    return presets::MorvaneFindFolder::defaultProductFolder().getChildFile("Save");
}

inline void installFactoryLibraryAlone()
{
    saveFolder().deleteRecursively();
    std::string error;
    ASSERT_TRUE(
        factory::installLibrary(juce::File(VK_FACTORY_DIR), presets::MorvaneFindFolder::defaultProductFolder(), error))
        << error;
}

// A base that, before the next base (the processor) reads the library,
// leaves the save folder with the factory library's stamp alone: no factory
// presets (the stamp says they are installed, so none are) and no user
// presets. The tests' own presets are then the whole library and the
// layers start on "Default".
struct EmptyLibrary {
    EmptyLibrary()
    {
        const juce::File factory = saveFolder().getChildFile("Factory");
        saveFolder().getChildFile("User").deleteRecursively();
        factory.deleteRecursively();
        factory.createDirectory();
        juce::File(VK_FACTORY_DIR).getChildFile("factory.version").copyFileTo(factory.getChildFile("factory.version"));
    }
};

} // namespace vk::test
