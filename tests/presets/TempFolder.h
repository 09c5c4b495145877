#pragma once
// A fresh folder below the system's temporary folder, deleted with its
// contents when the test ends. Made atomically (mkdtemp), so test processes
// running side by side never share one.
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace vk::presets::test {

class TempFolder {
public:
    TempFolder()
        : folder_(makeUnique())
    {}
    ~TempFolder() { folder_.deleteRecursively(); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const juce::File& get() const { return folder_; }
    juce::File child(const juce::String& relative) const { return folder_.getChildFile(relative); }

    // Names of every file below the folder (relative paths), sorted.
    juce::StringArray listAll() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator(folder_, true, "*", juce::File::findFilesAndDirectories,
                                                               juce::File::FollowSymlinks::no))
            names.add(entry.getFile().getRelativePathFrom(folder_));
        names.sort(false);
        return names;
    }

    static juce::File makeUnique(const char* prefix = "vk-presets-test")
    {
        std::string name = juce::File::getSpecialLocation(juce::File::tempDirectory)
                               .getChildFile(prefix)
                               .getFullPathName()
                               .toStdString()
                           + "-XXXXXX";
        return ::mkdtemp(name.data()) != nullptr ? juce::File(juce::String(name)) : juce::File();
    }

private:
    juce::File folder_;
};

inline juce::MemoryBlock bytesOf(std::initializer_list<int> values)
{
    juce::MemoryBlock b;
    for (int v : values) {
        const auto c = static_cast<char>(v);
        b.append(&c, 1);
    }
    return b;
}

} // namespace vk::presets::test
