#include "plugin/parameters/ValueText.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace vk::plugin {
namespace {

// Created once; never freed (it lives as long as the library).
locale_t classicLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

} // namespace

juce::String formatText(const char* format, ...)
{
    char text[256];
    // The calling thread formats in the "C" locale; other threads keep theirs.
    const locale_t c = classicLocale();
    const locale_t previous = c != static_cast<locale_t>(nullptr) ? uselocale(c) : static_cast<locale_t>(nullptr);
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (previous != static_cast<locale_t>(nullptr))
        uselocale(previous);
    if (n < 0)
        return {};
    return juce::String::fromUTF8(text);
}

} // namespace vk::plugin
