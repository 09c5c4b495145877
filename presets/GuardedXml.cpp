#include "GuardedXml.h"

namespace vk::presets {

juce::String checkXmlText(const juce::String& text, XmlLimits limits)
{
    if (text.getNumBytesAsUTF8() > limits.maxBytes)
        return "XML text larger than " + juce::String(static_cast<juce::int64>(limits.maxBytes)) + " bytes";

    const juce::juce_wchar* begin = text.toUTF32().getAddress();
    const juce::juce_wchar* p = begin;
    int depth = 0;
    while (*p != 0) {
        if (*p != '<') {
            ++p;
            continue;
        }
        const juce::juce_wchar next = p[1];
        if (next == '!')
            return "XML markup declarations are not accepted";
        if (next == '?') {
            // Processing instruction (the XML declaration): skip to "?>".
            p += 2;
            while (*p != 0 && !(p[0] == '?' && p[1] == '>'))
                ++p;
            if (*p != 0)
                p += 2;
            continue;
        }
        const bool closing = next == '/';
        // Scan to the end of the tag, skipping quoted attribute values.
        juce::juce_wchar quote = 0;
        juce::juce_wchar last = 0;
        ++p;
        while (*p != 0) {
            if (quote != 0) {
                if (*p == quote)
                    quote = 0;
            } else if (*p == '"' || *p == '\'') {
                quote = *p;
            } else if (*p == '>') {
                break;
            }
            if (!juce::CharacterFunctions::isWhitespace(*p))
                last = *p;
            ++p;
        }
        if (*p == 0)
            break; // unterminated tag: the parser reports it
        ++p;
        if (closing) {
            --depth;
        } else if (last != '/') {
            if (++depth > limits.maxDepth)
                return "XML elements nested deeper than " + juce::String(limits.maxDepth) + " levels";
        } else if (depth + 1 > limits.maxDepth) {
            return "XML elements nested deeper than " + juce::String(limits.maxDepth) + " levels";
        }
    }
    return {};
}

std::unique_ptr<juce::XmlElement> parseGuardedXml(const juce::String& text, XmlLimits limits, juce::String& error)
{
    error = checkXmlText(text, limits);
    if (error.isNotEmpty())
        return nullptr;
    juce::XmlDocument doc(text);
    std::unique_ptr<juce::XmlElement> root = doc.getDocumentElement();
    if (root == nullptr) {
        error = doc.getLastParseError();
        if (error.isEmpty())
            error = "no XML element";
    }
    return root;
}

} // namespace vk::presets
