#include "FileNames.h"

namespace vk::presets {

bool isLegalFileComponent(const juce::String& name)
{
    if (name.isEmpty() || name.getNumBytesAsUTF8() > static_cast<size_t>(kMaxFileComponentBytes))
        return false;
    if (name.startsWithChar('.') || name.startsWithChar('~'))
        return false;
    for (auto p = name.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        if (c < 32 || c == 127 || c == '/' || c == '\\')
            return false;
    }
    return true;
}

} // namespace vk::presets
