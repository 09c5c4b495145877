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

// A name typed by the user (or taken from an imported file name) made one
// legal path component: "/", "\", control characters and < > : " | ? * become
// "_", leading and trailing spaces and dots go, the result is cut to 128
// characters, and an empty result becomes "Untitled".
juce::String makeLegalFileName(const juce::String& name);

} // namespace vk::presets
