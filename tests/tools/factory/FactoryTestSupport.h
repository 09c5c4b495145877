#pragma once
// The factory library's recipes and files as the tests read them.
#include "tools/factory/FactoryRecipes.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>

namespace vk::factory::test {

// The committed library.
inline const juce::File& factoryLibrary()
{
    static const juce::File library(VK_FACTORY_DIR);
    return library;
}

// The recipes, read once per process (failures are reported to the test
// that reads them first).
inline const Library& factoryRecipes()
{
    static const Library library = [] {
        Library l;
        std::string error;
        for (const char* f : {VK_FACTORY_RECIPES "/programs.txt", VK_FACTORY_RECIPES "/patches.txt"})
            EXPECT_TRUE(readRecipeFile(f, l, error)) << error;
        EXPECT_TRUE(checkLibrary(l, error)) << error;
        return l;
    }();
    return library;
}

} // namespace vk::factory::test
