#include "presets/MorvaneFindFolder.h"

#include <cstdlib>

namespace vk::presets {

MorvaneFindFolder* MorvaneFindFolder::getInstance()
{
    // Destroyed when the library is unloaded, after the host has closed every
    // instance (a leaked one would be lost with each load of the library).
    static MorvaneFindFolder instance(defaultProductFolder());
    return &instance;
}

juce::File MorvaneFindFolder::defaultProductFolder(const juce::String& productName)
{
    const char* dataDir = std::getenv("VEKTARI_DATA_DIR");
    if (dataDir != nullptr && *dataDir != '\0' && juce::File::isAbsolutePath(juce::String::fromUTF8(dataDir)))
        return juce::File(juce::String::fromUTF8(dataDir));

    juce::File base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // XDG: a relative path in the variable is invalid and must be ignored.
    if (xdg != nullptr && *xdg != '\0' && juce::File::isAbsolutePath(juce::String::fromUTF8(xdg)))
        base = juce::File(juce::String::fromUTF8(xdg));
    else
        base = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local/share");
    return base.getChildFile("Morvane").getChildFile(productName);
}

MorvaneFindFolder::MorvaneFindFolder(const juce::File& productFolder)
    : productFolder_(productFolder)
{
    const juce::File save = productFolder_.getChildFile("Save");
    saveFolder_ = save.getFullPathName();
    pluginPrefsFile_ = save.getChildFile("plugin.prefs").getFullPathName();
    midiPrefsFile_ = save.getChildFile("midi.prefs").getFullPathName();
    controlFolder_ = save.getChildFile("control").getFullPathName();
}

} // namespace vk::presets
