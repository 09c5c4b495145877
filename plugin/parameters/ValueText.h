#pragma once
// printf-style texts for parameter names and values that do not depend on
// the process locale: a host may set a comma-decimal locale, and the value
// texts must still read "0.500".
#include <juce_core/juce_core.h>

namespace vk::plugin {

// Formats like snprintf in the "C" locale (texts longer than 255 bytes are
// cut).
juce::String formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace vk::plugin
