#pragma once
// The plug-in's data folder and the fixed files and folders inside it.
//
// The product folder is $VEKTARI_DATA_DIR when set; else
// $XDG_DATA_HOME/Morvane/Vektari-QX2 when XDG_DATA_HOME is an absolute path;
// else ~/.local/share/Morvane/Vektari-QX2. Below it lies the save folder
// "Save" with the preset library ("Factory", "User"), the preferred-preset
// files, "midi.prefs", "plugin.prefs" and the control-map folder "control".
//
// One object serves the whole process (getInstance); its paths are fixed at
// construction. Nothing is created on disk here: writers create the folders
// they need (see writeFileReplacing).
#include <juce_core/juce_core.h>

namespace vk::presets {

class MorvaneFindFolder {
public:
    // The process-wide object for "Vektari-QX2", created on first use (thread
    // safe) and never destroyed.
    static MorvaneFindFolder* getInstance();

    // An object on a given product folder (tests, tools).
    explicit MorvaneFindFolder(const juce::File& productFolder);

    // The product folder design rule above, read from the environment now.
    static juce::File defaultProductFolder(const juce::String& productName = "Vektari-QX2");

    juce::String getSaveFolder() const { return saveFolder_; }
    juce::String getPluginPrefsFile() const { return pluginPrefsFile_; }
    juce::String getMidiPrefsFile() const { return midiPrefsFile_; }
    juce::String getControlFolder() const { return controlFolder_; }
    juce::File getProductFolder() const { return productFolder_; }

private:
    juce::File productFolder_;
    juce::String saveFolder_;
    juce::String pluginPrefsFile_;
    juce::String midiPrefsFile_;
    juce::String controlFolder_;
};

} // namespace vk::presets
