/*
 * Both functions deal with one path component, never a whole path: one only judges a name, the
 * other rewrites it and always has an answer.
 */
#include "presets/FileNames.h"

namespace vk::presets {

bool isLegalFileComponent(const juce::String& name)
{
    // The limit counts UTF-8 bytes, not characters: 51 two-byte letters make 102 bytes and are
    // refused.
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

juce::String makeLegalFileName(const juce::String& typed)
{
    juce::String out;
    out.preallocateBytes(typed.getNumBytesAsUTF8());
    for (auto p = typed.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        const bool bad = c < 32 || c == 127 || (c >= 0x80 && c < 0xA0) || c == '/' || c == '\\' || c == '<' || c == '>'
                         || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
        out += bad ? juce::juce_wchar('_') : c;
    }
    auto trim = [](const juce::String& s) { return s.trimCharactersAtStart(" .").trimCharactersAtEnd(" ."); };
    out = trim(out);
    // The cut can end on a space or dot, hence the second trim. It cannot empty the name, whose
    // first character already survived the first trim.
    if (out.length() > kMaxTypedFileNameLength)
        out = trim(out.substring(0, kMaxTypedFileNameLength));
    return out.isEmpty() ? juce::String("Untitled") : out;
}

} // namespace vk::presets
