#pragma once
// The product's look-and-feel as every component's default for the life of
// this object (a component test's first member), as the editor installs it.
#include "gui/kit/VektariLookAndFeel.h"

namespace vk::test {

struct DefaultLookAndFeel {
    DefaultLookAndFeel() { gui::VektariLookAndFeel::installAsDefault(); }
    ~DefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }
    DefaultLookAndFeel(const DefaultLookAndFeel&) = delete;
    DefaultLookAndFeel& operator=(const DefaultLookAndFeel&) = delete;
};

} // namespace vk::test
