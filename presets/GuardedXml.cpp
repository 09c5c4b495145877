/*
 * Decodes outside bytes to text and lets the XML parser see a text only after two passes over its
 * characters. The first looks for late processing instructions, the second refuses declarations
 * and counts nesting; both follow only what these limits need and leave other errors to the
 * parser. The scan and the parser report through one error string, empty on success.
 */
#include "presets/GuardedXml.h"

#include <limits>
#include <string>

namespace vk::presets {

juce::String checkXmlText(const juce::String& text, XmlLimits limits)
{
    if (text.getNumBytesAsUTF8() > limits.maxBytes)
        return "XML text larger than " + juce::String(static_cast<juce::int64>(limits.maxBytes)) + " bytes";

    // Fixed-width characters ending in a zero make p[1] readable at any '<', since that zero is
    // the furthest it can reach.
    const juce::juce_wchar* begin = text.toUTF32().getAddress();
    const juce::juce_wchar* p = begin;
    // A processing instruction anywhere after the first element's start,
    // inside a tag or not: the framework's parser loops for ever on one
    // followed by text (its whitespace skipping passes the instruction, its
    // text reading stops at it).
    bool seenElement = false;
    // Quotes are not tracked here, so "<?" inside an attribute value is refused too, as is an
    // instruction that follows a root already closed.
    for (const juce::juce_wchar* q = begin; *q != 0; ++q) {
        if (*q != '<')
            continue;
        if (q[1] != '?')
            seenElement = true;
        else if (seenElement)
            return "XML processing instructions are accepted only before the root element";
    }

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
        // The last character before '>' other than whitespace tells a self-closed tag. When the
        // tag ends in b="/" that character is the quote, not the slash, so the tag opens a level.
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
            // A self-closed element sits one level below the open ones but leaves depth alone:
            // under maxDepth 2 it passes with one element open (1 + 1) and is refused with two (2
            // + 1).
            return "XML elements nested deeper than " + juce::String(limits.maxDepth) + " levels";
        }
    }
    return {};
}

juce::String textFromBytes(const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    size_t length = 0;
    while (length < size && bytes[length] != 0)
        ++length;
    if (length == 0)
        return {};
    // isValidString takes an int length, so a longer text skips the test and is decoded one
    // character per byte.
    if (length <= static_cast<size_t>(std::numeric_limits<int>::max())
        && juce::CharPointer_UTF8::isValidString(bytes, static_cast<int>(length)))
        return juce::String::fromUTF8(bytes, static_cast<int>(length));
    std::u32string wide(length, U'\0');
    // The uint8_t cast keeps high bytes from being sign-extended where char is signed: 0xE9
    // becomes U+00E9.
    for (size_t i = 0; i < length; ++i)
        wide[i] = static_cast<uint8_t>(bytes[i]);
    return juce::String(juce::CharPointer_UTF32(reinterpret_cast<const juce::juce_wchar*>(wide.c_str())));
}

std::unique_ptr<juce::XmlElement> parseGuardedXml(const juce::String& text, XmlLimits limits, juce::String& error)
{
    error = checkXmlText(text, limits);
    if (error.isNotEmpty())
        return nullptr;
    juce::XmlDocument doc(text);
    std::unique_ptr<juce::XmlElement> root = doc.getDocumentElement();
    // A null root must come with a reason, even when the parser gives none.
    if (root == nullptr) {
        error = doc.getLastParseError();
        if (error.isEmpty())
            error = "no XML element";
    }
    return root;
}

} // namespace vk::presets
