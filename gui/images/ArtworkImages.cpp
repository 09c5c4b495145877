/*
 * Finds embedded images by a linear, case-sensitive search over their file names and decodes them
 * through JUCE's cache.
 */
#include "gui/images/ArtworkImages.h"

#include "ArtworkData.h"

#include <cstring>

namespace vk::artwork {

const void* imageData(const char* name, int& size)
{
    size = 0;
    if (name == nullptr)
        return nullptr;
    // Index i pairs the file name with the identifier that getNamedResource expects.
    for (int i = 0; i < VkArtworkData::namedResourceListSize; ++i)
        if (std::strcmp(VkArtworkData::originalFilenames[i], name) == 0)
            return VkArtworkData::getNamedResource(VkArtworkData::namedResourceList[i], size);
    return nullptr;
}

juce::Image getImage(const char* name)
{
    int size = 0;
    const void* data = imageData(name, size);
    // The cache keys on the data's address, which stays fixed for embedded bytes.
    return data == nullptr ? juce::Image() : juce::ImageCache::getFromMemory(data, size);
}

std::vector<std::string> imageNames()
{
    return {VkArtworkData::originalFilenames, VkArtworkData::originalFilenames + VkArtworkData::namedResourceListSize};
}

} // namespace vk::artwork
