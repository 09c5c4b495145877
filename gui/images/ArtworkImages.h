#pragma once
// The product's images, embedded at build time from the artwork table
// (tools/artwork/artwork-table.txt), asked for by resource name: the PNG's
// file name, e.g. "knobLeft.png".
#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace vk::artwork {

// The PNG bytes of the image, or null (size 0) when there is none of that name.
const void* imageData(const char* name, int& size);
// The image through JUCE's image cache: one decoded image shared by every
// user (a user that changes it works on a copy). Invalid when there is none.
juce::Image getImage(const char* name);
// Every embedded image's name.
std::vector<std::string> imageNames();

} // namespace vk::artwork
