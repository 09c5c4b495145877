#pragma once
// The Sound-Map tests' data folder: the save folder emptied and the factory
// library installed into it alone (VK_FACTORY_DIR: the repository's
// resources/factory).
#include "FactoryBuilder.h"
#include "MorvaneFindFolder.h"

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
    ASSERT_TRUE(factory::installLibrary(juce::File(VK_FACTORY_DIR), presets::MorvaneFindFolder::defaultProductFolder(),
                                        error))
        << error;
}

} // namespace vk::test
