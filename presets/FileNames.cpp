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

namespace {

juce::String trimSpacesAndDots(const juce::String& s)
{
    int start = 0;
    int end = s.length();
    while (start < end && (s[start] == ' ' || s[start] == '.'))
        ++start;
    while (end > start && (s[end - 1] == ' ' || s[end - 1] == '.'))
        --end;
    return s.substring(start, end);
}

} // namespace

juce::String makeLegalFileName(const juce::String& name)
{
    juce::String out;
    out.preallocateBytes(name.getNumBytesAsUTF8());
    for (auto p = name.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        const bool bad = c < 32 || c == 127 || juce::String("<>:\"/\\|?*").containsChar(c);
        out << juce::String::charToString(bad ? juce::juce_wchar('_') : c);
    }
    out = trimSpacesAndDots(out);
    if (out.length() > 128)
        out = trimSpacesAndDots(out.substring(0, 128));
    return out.isEmpty() ? juce::String("Untitled") : out;
}

} // namespace vk::presets
