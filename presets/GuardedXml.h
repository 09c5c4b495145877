#pragma once
// Parsing XML that comes from outside (preset headers, control maps,
// settings files) without exposing the framework's parser to what it cannot
// survive: it recurses without bound through entity definitions and element
// nesting. Before the parser sees the text, the text is refused when it is
// larger than a cap, holds a markup declaration ("<!": document type,
// entity declarations, comments, CDATA), a processing instruction ("<?")
// after the root element's start, or nests elements deeper than a limit (the
// root element is level 1).
#include <juce_core/juce_core.h>

#include <memory>

namespace vk::presets {

struct XmlLimits {
    size_t maxBytes;
    int maxDepth;
};
inline constexpr XmlLimits kPresetHeaderXmlLimits{64 * 1024, 2};
inline constexpr XmlLimits kSettingsXmlLimits{1024 * 1024, 16};

// The element tree, or null with the reason in error.
std::unique_ptr<juce::XmlElement> parseGuardedXml(const juce::String& text, XmlLimits limits, juce::String& error);

// The guard alone: empty when the text may go to the parser, else why not.
juce::String checkXmlText(const juce::String& text, XmlLimits limits);

// Text made from outside bytes (up to the first zero byte): UTF-8 when they
// are valid UTF-8, else one character per byte, so that a damaged text
// decodes deterministically. A framework string must never hold invalid
// UTF-8: converting one (to UTF-32, say) writes past its buffer.
juce::String textFromBytes(const void* data, size_t size);

} // namespace vk::presets
