#pragma once
// Names that come from outside (imported preset ids, user subfolders) and
// become file or folder names.
#include <juce_core/juce_core.h>

namespace vk::presets {

// Longest legal component, in UTF-8 bytes.
constexpr int kMaxFileComponentBytes = 100;

// Whether name can be used as one path component as it is: not empty, not
// "." or "..", no "/", "\" or control character, no leading "~" or ".", at
// most kMaxFileComponentBytes bytes.
bool isLegalFileComponent(const juce::String& name);

// Longest name that makeLegalFileName answers, in characters.
constexpr int kMaxTypedFileNameLength = 128;

// A name the user typed, made into one legal path component: separators,
// control characters and < > : " | ? * \ become "_", leading and trailing
// spaces and dots go, an empty result becomes "Untitled", and the name is cut
// to kMaxTypedFileNameLength characters (then trimmed again).
juce::String makeLegalFileName(const juce::String& typed);

} // namespace vk::presets
